#include "platform/x11_display.h"

#include <QLoggingCategory>

#include <X11/Xlib.h>

Q_LOGGING_CATEGORY(lcX11, "plenvo.platform.x11", QtInfoMsg)

namespace platform {
namespace {

struct ThreadConnection
{
    Display *display = nullptr;
    bool tried = false;
    ~ThreadConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
};

thread_local ThreadConnection t_connection;

} // namespace

Display *threadDisplay()
{
    if (!t_connection.tried) {
        t_connection.tried = true;
        t_connection.display = XOpenDisplay(nullptr);
        if (!t_connection.display)
            qCWarning(lcX11) << "cannot open the X display" << qgetenv("DISPLAY");
    }
    return t_connection.display;
}

QSize currentRootSize(Display *dpy)
{
    Window root = 0;
    int x = 0, y = 0;
    unsigned width = 0, height = 0, border = 0, depth = 0;
    if (!dpy || !XGetGeometry(dpy, DefaultRootWindow(dpy), &root, &x, &y, &width, &height, &border, &depth))
        return QSize();
    return QSize(int(width), int(height));
}

} // namespace platform
