/*
 * Adjusts X11 windows through Qt's own Xlib connection: resets a window's WM_HINTS initial state,
 * stamps the application times with a fresh server timestamp, and asks the server where a window
 * sits; all three do nothing off X11.
 */
#include "platform/window_start_state.h"

#include <QX11Info>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace platform {

void startWindowNormal(quintptr window)
{
    if (!QX11Info::isPlatformX11() || !window)
        return;
    // Qt's own connection, so the change reaches the server before Qt's map request does.
    Display *dpy = QX11Info::display();
    XWMHints *hints = XGetWMHints(dpy, Window(window));
    if (!hints)
        return;
    // Only a window whose hints ask for another start state gets them rewritten.
    if ((hints->flags & StateHint) && hints->initial_state != NormalState) {
        hints->initial_state = NormalState;
        XSetWMHints(dpy, Window(window), hints);
        XFlush(dpy);
    }
    XFree(hints);
}

void takeUserTime()
{
    if (!QX11Info::isPlatformX11())
        return;
    const unsigned long now = QX11Info::getTimestamp();
    // Zero means no timestamp came back; the application times then stay as they were.
    if (now == 0)
        return;
    QX11Info::setAppTime(now);
    QX11Info::setAppUserTime(now);
}

std::optional<QPoint> windowOrigin(quintptr window)
{
    if (!QX11Info::isPlatformX11() || !window)
        return std::nullopt;
    Display *dpy = QX11Info::display();
    int x = 0;
    int y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(dpy, Window(window), DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
        return std::nullopt;
    return QPoint(x, y);
}

} // namespace platform
