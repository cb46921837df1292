#pragma once

#include "platform/input.h"

#include <QHash>
#include <QSet>

#include <mutex>

typedef struct _XDisplay Display;

namespace platform {

// XTest on the calling thread's own connection. Each event is synced, so it has reached the
// server (and is ordered against events of other threads) when the call returns.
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
    QPoint cursorPos() override;
    QSize screenSize() override;
    void releaseAll() override;
    bool isHeld(MouseButton button) const override;
    bool isKeyHeld(int vk) const override;

    static unsigned xButton(MouseButton button);

private:
    bool button(MouseButton b, bool down);
    unsigned keycodeFor(Display *dpy, int vk);

    mutable std::mutex m_mutex;
    QSet<int> m_buttons;        // MouseButton values held by us
    QHash<int, unsigned> m_keys; // vk -> keycode held by us
    QHash<unsigned long, unsigned> m_remapped; // keysym -> spare keycode we bound it to
};

} // namespace platform
