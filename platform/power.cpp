#include "platform/power.h"

#include "platform/instance.h"
#include "platform/logind_power.h"

namespace platform {

namespace {
Instance<Power> &holder()
{
    static Instance<Power> instance([] { return std::make_unique<LogindPower>(); });
    return instance;
}
} // namespace

Power &power()
{
    return holder().get();
}

std::unique_ptr<Power> setPower(std::unique_ptr<Power> replacement)
{
    return holder().replace(std::move(replacement));
}

} // namespace platform
