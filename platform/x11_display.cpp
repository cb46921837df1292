#include "platform/x11_display.h"

#include <QLoggingCategory>

#include <X11/Xlib.h>

#include <mutex>
#include <vector>

Q_LOGGING_CATEGORY(lcX11, "plenvo.platform.x11", QtInfoMsg)

namespace platform {
namespace {

// Connections are never closed while the program runs, only passed on. libXext keeps one list
// of displays per extension for the whole process, and its lookup reads the display it found
// last without a lock: a thread closing its connection (a macro run ending) while another
// presses a key through XTest made that press read, and then write, freed memory.
std::mutex &poolMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Never destroyed: a thread may end after static objects are gone.
std::vector<Display *> &pool()
{
    static auto *connections = new std::vector<Display *>;
    return *connections;
}

Display *takeConnection()
{
    Display *dpy = nullptr;
    {
        std::lock_guard<std::mutex> lock(poolMutex());
        if (!pool().empty()) {
            dpy = pool().back();
            pool().pop_back();
        }
    }
    if (!dpy)
        return XOpenDisplay(nullptr);
    // What came while it waited in the pool (keyboard map changes, the only events such a
    // connection gets) is read now, so nothing piles up and Xlib's own copy of the map is current.
    while (XPending(dpy) > 0) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type == MappingNotify)
            XRefreshKeyboardMapping(&event.xmapping);
    }
    return dpy;
}

void giveBack(Display *dpy)
{
    if (!dpy)
        return;
    std::lock_guard<std::mutex> lock(poolMutex());
    pool().push_back(dpy);
}

struct ThreadConnection
{
    Display *display = nullptr;
    bool tried = false;
    ~ThreadConnection() { giveBack(display); }
};

thread_local ThreadConnection t_connection;

} // namespace

Display *threadDisplay()
{
    if (!t_connection.tried) {
        t_connection.tried = true;
        t_connection.display = takeConnection();
        if (!t_connection.display)
            qCWarning(lcX11) << "cannot open the X display" << qgetenv("DISPLAY");
    }
    return t_connection.display;
}

PooledDisplay::PooledDisplay()
    : dpy(takeConnection())
{
}

PooledDisplay::~PooledDisplay()
{
    giveBack(dpy);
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
