/*
 * Shared fixtures and helpers for the application tests. ProgramFolderFixture builds a throwaway
 * program folder with a tmp subfolder and the viewer, and points the temporary directory into it.
 * It owns the simulated panels and, when destroyed, stops them and waits for viewers to end. The
 * free helpers drive widgets through QTest or posted events, read table cells, time event-loop
 * stalls, and make a second network with ip. The pass helpers poll the window's poller until no
 * status pass runs.
 */
#include "AppTestSupport.h"

#include <COrvMonitorDlg.h>
#include <RemoteView.h>
#include <StatusPoller.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QWidget>

ProgramFolderFixture::ProgramFolderFixture() {
    // tmp must exist before the redirect points the temporary variables at it.
    QDir(m_folder.path()).mkdir(QStringLiteral("tmp"));
    // A missing viewer only warns, so tests that never start it still run.
    if (!AppTestPlatform::provideRemoteView(m_folder.path()))
        qWarning("no viewer in %s", qPrintable(m_folder.path()));
    // m_temporary is declared after m_folder, so it is destroyed first and the variables are
    // restored before the folder is deleted.
    m_temporary.emplace(temporary());
}

ProgramFolderFixture::~ProgramFolderFixture() {
    // Panels stop in the body; the objects themselves go with m_panels after it.
    for (auto& panel : m_panels)
        panel->stop();
    // A viewer started from this folder holds its files, which Windows then cannot remove.
    const bool ended = QTest::qWaitFor([] {
        // Repeated on every poll until the lookup by executable name finds nothing or 5000 ms
        // pass.
        EndRunningRemoteView();
        return !AppTestPlatform::firstProcessNamed(remoteViewExecutableName());
    }, 5000);
    if (!ended)
        qWarning("the viewer still runs from %s", qPrintable(m_folder.path()));
}

void ProgramFolderFixture::removeRemoteView() const {
    AppTestPlatform::removeRemoteView(m_folder.path());
}

TemporaryDirectoryRedirect::TemporaryDirectoryRedirect(const QString& folder) {
    for (const QString& name : AppTestPlatform::temporaryDirectoryVariables()) {
        // The old value is saved before it is replaced. An unset variable saves as empty, and
        // setEnvironmentVariable treats empty as unset, so the destructor restores either state.
        m_previous.push_back({name, qgetenv(name.toLatin1().constData())});
        AppTestPlatform::setEnvironmentVariable(name, folder.toLocal8Bit());
    }
}

TemporaryDirectoryRedirect::~TemporaryDirectoryRedirect() {
    for (const auto& [name, value] : m_previous)
        AppTestPlatform::setEnvironmentVariable(name, value);
}

void ProgramFolderFixture::writeList(const std::vector<std::pair<std::string, std::string>>& addressAndRemark) const {
    // Values go into the attributes unescaped, so tests pass only text that needs no XML escaping.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MonitorSet filever=\"1.0\">\n";
    for (const auto& [address, remark] : addressAndRemark)
        xml += "<HmiSet Remarks=\"" + QByteArray::fromStdString(remark) + "\" IPAddr=\"" +
               QByteArray::fromStdString(address) + "\" MD5Value=\"\" MachineCode=\"\"/>\n";
    xml += "</MonitorSet>\n";
    writeFile(QStringLiteral("HMIInfo.xml"), xml);
}

void ProgramFolderFixture::writeFile(const QString& name, const QByteArray& content) const {
    QFile file(m_folder.path() + '/' + name);
    // Truncate replaces any earlier content. A file that cannot be opened is not reported, and the
    // write then does nothing.
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(content);
}

QByteArray ProgramFolderFixture::readFile(const QString& name) const {
    // Tests poll the list while the window saves it.
    return AppTestPlatform::readSharingAll(m_folder.path() + '/' + name);
}

SimulatedPanel& ProgramFolderFixture::startPanel(PanelConfig config) {
    // Panels are held by unique_ptr, so the returned reference stays valid when later calls grow
    // the vector. A panel that cannot listen is kept and only warned about.
    m_panels.push_back(std::make_unique<SimulatedPanel>(std::move(config)));
    if (!m_panels.back()->start())
        qWarning("cannot listen on %s", m_panels.back()->config().address.c_str());
    return *m_panels.back();
}

QString saveScreenshot(QWidget* widget, const QString& name) {
    // Screenshots go in a folder one level above the test executable's folder.
    const QString folder = QCoreApplication::applicationDirPath() + "/../screenshots";
    QDir().mkpath(folder);
    const QString path = QDir(folder).absoluteFilePath(name + ".png");
    widget->grab().save(path);
    return path;
}

QString cellText(const COrvMonitorDlg& window, int row, int column) {
    // Reads the model's display data, not what is painted.
    return window.table()->model()->index(row, column).data().toString();
}

void clickCell(QTableView* table, int row, int column) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(row, column)).center());
}

void doubleClickCell(QTableView* table, int row, int column) {
    const QPoint centre = table->visualRect(table->model()->index(row, column)).center();
    // The single click first makes the cell current and selected, as a real double click starts
    // with one.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, centre);
}

void pickRow(COrvMonitorDlg& window, int row) {
    clickCell(window.table(), row, 2);
}

QPushButton* buttonOf(QWidget* dialog, int id) {
    // Buttons are found by object name, which is the decimal form of the id; for example, id 1002
    // looks for the child named "1002". The result is null when there is none.
    return dialog->findChild<QPushButton*>(QString::number(id));
}

StallWatch::StallWatch() {
    m_clock.start();
    // Every 5 ms the timer measures the time since its last timeout, and the largest such gap is
    // the longest stall. For example, ticks at 5, 10 and 310 ms give 300. PreciseTimer keeps
    // ordinary timer slack from counting as a stall.
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 now = m_clock.elapsed();
        m_longest = std::max(m_longest, now - m_last);
        m_last = now;
    });
    m_timer.start(5);
}

bool noWindowLeft() {
    // Rejects up to ten stacked modal dialogs and waits 50 ms after each, so the next one becomes
    // active. A modal widget that is not a QDialog is only waited on.
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
        QTest::qWait(50);
    }
    // A zero wait lets deferred deletions of closed windows run before the count.
    QTest::qWait(0);
    return QApplication::topLevelWidgets().isEmpty();
}

void postClick(QWidget* widget, QPoint position) {
    const QPointF local(position);
    // Both the local and the global position are filled, since a receiver may read either. The
    // release carries no held buttons.
    const QPointF global(widget->mapToGlobal(position));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonPress, local, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

void postDoubleClick(QWidget* widget, QPoint position) {
    // Press, release, double-click and release is the order a window system sends for a double
    // click.
    postClick(widget, position);
    const QPointF local(position);
    const QPointF global(widget->mapToGlobal(position));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonDblClick, local, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QMouseEvent(QEvent::MouseButtonRelease, local, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
}

void postKey(QWidget* widget, Qt::Key key) {
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(widget, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

bool runIp(const QStringList& arguments) {
    // QProcess::execute gives -2 when ip cannot start and -1 when it crashes, so only a zero exit
    // counts as success.
    return QProcess::execute(QStringLiteral("ip"), arguments) == 0;
}

SecondNetwork::SecondNetwork() {
    // The steps are chained with &&, so the first failing command stops the rest and leaves
    // m_ready false. What was already made stays until the destructor.
    m_ready = runIp({"link", "add", "orvnet1", "type", "veth", "peer", "name", "orvnet2"}) &&
              runIp({"addr", "add", "10.88.0.1/24", "dev", "orvnet1"}) && runIp({"link", "set", "orvnet1", "up"}) &&
              runIp({"link", "set", "orvnet2", "up"}) && runIp({"addr", "add", "10.88.0.36/32", "dev", "lo"});
}

SecondNetwork::~SecondNetwork() {
    // Both commands run even when construction stopped part way. Deleting orvnet1 also removes its
    // veth peer orvnet2.
    runIp({"addr", "del", "10.88.0.36/32", "dev", "lo"});
    runIp({"link", "del", "orvnet1"});
}

bool shownAfterFirstPass(COrvMonitorDlg& window) {
    window.show();
    // After the window is exposed, waits up to 10 s for the poller to report that no pass is
    // running.
    return QTest::qWaitForWindowExposed(&window) &&
           QTest::qWaitFor([&window] { return !window.poller()->passRunning(); }, 10000);
}

bool passEnded(COrvMonitorDlg& window) {
    // A pass that ends before the first check still succeeds at once, because passRunning is then
    // false.
    window.poller()->startPass();
    return QTest::qWaitFor([&window] { return !window.poller()->passRunning(); }, 10000);
}
