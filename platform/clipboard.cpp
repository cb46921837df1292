/*
 * Keeps the process-wide Clipboard in a function-local static Instance whose factory makes the X11
 * backend; setClipboard swaps in another and returns what it held.
 */
#include "platform/clipboard.h"

#include "platform/instance.h"
#include "platform/x11_clipboard.h"

namespace platform {

namespace {
Instance<Clipboard> &holder()
{
    static Instance<Clipboard> instance([] { return std::make_unique<X11Clipboard>(); });
    return instance;
}
} // namespace

Clipboard &clipboard()
{
    return holder().get();
}

std::unique_ptr<Clipboard> setClipboard(std::unique_ptr<Clipboard> replacement)
{
    return holder().replace(std::move(replacement));
}

} // namespace platform
