#pragma once

#include <QList>
#include <QRect>

typedef struct _XDisplay Display;

namespace platform {

// The X screens that Xinerama joins into one desktop, in screen order, where each lies on it.
// Empty where the desktop is one X screen, also when RandR splits it into several monitors:
// there the server's Xinerama answers list the monitors, but each screen's size it gives is
// the whole root's.
QList<QRect> xineramaScreens(Display *dpy);

} // namespace platform
