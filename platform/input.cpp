/*
 * Tracks the calling thread's input owner in a thread-local that InputOwnerScope sets and
 * restores. It also converts wheel deltas to notches, builds click and tap from the backend's
 * calls, and holds the process-wide Input, whose default is X11Input.
 */
#include "platform/input.h"

#include "platform/instance.h"
#include "platform/x11_input.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {
thread_local InputOwner t_owner = nullptr;

Instance<Input> &holder()
{
    static Instance<Input> instance([] { return std::make_unique<X11Input>(); });
    return instance;
}
} // namespace

InputOwner currentInputOwner()
{
    return t_owner;
}

InputOwnerScope::InputOwnerScope(InputOwner owner)
    : m_previous(t_owner)
{
    // The old owner is kept so that nested scopes restore it when they end.
    t_owner = owner;
}

InputOwnerScope::~InputOwnerScope()
{
    t_owner = m_previous;
}

int wheelNotches(int delta)
{
    if (delta == 0)
        return 0;
    // Widened to 64 bits before llabs, so INT_MIN does not overflow. Examples: 60 gives 0.5, which
    // rounds to 1; 300 gives 2.5, which rounds to 3; -40 rounds to 0 and is clamped to 1; INT_MIN
    // is clamped to 100.
    const qint64 notches = std::llround(std::llabs(qint64(delta)) / 120.0);
    return int(std::clamp<qint64>(notches, 1, kMaxWheelNotches));
}

bool Input::click(MouseButton button)
{
    // When the press fails, the release is skipped, so nothing is released that was not pressed.
    return press(button) && release(button);
}

bool Input::keyTap(int vk)
{
    return keyDown(vk) && keyUp(vk);
}

Input &input()
{
    return holder().get();
}

std::unique_ptr<Input> setInput(std::unique_ptr<Input> replacement)
{
    return holder().replace(std::move(replacement));
}

} // namespace platform
