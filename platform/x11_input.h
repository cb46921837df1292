#pragma once

#include "platform/input.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <chrono>
#include <mutex>

typedef struct _XDisplay Display;

namespace platform {

// XTest on the calling thread's own connection. Each event is synced, so it has reached the
// server (and is ordered against events of other threads) when the call returns.
//
// Keys are looked up in the server's keyboard map as it is at each press, so a layout change
// while Plenvo runs is followed at once. A keysym the map lacks (F13-F24 under Xvfb, media keys,
// Latin letters under a Cyrillic layout) is bound to a spare keycode (one with nothing on it)
// for as long as it is in use, and bound again when a layout change has replaced the binding. The binding is
// undone, giving the keycode its empty map back, when an activity ends (releaseOwned, releaseAll) once no
// held key uses it and it has been idle for kBindingSettleMs, so that a target that reads the map late still
// sees the key; whatever is left is undone when this object goes (at exit).
class X11Input : public Input
{
public:
    X11Input() = default;
    ~X11Input() override;

    bool moveTo(QPoint pos) override;
    bool press(MouseButton button) override;
    bool release(MouseButton button) override;
    bool wheel(int delta, bool horizontal = false) override;
    bool keyDown(int vk) override;
    bool keyUp(int vk) override;
    void prepareKey(int vk) override;
    QPoint cursorPos() override;
    QSize screenSize() override;
    void releaseOwned(InputOwner owner) override;
    void releaseAll() override;
    bool isHeld(MouseButton button) const override;
    bool isKeyHeld(int vk) const override;

    static unsigned xButton(MouseButton button);
    static constexpr int kBindingSettleMs = 250;

private:
    using Clock = std::chrono::steady_clock;
    struct Holdings
    {
        QSet<int> buttons; // MouseButton values
        QHash<int, unsigned> keys; // vk -> keycode
    };
    struct Binding
    {
        unsigned keycode = 0;
        Clock::time_point lastUse;
    };

    bool button(MouseButton b, bool down);
    unsigned keycodeFor(Display *dpy, int vk);
    // With m_mutex held: forgets owners that hold nothing.
    void dropEmptyHoldings();
    // Sends the releases of `released` that no owner left in m_held still holds, and undoes
    // the bindings that are idle (all of them with everyBinding). Takes m_mutex.
    void releaseAndUnbind(const QList<Holdings> &released, bool everyBinding);

    mutable std::mutex m_mutex;
    QHash<InputOwner, Holdings> m_held;
    QHash<unsigned long, Binding> m_remapped; // keysym -> spare keycode we bound it to
};

} // namespace platform
