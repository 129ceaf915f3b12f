/*
 * Starts a dbus-daemon of its own that forks and prints its address and process id as two lines.
 * The constructor parses those lines, and the destructor sends SIGTERM to that id. Any failure
 * leaves the address empty or the id zero, which ready() reports as false.
 */
#include "PrivateSessionBus.h"

#include <QList>
#include <QProcess>

#include <csignal>

PrivateSessionBus::PrivateSessionBus() {
    QProcess daemon;
    daemon.setProgram(QStringLiteral("dbus-daemon"));
    daemon.setArguments({"--session", "--fork", "--print-address=1", "--print-pid=1"});
    daemon.start();
    if (!daemon.waitForFinished(10000) || daemon.exitStatus() != QProcess::NormalExit || daemon.exitCode() != 0)
        return;
    const QList<QByteArray> lines = daemon.readAllStandardOutput().trimmed().split('\n');
    if (lines.size() != 2)
        return;
    m_address = lines[0].trimmed();
    m_daemon = lines[1].trimmed().toLongLong();
}

PrivateSessionBus::~PrivateSessionBus() {
    // Only the daemon this object started, by its id.
    if (m_daemon > 0)
        ::kill(pid_t(m_daemon), SIGTERM);
}
