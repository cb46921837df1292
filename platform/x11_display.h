#pragma once

typedef struct _XDisplay Display;

namespace platform {

// An Xlib connection owned by the calling thread, opened on first use and closed when the
// thread ends. Never Qt's own connection: Xlib calls on it from other threads are unsafe.
// nullptr when no X server can be reached.
Display *threadDisplay();

} // namespace platform
