#pragma once

#include <QByteArray>

// A session bus of the test's own (dbus-daemon --session), ended with the
// object. Not ready where no dbus-daemon can be started, nor on Windows.
class PrivateSessionBus final {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool ready() const { return m_daemon > 0 && !m_address.isEmpty(); }
    const QByteArray& address() const { return m_address; }

private:
    QByteArray m_address;
    qint64 m_daemon = 0;
};
