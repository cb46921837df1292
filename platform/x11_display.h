#pragma once

#include <QSize>

typedef struct _XDisplay Display;

namespace platform {

// An Xlib connection owned by the calling thread, opened on first use and closed when the
// thread ends. Never Qt's own connection: Xlib calls on it from other threads are unsafe.
// nullptr when no X server can be reached.
Display *threadDisplay();

// The root window's size as the server has it now. Asked each time: a long-lived connection's
// DisplayWidth/DisplayHeight keep the size it had when it opened, however the screen changes
// since (resolution changes, monitors plugged in). An empty size when the server cannot say.
QSize currentRootSize(Display *dpy);

} // namespace platform
