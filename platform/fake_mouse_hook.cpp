/*
 * A test hook whose installed flag gates inject(): events reach deliver() only between a
 * successful install() and remove(). currentTime() returns whatever setTime() last set.
 */
#include "platform/fake_mouse_hook.h"

namespace platform {

bool FakeMouseHook::install()
{
    // Installing again while already installed succeeds without counting, so installCount counts
    // only real installs.
    if (m_installed)
        return true;
    if (m_failInstall)
        return false;
    m_installed = true;
    ++m_installCount;
    return true;
}

bool FakeMouseHook::remove()
{
    m_installed = false;
    return true;
}

bool FakeMouseHook::inject(const MouseHookEvent &event)
{
    if (!m_installed)
        return false;
    deliver(event);
    return true;
}

} // namespace platform
