#pragma once

#include "platform/input.h"

#include <QPoint>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace platform {

// One mouse event of the whole desktop, as the global hook saw it.
struct MouseHookEvent
{
    enum Type { Move, Press, Release, Wheel };
    Type type = Move;
    MouseButton button = MouseButton::Left; // Press and Release: Left, Right or Middle
    QPoint pos; // the cursor on the desktop when it happened
    int wheelDelta = 0; // Wheel: +120 a notch away from the user, -120 towards
    quint32 time = 0; // when it happened, on the clock of MouseHook::currentTime
};

// Watches every move, left, right and middle button and vertical wheel turn of the desktop,
// whichever program has the pointer, without taking anything away from that program. Side
// buttons and the horizontal wheel are not reported. Events reach the sink on the GUI thread,
// in the order they happened; each carries its own time, so a busy GUI thread never skews
// the intervals between them.
class MouseHook
{
public:
    using Sink = std::function<void(const MouseHookEvent &)>;

    virtual ~MouseHook() = default;

    // Starts watching; events from the moment this returns reach the sink. True when the hook
    // is (already) installed, false when it cannot be.
    virtual bool install() = 0;
    // Hands every event that happened before the call to the sink, then stops watching. True
    // when no hook is installed afterwards.
    virtual bool remove() = 0;
    virtual bool isInstalled() const = 0;
    // The clock of MouseHookEvent::time now (ms; wraps after 2^32).
    virtual quint32 currentTime() = 0;

    void setSink(Sink sink) { m_sink = std::move(sink); }

protected:
    void deliver(const MouseHookEvent &event)
    {
        if (m_sink)
            m_sink(event);
    }

private:
    Sink m_sink;
};

// The process-wide hook: the X11 backend unless a test installed another one. GUI thread only.
MouseHook &mouseHook();
// Installs a replacement (tests); nullptr returns to the default backend. Returns the old one.
std::unique_ptr<MouseHook> setMouseHook(std::unique_ptr<MouseHook> replacement);

} // namespace platform
