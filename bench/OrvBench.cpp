// orv-bench: the measurements of bench/run.sh that need to be inside a process.
//
//   orv-bench poll MODE RUNS        one poll pass over 10 rows, median ms;
//                                    MODE: silent, answering, half
//   orv-bench poll-sequential MODE RUNS
//                                   the same rows probed one after the other, as
//                                    earlier versions did, median ms
//   orv-bench search-sequential     the earlier one-host-after-the-other search of
//                                    the local /24, printed as `orvlink scan` does
//   orv-bench startup FOLDER        shows the main window of FOLDER, then exits
//   orv-bench identity-bytes ADDR   bytes one identity link allocates (and keeps)
//   orv-bench raw-copy FOLDER RUNS  a plain loopback copy of FOLDER's files, median ms
//   orv-bench cancel-monitor RUNS   Cancel clicked while Monitor fetches the
//                                    pictures of a trickling panel: median ms
//                                    until the road has ended, and until the
//                                    download's staging folder is gone (the
//                                    library's call is over): "<ended> <idle>"
//   orv-bench stall COMMAND PANEL   longest stall of the window's event loop while
//                                    COMMAND (monitor, ok, test, delete, close; idle:
//                                    no command for 90 s, the baseline) runs
//                                    against PANEL (slow, silent, trickle, absent):
//                                    "<longest stall ms> <command ms>"
//
// Panels for `poll` are simulated in-process on 10.77.0.30 and up; silent
// rows use 10.77.0.100 and up, which nobody answers.

#include <AppTestSupport.h>
#include <CHmiMsgDlg.h>
#include <COrvMonitorDlg.h>
#include <MessageBox.h>
#include <MonitorProgressLine.h>
#include <OrvMsgboxDlg.h>
#include <PanelListModel.h>
#include <StatusPoller.h>

#include "SequentialSearch.h"

#include <LanguageAPI.h>
#include <OrvMonitorDLL.h>
#include <SimulatedPanel.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <memory>
#include <netinet/in.h>
#include <new>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<long long> g_allocated{0};
std::atomic<long long> g_live{0};
std::atomic<bool> g_counting{false};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    return done();
}

// The ten rows of a poll benchmark; answering rows get a simulated panel each.
std::list<HMIInfo> pollRows(const std::string& mode, std::vector<std::unique_ptr<SimulatedPanel>>& panels) {
    std::list<HMIInfo> records;
    for (int row = 0; row < 10; ++row) {
        const bool answering = mode == "answering" || (mode == "half" && row % 2 == 0);
        std::string address = "10.77.0." + std::to_string(answering ? 30 + row : 100 + row);
        if (answering) {
            PanelConfig config;
            config.address = address;
            panels.push_back(std::make_unique<SimulatedPanel>(config));
            panels.back()->start();
        }
        records.push_back(HMIInfo{address, "", "", ""});
    }
    return records;
}

void printMedianOf(int runs, const std::function<void()>& pass) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        pass();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("%.1f\n", median(times));
}

int pollPass(const std::string& mode, int runs) {
    std::vector<std::unique_ptr<SimulatedPanel>> panels;
    PanelListModel table;
    table.setRecords(pollRows(mode, panels));
    StatusPoller poller(&table);
    printMedianOf(runs, [&] {
        poller.startPass();
        waitFor([&poller] { return !poller.passRunning(); }, 60000);
    });
    poller.StopPoller();
    return 0;
}

// The earlier poller's pass: one status probe after the other.
int pollPassOneAfterTheOther(const std::string& mode, int runs) {
    std::vector<std::unique_ptr<SimulatedPanel>> panels;
    const std::list<HMIInfo> rows = pollRows(mode, panels);
    printMedianOf(runs, [&] {
        for (HMIInfo row : rows)
            LinkEtherTest(&row.IPAddr);
    });
    return 0;
}

int searchSequential() {
    std::list<ScanHmi> found;
    searchOneAfterTheOther(found);
    for (const ScanHmi& panel : found)
        std::printf("%s\t%s\n", panel.IPAddr.c_str(), panel.HostName.c_str());
    return 0;
}

int startup(const QString& folder) {
    if (LA_Open() == 0)
        return 1;
    COrvMonitorDlg window(folder);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    LA_Close();
    return 0;
}

int identityBytes(std::string address) {
    std::string out1, out2, out3, out4;
    g_allocated = 0;
    g_live = 0;
    g_counting = true;
    LinkEther(&address, out1, out2, out3, out4);
    g_counting = false;
    std::printf("%lld %lld\n", g_allocated.load(), g_live.load());
    return 0;
}

std::unique_ptr<SimulatedPanel> stallPanel(const std::string& behaviour, const std::string& address) {
    PanelConfig config;
    config.address = address;
    config.identity = "MC1 md5stall Model V1";
    config.pictures = {{"screen.png", std::string(4096, 'p')}};
    config.replyDelayMs = 1500;
    if (behaviour == "silent")
        config.fault = PanelFault::Silent;
    else if (behaviour == "trickle")
        config.fault = PanelFault::Trickle, config.replyDelayMs = 20;
    else
        config.fault = PanelFault::SlowReply;
    auto panel = std::make_unique<SimulatedPanel>(config);
    panel->start();
    return panel;
}

// A program folder (and picture cache) with the viewer and a list of one panel at `address`.
void prepareProgramFolder(const QString& folder, const std::string& address) {
    qputenv("TMPDIR", folder.toLocal8Bit());
    QFile::link(QCoreApplication::applicationDirPath() + "/Telvane", folder + "/Telvane");
    QFile list(folder + "/HMIInfo.xml");
    list.open(QIODevice::WriteOnly);
    list.write(QByteArray("<MonitorSet><HmiSet IPAddr=\"") + address.c_str() +
               "\" MachineCode=\"MC1\" MD5Value=\"\" Remarks=\"bench\"/></MonitorSet>");
}

bool stagingLeft(const QString& cache) {
    return !QDir(cache).entryList({QStringLiteral(".orv*")}, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty();
}

int cancelMonitor(int runs) {
    if (LA_Open() == 0)
        return 1;
    MessageBox::setAnswering(true);
    const std::string address = "10.77.0.30";
    PanelConfig config;
    config.address = address;
    config.identity = "MC1 md5trickle Model V1";
    config.pictures = {{"screen.png", std::string(1 << 20, 'p')}};
    config.fault = PanelFault::SlowContent;
    config.trickleBytes = 64;
    config.replyDelayMs = 20;
    SimulatedPanel panel(config);
    if (!panel.start())
        return 1;
    std::vector<double> ended;
    std::vector<double> idle;
    for (int run = 0; run < runs; ++run) {
        QTemporaryDir folder;
        prepareProgramFolder(folder.path(), address);
        COrvMonitorDlg window(folder.path());
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return 1;
        window.table()->selectRow(0);
        QTest::mouseClick(window.table()->viewport(), Qt::LeftButton, {},
                          window.table()->visualRect(window.panelModel()->index(0, 2)).center());
        QTest::mouseClick(window.findChild<QPushButton*>("1002"), Qt::LeftButton);
        // Well into the download: the staging folder holds part of the picture.
        if (!waitFor([&] { return stagingLeft(folder.path()); }, 20000))
            return 1;
        QTest::qWait(300);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(window.progressLine()->findChild<QPushButton*>(
                              QString::number(MonitorProgressLine::IdCancel)),
                          Qt::LeftButton);
        waitFor([&] { return !window.commandRunning(); }, 20000);
        ended.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        waitFor([&] { return !stagingLeft(folder.path()); }, 20000);
        idle.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    std::printf("%.1f %.1f\n", median(ended), median(idle));
    LA_Close();
    return 0;
}

int stall(const std::string& command, const std::string& behaviour) {
    if (LA_Open() == 0)
        return 1;
    MessageBox::setAnswering(true);
    // The re-search prompt is answered with OK, so the search runs too.
    QTimer prompts;
    QObject::connect(&prompts, &QTimer::timeout, [] {
        if (auto* prompt = qobject_cast<OrvMsgboxDlg*>(QApplication::activeModalWidget()))
            prompt->accept();
    });
    prompts.start(20);
    const std::string address = behaviour == "absent" ? "10.77.0.100" : "10.77.0.30";
    QTemporaryDir folder;
    prepareProgramFolder(folder.path(), address);

    QElapsedTimer clock;
    qint64 longest = 0;
    qint64 took = 0;
    if (command == "ok" || command == "test") {
        CHmiMsgDlg editor;
        editor.setPanel(HMIInfo{address, "", "", ""});
        editor.show();
        if (!QTest::qWaitForWindowExposed(&editor))
            return 1;
        auto panel = behaviour == "absent" ? nullptr : stallPanel(behaviour, address);
        StallWatch meter;
        clock.start();
        if (command == "ok") {
            QTest::mouseClick(editor.findChild<QPushButton*>("1"), Qt::LeftButton);
            waitFor([&editor] { return !editor.isVisible(); }, 60000);
        } else {
            QTest::mouseClick(editor.findChild<QPushButton*>("1003"), Qt::LeftButton);
            waitFor([] { return !MessageBox::shownKeys().isEmpty(); }, 60000);
        }
        took = clock.elapsed();
        longest = meter.longestGapMs();
    } else {
        auto window = std::make_unique<COrvMonitorDlg>(folder.path());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            return 1;
        auto panel = behaviour == "absent" ? nullptr : stallPanel(behaviour, address);
        QTableView* table = window->table();
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(0, 2)).center());
        StallWatch meter;
        clock.start();
        if (command == "idle") {
            // The baseline: no command, as long as the longest road takes.
            QTest::qWait(90000);
        } else if (command == "monitor") {
            QTest::mouseClick(window->findChild<QPushButton*>("1002"), Qt::LeftButton);
            waitFor([&window] { return !window->commandRunning(); }, 120000);
        } else {
            // With a probe of the poller in flight.
            window->poller()->startPass();
            QTest::qWait(300);
            clock.restart();
            if (command == "delete") {
                QTest::mouseClick(window->findChild<QPushButton*>("1003"), Qt::LeftButton);
                waitFor([table] { return table->model()->rowCount() == 0; }, 60000);
            } else {
                QTest::keyClick(table, Qt::Key_Escape);
                window.reset();
            }
        }
        // Before the simulated panel ends: its own threads may sleep in a reply delay.
        took = clock.elapsed();
        longest = meter.longestGapMs();
    }
    std::printf("%lld %lld\n", static_cast<long long>(longest), static_cast<long long>(took));
    LA_Close();
    return 0;
}

// A minimal sender and receiver over loopback: name length, name, size, bytes.
int rawCopy(const std::string& folder, int runs) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        int listener = ::socket(AF_INET, SOCK_STREAM, 0);
        int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(9002);
        ::inet_pton(AF_INET, "10.77.0.30", &address.sin_addr);
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 1) != 0)
            return 1;
        QElapsedTimer clock;
        clock.start();
        std::thread sender([&] {
            int fd = ::accept(listener, nullptr, nullptr);
            std::vector<char> buffer(524288);
            for (const auto& file : files) {
                std::ifstream in(file, std::ios::binary);
                while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
                    const char* p = buffer.data();
                    std::size_t left = static_cast<std::size_t>(in.gcount());
                    while (left > 0) {
                        ssize_t n = ::send(fd, p, left, MSG_NOSIGNAL);
                        if (n <= 0)
                            break;
                        p += n;
                        left -= static_cast<std::size_t>(n);
                    }
                }
            }
            ::close(fd);
        });
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        const std::string target = "/tmp/orv-bench-rawcopy.bin";
        {
            std::ofstream out(target, std::ios::binary | std::ios::trunc);
            std::vector<char> buffer(524288);
            ssize_t n;
            while ((n = ::recv(fd, buffer.data(), buffer.size(), 0)) > 0)
                out.write(buffer.data(), n);
        }
        ::close(fd);
        sender.join();
        ::close(listener);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        std::filesystem::remove(target);
    }
    std::printf("%.1f\n", median(times));
    return 0;
}

} // namespace

void* operator new(std::size_t size) {
    if (g_counting) {
        g_allocated += static_cast<long long>(size);
        g_live += static_cast<long long>(size);
    }
    void* p = std::malloc(size + sizeof(std::max_align_t));
    if (!p)
        throw std::bad_alloc();
    *static_cast<std::size_t*>(p) = size;
    return static_cast<char*>(p) + sizeof(std::max_align_t);
}

void operator delete(void* p) noexcept {
    if (!p)
        return;
    char* block = static_cast<char*>(p) - sizeof(std::max_align_t);
    if (g_counting)
        g_live -= static_cast<long long>(*reinterpret_cast<std::size_t*>(block));
    std::free(block);
}

void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}

int main(int argc, char** argv) {
    // The window's history, settings and desktop notes stay out of the measurements.
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", state.path().toLocal8Bit());
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const QString verb = arguments.value(1);
    if (verb == "poll" && argc == 4)
        return pollPass(argv[2], std::atoi(argv[3]));
    if (verb == "poll-sequential" && argc == 4)
        return pollPassOneAfterTheOther(argv[2], std::atoi(argv[3]));
    if (verb == "search-sequential" && argc == 2)
        return searchSequential();
    if (verb == "startup" && argc == 3)
        return startup(arguments.value(2));
    if (verb == "identity-bytes" && argc == 3)
        return identityBytes(argv[2]);
    if (verb == "cancel-monitor" && argc == 3)
        return cancelMonitor(std::atoi(argv[2]));
    if (verb == "stall" && argc == 4)
        return stall(argv[2], argv[3]);
    if (verb == "raw-copy" && argc == 4)
        return rawCopy(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: see the head of bench/OrvBench.cpp\n");
    return 2;
}
