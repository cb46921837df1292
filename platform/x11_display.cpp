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

} // namespace platform
