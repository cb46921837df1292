#pragma once

#include "platform/power.h"

#include <QDBusConnection>

namespace platform {

// systemd-logind's Manager over D-Bus. Never asks for a password: a macro runs unattended,
// so a request that would need one fails instead.
class LogindPower : public Power
{
public:
    // bus: the system bus; tests hand in a private bus with a stand-in for logind.
    // sleepStartCapMs: how long a sleep may take to begin before the request counts as
    // refused (an inhibitor, a machine that cannot sleep).
    explicit LogindPower(QDBusConnection bus = QDBusConnection::systemBus(), int sleepStartCapMs = 30000);

    bool perform(PowerAction action) override;

private:
    bool sleepAndWaitForResume(const QString &method);

    QDBusConnection m_bus;
    int m_sleepStartCapMs;
};

} // namespace platform
