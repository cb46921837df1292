/*
 * Keeps the hot-key registrations a test asks for in a map from id to combination. It rejects keys
 * without a keysym, combinations marked as held by another program, and combinations another id
 * already has. press() then looks the combination up and emits activated for whichever id holds
 * it.
 */
#include "platform/fake_hot_keys.h"

#include "platform/qt_keysym.h"

namespace platform {

HotKeys::Result FakeHotKeys::registerKey(int id, Qt::KeyboardModifiers modifiers, int qtKey)
{
    // The id is dropped first, so registering it again with its own combination does not count as
    // a Duplicate against itself. After any failure below, the id holds nothing.
    unregisterKey(id);
    const Combination c(int(modifiers), qtKey);
    // The checks run in the order NoKey, Refused, Duplicate, so a combination that is both held
    // elsewhere and taken by another id reports Refused.
    if (keysymsForQtKey(qtKey).isEmpty())
        return Result::NoKey;
    if (m_heldElsewhere.contains(c))
        return Result::Refused;
    for (const Combination &held : qAsConst(m_registered))
        if (held == c)
            return Result::Duplicate;
    m_registered.insert(id, c);
    return Result::Ok;
}

void FakeHotKeys::unregisterKey(int id)
{
    m_registered.remove(id);
}

bool FakeHotKeys::press(Qt::KeyboardModifiers modifiers, int qtKey)
{
    const Combination c(int(modifiers), qtKey);
    for (auto it = m_registered.constBegin(); it != m_registered.constEnd(); ++it) {
        if (it.value() == c) {
            emit activated(it.key());
            return true;
        }
    }
    return false;
}

void FakeHotKeys::holdElsewhere(Qt::KeyboardModifiers modifiers, int qtKey)
{
    m_heldElsewhere.append(Combination(int(modifiers), qtKey));
}

} // namespace platform
