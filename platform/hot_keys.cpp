/*
 * Holds the process-wide HotKeys in a lazily built Instance whose default is X11HotKeys, lets
 * tests swap that instance, and gives each registration result a name for logs.
 */
#include "platform/hot_keys.h"

#include "platform/instance.h"
#include "platform/x11_hot_keys.h"

namespace platform {

namespace {
Instance<HotKeys> &holder()
{
    static Instance<HotKeys> instance([] { return std::make_unique<X11HotKeys>(); });
    return instance;
}
} // namespace

HotKeys &hotKeys()
{
    return holder().get();
}

std::unique_ptr<HotKeys> setHotKeys(std::unique_ptr<HotKeys> replacement)
{
    return holder().replace(std::move(replacement));
}

const char *resultName(HotKeys::Result result)
{
    switch (result) {
    case HotKeys::Result::Ok: return "ok";
    case HotKeys::Result::NoKey: return "no key";
    case HotKeys::Result::Duplicate: return "duplicate";
    case HotKeys::Result::Refused: return "refused";
    case HotKeys::Result::Unavailable: return "unavailable";
    }
    // Reached only for a value outside the enum, for instance one cast from an int.
    return "?";
}

} // namespace platform
