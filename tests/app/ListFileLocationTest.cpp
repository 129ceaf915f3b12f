// Where the panel list lives: beside a portable program, else in the user's
// data folder, so an installed, read-only copy keeps its panels.

#include "InstallTests.h"
#include "TestSuites.h"

#include <CHmiMsgDlg.h>
#include <COrvMonitorDlg.h>
#include <IpAddressEdit.h>
#include <ListFileLocation.h>
#include <PanelListModel.h>
#include <SimulatedPanel.h>

#include <LanguageAPI.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>

namespace {

// A program folder on a small file system of its own that can be made
// read-only, which holds even for root (inside netns-run.sh's mount namespace).
class ProgramFolderMount {
public:
    // Mounting needs privileges, so m_mounted records whether the 64 KiB tmpfs was laid over the
    // temporary folder, and the tests fail with a hint when it was not.
    ProgramFolderMount() { m_mounted = ::mount("orvtest", path().toLocal8Bit(), "tmpfs", 0, "size=64k") == 0; }
    ~ProgramFolderMount() {
        if (m_mounted)
            ::umount2(path().toLocal8Bit(), MNT_DETACH);
    }
    ProgramFolderMount(const ProgramFolderMount&) = delete;
    ProgramFolderMount& operator=(const ProgramFolderMount&) = delete;

    QString path() const { return m_folder.path(); }
    bool mounted() const { return m_mounted; }
    void writeList() const {
        QFile file(path() + "/HMIInfo.xml");
        file.open(QIODevice::WriteOnly);
        file.write("<?xml version=\"1.0\"?>\n<MonitorSet><HmiSet IPAddr=\"10.77.0.49\" MachineCode=\"\" MD5Value=\"\" "
                   "Remarks=\"beside\"/></MonitorSet>\n");
    }
    bool makeReadOnly() const {
        // A read-only remount makes every write there fail, whatever the user's permissions.
        return ::mount(nullptr, path().toLocal8Bit(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QTemporaryDir m_folder;
    bool m_mounted = false;
};

// A fresh home for each test, made in init and deleted in cleanup.
QTemporaryDir* g_home = nullptr;

} // namespace

void ListFileLocationTest::init() {
    g_home = new QTemporaryDir;
    // Both variables point into the temporary home, so no test reads or writes the real user's
    // data folder; the user list is expected at XDG_DATA_HOME/OrvMonitor/HMIInfo.xml.
    qputenv("HOME", g_home->path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", (g_home->path() + "/data").toLocal8Bit());
}

void ListFileLocationTest::cleanup() {
    delete g_home;
    g_home = nullptr;
    // Waits, retrying, until every top-level widget the test opened has closed.
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void ListFileLocationTest::whereTheListLives_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("listBeside");
    QTest::addColumn<bool>("installedFolder");
    QTest::addColumn<bool>("portable");
    // Columns: folder made read-only, a list already beside the program, folder also passed as the
    // installed folder, and list expected beside the program. For example, a read-only folder with
    // no list is not portable, so the list moves to the user folder, while a list already beside
    // the program keeps it portable even when the folder is read-only.
    QTest::newRow("writable folder") << false << false << false << true;
    QTest::newRow("read-only folder holding a list") << true << true << false << true;
    QTest::newRow("read-only folder") << true << false << false << false;
    // A folder passed as the installed one is not portable even though it is writable here, unless
    // a list already sits in it.
    QTest::newRow("installed folder, writable to root") << false << false << true << false;
    QTest::newRow("installed folder holding a list") << false << true << true << true;
}

void ListFileLocationTest::whereTheListLives() {
    QFETCH(bool, readOnly);
    QFETCH(bool, listBeside);
    QFETCH(bool, installedFolder);
    QFETCH(bool, portable);
    ProgramFolderMount folder;
    QVERIFY2(folder.mounted(), "needs netns-run.sh");
    if (listBeside)
        folder.writeList();
    if (readOnly)
        QVERIFY(folder.makeReadOnly());

    // The second argument names the installed folder; a path that does not exist keeps the mount
    // from counting as installed.
    const ListFileLocation location(folder.path(), installedFolder ? folder.path() : QStringLiteral("/nonexistent"));
    const QString userList = g_home->path() + "/data/OrvMonitor/HMIInfo.xml";
    QCOMPARE(location.isPortable(), portable);
    QCOMPARE(location.filePath(), portable ? folder.path() + "/HMIInfo.xml" : userList);
    // When not portable, the caption appends the user list's path after " - ", so the operator can
    // see where panels are saved.
    QCOMPARE(location.caption(QStringLiteral("HMI")), portable ? QStringLiteral("HMI") : "HMI - " + userList);
    // Only asking for the location must create nothing under the user's data folder.
    QVERIFY2(!QFile::exists(g_home->path() + "/data"), "nothing is made before a save");
}

void ListFileLocationTest::userFolderFollowsXdgDataHome() {
    ProgramFolderMount folder;
    QVERIFY(folder.mounted() && folder.makeReadOnly());
    // With XDG_DATA_HOME unset the folder falls back to HOME/.local/share, the XDG base directory
    // default.
    QCOMPARE(ListFileLocation(folder.path()).filePath(), g_home->path() + "/data/OrvMonitor/HMIInfo.xml");
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(ListFileLocation(folder.path()).filePath(), g_home->path() + "/.local/share/OrvMonitor/HMIInfo.xml");
}

// As a user of a read-only install: add a panel, close, start again.
void ListFileLocationTest::addedPanelSurvivesARestart() {
    QVERIFY(LA_Open());
    PanelConfig config;
    config.address = "10.77.0.30";
    config.identity = "MC30 md530 a b";
    // A simulated panel listens at the address the editor is given below.
    SimulatedPanel panel(config);
    QVERIFY(panel.start());
    ProgramFolderMount folder;
    QVERIFY(folder.mounted() && folder.makeReadOnly());
    const QString userList = g_home->path() + "/data/OrvMonitor/HMIInfo.xml";
    {
        // Scoped so this window is destroyed before the list file is checked and a second window
        // reads it, as on a restart.
        COrvMonitorDlg window(folder.path());
        window.show();
        auto ran = whenModalOpens<CHmiMsgDlg>([](CHmiMsgDlg* editor) {
            editor->findChild<IpAddressEdit*>(QString::number(CHmiMsgDlg::IdIpAddress))->setFields({10, 77, 0, 30});
            QTest::keyClicks(editor->findChild<QLineEdit*>(QString::number(CHmiMsgDlg::IdRemarks)), "kept");
            QTest::mouseClick(editor->findChild<QPushButton*>(QString::number(CHmiMsgDlg::IdOk)), Qt::LeftButton);
        });
        QTest::mouseClick(window.findChild<QPushButton*>(QString::number(COrvMonitorDlg::IdAdd)), Qt::LeftButton);
        QTRY_VERIFY(*ran);
        QTRY_COMPARE(window.panelModel()->rowCount(), 1);
    }
    QVERIFY(QFile::exists(userList));
    COrvMonitorDlg restarted(folder.path());
    QCOMPARE(restarted.panelModel()->rowCount(), 1);
    // Column 1 holds the remark, so the restarted window must show the text typed into the editor.
    QCOMPARE(restarted.panelModel()->index(0, 1).data().toString(), QStringLiteral("kept"));
    QVERIFY(restarted.windowTitle().endsWith(userList));
    // The read-only program folder must still hold no files at all.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
    panel.stop();
    LA_Close();
}

void ListFileLocationTest::versionFileWrittenOnlyInAWritableCopy_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QByteArray>("version");
    QTest::addColumn<QString>("caption");
    // Columns: folder made read-only, Version.INI contents written first (empty means no file),
    // and the expected start of the title; for example "2.0.1\n" becomes the suffix " V2.0.1".
    QTest::newRow("writable, missing: made empty") << false << QByteArray() << QStringLiteral("HMI监控系统");
    QTest::newRow("read-only, missing: left missing") << true << QByteArray() << QStringLiteral("HMI监控系统");
    QTest::newRow("read-only, present: read") << true << QByteArray("2.0.1\n") << QStringLiteral("HMI监控系统 V2.0.1");
}

void ListFileLocationTest::versionFileWrittenOnlyInAWritableCopy() {
    QFETCH(bool, readOnly);
    QFETCH(QByteArray, version);
    QFETCH(QString, caption);
    QVERIFY(LA_Open());
    ProgramFolderMount folder;
    QVERIFY(folder.mounted());
    const QString path = folder.path() + "/Version.INI";
    if (!version.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(version);
    }
    if (readOnly)
        QVERIFY(folder.makeReadOnly());
    {
        // Scoped so the window is gone before the file's existence is checked.
        COrvMonitorDlg window(folder.path());
        QVERIFY2(window.windowTitle().startsWith(caption), qPrintable(window.windowTitle()));
    }
    // The file exists afterwards unless the folder was read-only and none was written: a writable
    // copy creates the missing file.
    QCOMPARE(QFile::exists(path), !readOnly || !version.isEmpty());
    // The folder an installed copy runs from is never written, even by root.
    QVERIFY(!ListFileLocation(folder.path(), folder.path()).programFolderWritable());
    LA_Close();
}
