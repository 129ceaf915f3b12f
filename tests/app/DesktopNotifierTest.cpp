// Desktop notes through a session bus of the test's own, with a stand-in for
// the notification service; and without a bus or a service.

#include "NotificationServiceStandIn.h"
#include "PrivateSessionBus.h"
#include "WatchTests.h"

#include <DesktopNotifier.h>
#include <PanelWatch.h>

#include <QDBusConnection>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Gives each connection a distinct name: QDBusConnection returns the existing connection for a
// name already in use, so a repeated name would share one.
int g_connections = 0;

QDBusConnection privateBus(const QByteArray& address) {
    return QDBusConnection::connectToBus(QString::fromLatin1(address),
                                         QStringLiteral("notifier-%1").arg(++g_connections));
}

} // namespace

// The bus lives for the whole test case. Without dbus-daemon, QSKIP here skips every test in the
// class.
void DesktopNotifierTest::initTestCase() {
    m_bus = std::make_unique<PrivateSessionBus>();
    if (!m_bus->ready())
        QSKIP("no dbus-daemon to make a private session bus");
    m_address = m_bus->address();
}

void DesktopNotifierTest::cleanupTestCase() {
    m_bus.reset();
}

void DesktopNotifierTest::init() {
    // Bodies are compared in English text. enabled is static state that settingTurnsNotesOff
    // changes, so each test starts with notes on.
    QVERIFY(useLanguage("en_GB.UTF-8"));
    DesktopNotifier::setEnabled(true);
}

void DesktopNotifierTest::panelNotesAsPlainText_data() {
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QString>("expectedDown");
    QTest::newRow("plain service") << QStringList{"body"} << "Press 4"
                                   << "Press 4 (10.0.0.4) has not answered for two status passes.";
    // Without body-markup, the tags and entity stay as literal text, the escape character is
    // dropped, the newline becomes a space and the U+202E character is removed.
    QTest::newRow("markup in a plain service") << QStringList{"body"} << "<b>Press</b> &amp;\x1b[2J\nfour %2\u202E"
                                               << "<b>Press</b> &amp; [2J four %2 (10.0.0.4) has not answered for two "
                                                  "status passes.";
    // When the service announces body-markup, the remark is escaped instead, so each tag,
    // ampersand and quote shows literally.
    QTest::newRow("markup in a markup service")
        << QStringList{"body", "body-markup"} << "<b>Press</b> & <a href=\"x\">"
        << "&lt;b&gt;Press&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt; (10.0.0.4) has not answered for two status "
           "passes.";
}

void DesktopNotifierTest::panelNotesAsPlainText() {
    QFETCH(QStringList, capabilities);
    QFETCH(QString, remarks);
    QFETCH(QString, expectedDown);
    NotificationServiceStandIn service(QString::fromLatin1(m_address), capabilities);
    QVERIFY(service.registered());
    DesktopNotifier notifier(privateBus(m_address));
    QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
    notifier.panelStoppedAnswering("10.0.0.4", remarks);
    notifier.panelAnswersAgain("10.0.0.4", "Press 4");
    QTRY_COMPARE(service.notes().size(), 2);
    QTRY_COMPARE(delivered.count(), 2);
    const auto& down = service.notes()[0];
    QCOMPARE(down.appName, "OrvMonitor");
    QCOMPARE(down.summary, "Panel not answering");
    QCOMPARE(down.body, expectedDown);
    QCOMPARE(down.hints.value("desktop-entry").toString(), "org.orvmonitor.OrvMonitor");
    QCOMPARE(service.notes()[1].summary, "Panel answers again");
    QCOMPARE(service.notes()[1].body, "Press 4 (10.0.0.4) answers again.");
}

void DesktopNotifierTest::settingTurnsNotesOff() {
    NotificationServiceStandIn service(QString::fromLatin1(m_address), {"body"});
    QVERIFY(service.registered());
    DesktopNotifier notifier(privateBus(m_address));
    DesktopNotifier::setEnabled(false);
    // Notes are turned off after the notifier is built, so the setting is read when each note is
    // sent.
    QVERIFY(!DesktopNotifier::enabled());
    notifier.notify("first", "not sent");
    DesktopNotifier::setEnabled(true);
    notifier.notify("second", "sent");
    // Notes arrive in order: had the first gone out, it would be here before the second.
    QTRY_COMPARE(service.notes().size(), 1);
    // A further 100 ms gives a late first note time to arrive before the count is checked again.
    QTest::qWait(100);
    QCOMPARE(service.notes().size(), 1);
    QCOMPARE(service.notes()[0].summary, "second");
}

void DesktopNotifierTest::noBusOrNoServiceFailsNothing() {
    {
        // A bus path that does not exist gives a connection that is not connected; the notifier
        // must neither signal nor fail.
        DesktopNotifier notifier(
            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus")));
        QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
        notifier.notify("nobody", "listens");
        QTest::qWait(50);
        QCOMPARE(delivered.count(), 0);
    }
    DesktopNotifier notifier(privateBus(m_address));
    QSignalSpy delivered(&notifier, &DesktopNotifier::delivered);
    notifier.notify("no", "service");
    // For 300 ms no service is registered on the bus, and nothing may be reported as delivered.
    QTest::qWait(300);
    QCOMPARE(delivered.count(), 0);
    // A service that comes later is used from then on.
    NotificationServiceStandIn service(QString::fromLatin1(m_address), {"body"});
    QVERIFY(service.registered());
    notifier.notify("a service", "now");
    QTRY_COMPARE(service.notes().size(), 1);
    QCOMPARE(service.notes()[0].summary, "a service");
}

void DesktopNotifierTest::passesBecomeNotes() {
    NotificationServiceStandIn service(QString::fromLatin1(m_address), {"body"});
    QVERIFY(service.registered());
    DesktopNotifier notifier(privateBus(m_address));
    QDateTime now = QDateTime::currentDateTime();
    // The clock is injected, so each pass can be 30 s later than the one before without waiting.
    PanelWatch watch([&now] { return now; });
    connect(&watch, &PanelWatch::stoppedAnswering, &notifier, &DesktopNotifier::panelStoppedAnswering);
    connect(&watch, &PanelWatch::answersAgain, &notifier, &DesktopNotifier::panelAnswersAgain);
    // Online, Offline, NoAnswer, Online: the two passes without an answer give one stopped note,
    // and the final pass gives one note that it answers again, so there are exactly two.
    for (PanelStatus status : {PanelStatus::Online, PanelStatus::Offline, PanelStatus::NoAnswer, PanelStatus::Online}) {
        watch.passFinished({{"10.0.0.6", "MC", "Line 6", status}});
        now = now.addSecs(30);
    }
    QTRY_COMPARE(service.notes().size(), 2);
    QCOMPARE(service.notes()[0].body, "Line 6 (10.0.0.6) has not answered for two status passes.");
    QCOMPARE(service.notes()[1].body, "Line 6 (10.0.0.6) answers again.");
}

void DesktopNotifierTest::hostileRemarksStayPlain_data() {
    // Rows come from addHostileTextRows, which has the columns hostile and plain.
    addHostileTextRows();
}

void DesktopNotifierTest::hostileRemarksStayPlain() {
    QFETCH(QString, hostile);
    QFETCH(QString, plain);
    NotificationServiceStandIn service(QString::fromLatin1(m_address), {"body"});
    QVERIFY(service.registered());
    DesktopNotifier notifier(privateBus(m_address));
    notifier.panelStoppedAnswering("10.0.0.4", hostile);
    notifier.panelAnswersAgain("10.0.0.4", hostile);
    QTRY_COMPARE(service.notes().size(), 2);
    QCOMPARE(service.notes()[0].body, plain + " (10.0.0.4) has not answered for two status passes.");
    QCOMPARE(service.notes()[1].body, plain + " (10.0.0.4) answers again.");
    // Only the first body is scanned for control characters; the second is compared whole.
    QVERIFY(hasNoControlCharacter(service.notes()[0].body));
}
