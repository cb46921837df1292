#pragma once

#include <QSize>

typedef struct _XDisplay Display;

namespace platform {

// An Xlib connection owned by the calling thread, taken on first use and given back to a shared
// pool when the thread ends, for the next thread. Never Qt's own connection: Xlib calls on it
// from other threads are unsafe. nullptr when no X server can be reached.
Display *threadDisplay();

// A connection of the pool for a short while (releases at stop or exit, when the calling
// thread's own connection may already be gone); given back when this goes.
class PooledDisplay
{
public:
    PooledDisplay();
    ~PooledDisplay();
    PooledDisplay(const PooledDisplay &) = delete;
    PooledDisplay &operator=(const PooledDisplay &) = delete;

    Display *dpy = nullptr;
};

// The root window's size as the server has it now. Asked each time: a long-lived connection's
// DisplayWidth/DisplayHeight keep the size it had when it opened, however the screen changes
// since (resolution changes, monitors plugged in). An empty size when the server cannot say.
QSize currentRootSize(Display *dpy);

} // namespace platform
