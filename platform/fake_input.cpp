/*
 * Records every input request as an Action instead of sending it, and books held buttons and keys
 * per owner so tests can check what releaseOwned and releaseAll let go. Each public call takes
 * m_mutex, and record() and recordReleases() expect it to be held already. Only moveTo changes the
 * cursor, and every other action is stamped with the cursor's position at that moment.
 */
#include "platform/fake_input.h"

#include <QThread>

namespace platform {

bool FakeInput::Action::operator==(const Action &o) const
{
    return kind == o.kind && pos == o.pos && button == o.button && value == o.value
        && horizontal == o.horizontal;
}

FakeInput::FakeInput(QSize screen)
    : m_screen(screen)
{
}

void FakeInput::record(Action a)
{
    // Stamped from the calling thread, so an action sent after that thread's
    // QThread::requestInterruption can be told apart in the log.
    a.afterStop = QThread::currentThread()->isInterruptionRequested();
    m_actions.append(a);
}

bool FakeInput::moveTo(QPoint pos)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_cursor = pos;
    record({ Action::Move, pos });
    return true;
}

bool FakeInput::press(MouseButton button)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A press is booked only for the calling thread's current owner, so the same button can sit in
    // several owners' sets at once.
    m_held[currentInputOwner()].buttons.insert(int(button));
    record({ Action::Press, m_cursor, button });
    return true;
}

bool FakeInput::release(MouseButton button)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A release clears the button from every owner, not only the caller's, because after the
    // release nothing holds it down.
    for (Holdings &h : m_held)
        h.buttons.remove(int(button));
    record({ Action::Release, m_cursor, button });
    return true;
}

bool FakeInput::wheel(int delta, bool horizontal)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A wheel action has no button; Left only fills the field so that comparisons of wheel actions
    // stay stable.
    record({ Action::Wheel, m_cursor, MouseButton::Left, delta, horizontal });
    return true;
}

bool FakeInput::keyDown(int vk)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_held[currentInputOwner()].keys.insert(vk);
    record({ Action::KeyDown, m_cursor, MouseButton::Left, vk });
    return true;
}

bool FakeInput::keyUp(int vk)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Holdings &h : m_held)
        h.keys.remove(vk);
    record({ Action::KeyUp, m_cursor, MouseButton::Left, vk });
    return true;
}

QPoint FakeInput::cursorPos()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_cursor;
}

QSize FakeInput::screenSize()
{
    return m_screen;
}

// Example: owner A held Left and key 65 while owner B still holds Left. Releasing A records only
// KeyUp 65, because Left stays down for B. Buttons are recorded before keys, each set in QSet
// order.
void FakeInput::recordReleases(const QList<Holdings> &released)
{
    Holdings still;
    for (const Holdings &h : qAsConst(m_held)) {
        still.buttons += h.buttons;
        still.keys += h.keys;
    }
    Holdings out;
    for (const Holdings &h : released) {
        out.buttons += h.buttons - still.buttons;
        out.keys += h.keys - still.keys;
    }
    for (int b : qAsConst(out.buttons))
        record({ Action::Release, m_cursor, MouseButton(b) });
    for (int k : qAsConst(out.keys))
        record({ Action::KeyUp, m_cursor, MouseButton::Left, k });
}

void FakeInput::releaseOwned(InputOwner owner)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // take() removes the owner's entry before recordReleases reads m_held, so the owner's own
    // holdings do not count as still held. An unknown owner yields empty holdings and records
    // nothing.
    recordReleases({ m_held.take(owner) });
}

void FakeInput::releaseAll()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // m_held is cleared before recording, so nothing counts as still held. Because the released
    // sets are merged, a button held by several owners is released only once.
    const QList<Holdings> all = m_held.values();
    m_held.clear();
    recordReleases(all);
}

bool FakeInput::isHeld(MouseButton button) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Holdings &h : m_held)
        if (h.buttons.contains(int(button)))
            return true;
    return false;
}

bool FakeInput::isKeyHeld(int vk) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Holdings &h : m_held)
        if (h.keys.contains(vk))
            return true;
    return false;
}

QList<FakeInput::Action> FakeInput::actions() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_actions;
}

int FakeInput::actionCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_actions.size();
}

void FakeInput::clearActions()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_actions.clear();
}

} // namespace platform
