/*
 * Opens a separate Xlib connection so the test can act as another desktop program. It can grab
 * keys on the root window, map a window and focus it, and collect key presses from its own event
 * queue. grabKey catches errors through a process-wide handler and a file-scope error code, which
 * it resets and reads around synchronous round trips.
 */
#include "x11_client.h"

#include <QElapsedTimer>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace testsupport {

namespace {

int s_lastError = 0;

int recordError(Display *, XErrorEvent *e)
{
    s_lastError = e->error_code;
    return 0;
}

} // namespace

OtherXClient::OtherXClient()
    : m_dpy(XOpenDisplay(nullptr))
{
}

OtherXClient::~OtherXClient()
{
    if (m_dpy)
        XCloseDisplay(m_dpy);
}

bool OtherXClient::grabKey(unsigned modifiers, unsigned long keysym)
{
    if (!m_dpy)
        return false;
    const KeyCode code = XKeysymToKeycode(m_dpy, keysym);
    if (!code)
        return false;
    // The first sync flushes earlier requests so their errors are not counted; the second makes
    // the server answer the grab before the old handler is put back.
    XSync(m_dpy, False);
    s_lastError = 0;
    XErrorHandler old = XSetErrorHandler(recordError);
    XGrabKey(m_dpy, code, modifiers, DefaultRootWindow(m_dpy), False, GrabModeAsync, GrabModeAsync);
    XSync(m_dpy, False);
    XSetErrorHandler(old);
    return s_lastError == 0;
}

bool OtherXClient::showFocusedWindow()
{
    if (!m_dpy)
        return false;
    m_window = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 1500, 50, 200, 100, 0, 0, 0xffffff);
    XSelectInput(m_dpy, m_window, KeyPressMask | StructureNotifyMask);
    XMapRaised(m_dpy, m_window);
    XFlush(m_dpy);
    QElapsedTimer clock;
    clock.start();
    bool mapped = false;
    while (!mapped && clock.elapsed() < 5000) {
        while (XPending(m_dpy)) {
            XEvent e;
            XNextEvent(m_dpy, &e);
            // Polls every 5 ms for at most 5 s for MapNotify, because focus can only be set once
            // the window is viewable.
            mapped = mapped || e.type == MapNotify;
        }
        if (!mapped)
            QThread::msleep(5);
    }
    if (!mapped)
        return false;
    XSetInputFocus(m_dpy, m_window, RevertToParent, CurrentTime);
    XSync(m_dpy, False);
    return true;
}

QList<unsigned long> OtherXClient::keyPresses(int n, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        while (m_dpy && XPending(m_dpy)) {
            XEvent e;
            XNextEvent(m_dpy, &e);
            // Presses accumulate across calls, so n counts every press since the window was shown;
            // each is looked up at index 0 of its key's keysym list.
            if (e.type == KeyPress)
                m_presses.append(XLookupKeysym(&e.xkey, 0));
        }
        if (m_presses.size() >= n)
            break;
        QThread::msleep(5);
    } while (clock.elapsed() < timeoutMs);
    return m_presses;
}

} // namespace testsupport
