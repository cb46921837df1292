#pragma once

#include <memory>

namespace platform {

enum class PowerAction { PowerOff, Reboot, Hibernate, Suspend };

// Shutting down, restarting and suspending the computer. Tests always install FakePower:
// no test may act on the machine it runs on.
class Power
{
public:
    virtual ~Power() = default;

    // PowerOff and Reboot: true when the system accepted the request. Hibernate and Suspend
    // return only after the machine has resumed (true), or false when it did not go to sleep.
    virtual bool perform(PowerAction action) = 0;
};

Power &power();
std::unique_ptr<Power> setPower(std::unique_ptr<Power> replacement);

} // namespace platform
