// The program on Windows: the code page its manifest sets, remarks in any script through its list save, its
// main window with a panel that answers, and its icon from the program's resource. tools/test-windows.sh runs
// it under the system code pages 1252 (en_US) and 936 (zh_CN).

#include <COrvMonitorDlg.h>
#include <DesktopNotifier.h>
#include <ListFileLocation.h>
#include <LanguageAPI.h>
#include <PanelListModel.h>
#include <ProgramIcon.h>
#include <RowColours.h>
#include <SimulatedPanel.h>
#include <TextConversion.h>

#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

#include <windows.h>

namespace {

// The list of one program folder, in a folder whose name is not ASCII either.
class ListFolder final {
public:
    ListFolder() : m_folder(QDir::tempPath() + QStringLiteral("/面板 列表-XXXXXX")) {}

    QString path() const { return m_folder.path(); }
    QString listFile() const { return m_folder.filePath(QStringLiteral("HMIInfo.xml")); }

    void writeList(const QList<std::pair<QString, QString>>& addressAndRemark) const {
        QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MonitorSet filever=\"1.0\">\n";
        for (const auto& [address, remark] : addressAndRemark)
            xml += "<HmiSet Remarks=\"" + remark.toUtf8() + "\" IPAddr=\"" + address.toUtf8() +
                   "\" MD5Value=\"\" MachineCode=\"\"/>\n";
        xml += "</MonitorSet>\n";
        QFile file(listFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(xml);
    }

    QByteArray readList() const {
        QFile file(listFile());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    QTemporaryDir m_folder;
};

QString remarkShown(const COrvMonitorDlg& window, int row) {
    return window.table()->model()->index(row, PanelListModel::ColumnRemarks).data().toString();
}

} // namespace

class ProgramWindowsTest final : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void runsInTheUtf8CodePage();
    void remarksRoundTripThroughTheListSave_data();
    void remarksRoundTripThroughTheListSave();
    void answeringPanelShowsGreen();
    void listLeavesAProgramFolderThatTakesNoFiles();
    void iconFromTheProgramsResource();
    void notesGoToTheNotificationArea();
};

void ProgramWindowsTest::initTestCase() {
    // The language files beside the test, as the program has them.
    QCOMPARE(LA_Open(), 1);
}

void ProgramWindowsTest::cleanup() {
    QTRY_VERIFY(QApplication::topLevelWidgets().isEmpty());
}

void ProgramWindowsTest::runsInTheUtf8CodePage() {
    // The manifest's activeCodePage, whatever the system's code page.
    QCOMPARE(::GetACP(), UINT(CP_UTF8));
}

void ProgramWindowsTest::remarksRoundTripThroughTheListSave_data() {
    QTest::addColumn<QString>("remark");
    QTest::newRow("Chinese") << QStringLiteral("三号机 东门");
    QTest::newRow("Latin-1") << QStringLiteral("Café Müller");
    QTest::newRow("Cyrillic") << QStringLiteral("Пульт №3");
    QTest::newRow("beyond the BMP") << QStringLiteral("机器 𠀋");
}

void ProgramWindowsTest::remarksRoundTripThroughTheListSave() {
    QFETCH(QString, remark);
    ListFolder folder;
    folder.writeList({{QStringLiteral("127.0.0.9"), QStringLiteral("old")}});
    {
        COrvMonitorDlg window(folder.path());
        PanelListModel* model = window.panelModel();
        QCOMPARE(model->rowCount(), 1);
        HMIInfo record = *model->record(0);
        record.Remarks = WideToAnsi(remark);
        model->replace(0, record);
        std::optional<bool> saved;
        model->save([&saved](bool ok) { saved = ok; });
        QTRY_VERIFY(saved.has_value());
        QVERIFY(*saved);
    }
    // The file holds the remark as UTF-8, and the program reads it back whole.
    QVERIFY2(folder.readList().contains("Remarks=\"" + remark.toUtf8() + '"'), folder.readList().constData());
    COrvMonitorDlg window(folder.path());
    QCOMPARE(remarkShown(window, 0), remark);
}

void ProgramWindowsTest::answeringPanelShowsGreen() {
    PanelConfig config;
    config.address = "127.0.0.7";
    config.identity = "MC01 md5abc Model Ver";
    SimulatedPanel panel(config);
    QVERIFY(panel.start());
    ListFolder folder;
    folder.writeList({{QStringLiteral("127.0.0.7"), QStringLiteral("三号机 line")},
                      {QStringLiteral("127.0.0.8"), QStringLiteral("silent")}});
    COrvMonitorDlg window(folder.path());
    window.show();
    PanelListModel* model = window.panelModel();
    QTRY_COMPARE_WITH_TIMEOUT(model->statusColour(0), std::optional<std::uint32_t>(ColourOnline), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(model->statusColour(1), std::optional<std::uint32_t>(ColourOffline), 20000);
    QCOMPARE(remarkShown(window, 0), QStringLiteral("三号机 line"));
    window.close();
}

void ProgramWindowsTest::listLeavesAProgramFolderThatTakesNoFiles() {
    // A folder whose attributes say writable while it refuses new files, as Program Files does to a user:
    // tools/test-windows.sh names one on a read-only mount.
    const QString readOnly = qEnvironmentVariable("ORV_READ_ONLY_FOLDER");
    QVERIFY2(!readOnly.isEmpty(), "ORV_READ_ONLY_FOLDER names no folder");
    QVERIFY(QFileInfo(readOnly).isDir());
    const ListFileLocation refused(readOnly, QString());
    QVERIFY(!refused.programFolderWritable());
    QVERIFY(!refused.isPortable());
    QVERIFY(!refused.filePath().startsWith(readOnly));
    // A folder that takes files keeps the list beside the program, and no probe is left there.
    ListFolder writable;
    const ListFileLocation beside(writable.path(), QString());
    QVERIFY(beside.isPortable());
    QCOMPARE(beside.filePath(), writable.listFile());
    QCOMPARE(QDir(writable.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

void ProgramWindowsTest::iconFromTheProgramsResource() {
    const QIcon icon = ProgramIcon();
    QCOMPARE(icon.availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}, {256, 256}}));
    // The screen's blue in the middle, the corners left clear, as OrvMonitor.svg draws them.
    const QImage image = icon.pixmap(256).toImage();
    QVERIFY(image.pixelColor(100, 100).blue() > 150);
    QCOMPARE(image.pixelColor(0, 0).alpha(), 0);
}

void ProgramWindowsTest::notesGoToTheNotificationArea() {
    // Offscreen there is no notification area and notes are dropped; tools/test-windows.sh runs this once more
    // on a display, with ORV_NOTIFICATION_AREA set, where each note shows from the program's icon.
    const bool area = qEnvironmentVariableIsSet("ORV_NOTIFICATION_AREA");
    QCOMPARE(QSystemTrayIcon::isSystemTrayAvailable(), area);
    DesktopNotifier::setEnabled(true);
    DesktopNotifier notifier;
    QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
    notifier.panelStoppedAnswering(QStringLiteral("127.0.0.7"), QStringLiteral("三号机 <b>line</b>"));
    QCOMPARE(delivered.count(), area ? 1 : 0);
    DesktopNotifier::setEnabled(false);
    notifier.panelAnswersAgain(QStringLiteral("127.0.0.7"), QStringLiteral("三号机"));
    DesktopNotifier::setEnabled(true);
    QCOMPARE(delivered.count(), area ? 1 : 0);
    notifier.panelAnswersAgain(QStringLiteral("127.0.0.7"), QStringLiteral("三号机"));
    QCOMPARE(delivered.count(), area ? 2 : 0);
    // One icon for all notes, shown while the program runs.
    const QList<QSystemTrayIcon*> icons = notifier.findChildren<QSystemTrayIcon*>();
    QCOMPARE(icons.size(), area ? 1 : 0);
    if (area) {
        QVERIFY(icons.front()->isVisible());
        QCOMPARE(icons.front()->icon().availableSizes().size(), 6);
    }
}

QTEST_MAIN(ProgramWindowsTest)
#include "ProgramWindowsTest.moc"
