#include "platform/mouse_hook.h"

#include "platform/instance.h"
#include "platform/x11_mouse_hook.h"

namespace platform {

namespace {
Instance<MouseHook> &holder()
{
    static Instance<MouseHook> instance([] { return std::make_unique<X11MouseHook>(); });
    return instance;
}
} // namespace

MouseHook &mouseHook()
{
    return holder().get();
}

std::unique_ptr<MouseHook> setMouseHook(std::unique_ptr<MouseHook> replacement)
{
    return holder().replace(std::move(replacement));
}

} // namespace platform
