/*
 * Reads and drives the X server over the thread's display connection. Top-level windows are listed
 * in stacking order, bottom first, with each window manager frame resolved to the managed window
 * inside it; each is described by title, pid, root position, map state and modal flag. Waiting
 * helpers poll these lists every 20 ms while Qt events run. Other helpers send window-manager
 * messages, synthesize input, grab root pixels, read shapes and EWMH properties, and own a tray
 * selection. Queries that may touch vanished windows run inside quietly.
 */
#include "x11_windows.h"

#include "platform/input.h"
#include "platform/x11_display.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

namespace testsupport {

namespace {

Display *display()
{
    return platform::threadDisplay();
}

QByteArray property(Display *dpy, Window w, Atom name, Atom type)
{
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    QByteArray out;
    if (XGetWindowProperty(dpy, w, name, 0, 1024, False, type, &actualType, &format, &count, &after, &data)
            == Success
        && data) {
        // Byte length follows the format: 8- and 16-bit items take format/8 bytes, but Xlib hands
        // 32-bit items back as longs, so 3 items on a 64-bit system take 24 bytes. At most 1024
        // 32-bit units are requested.
        out = QByteArray(
            reinterpret_cast<const char *>(data), int(count * (format == 32 ? sizeof(long) : format / 8)));
        XFree(data);
    }
    return out;
}

QString titleOf(Display *dpy, Window w)
{
    // A _NET_WM_NAME in UTF-8 wins; an empty or absent one falls back to WM_NAME, read as Latin-1.
    const QByteArray utf8
        = property(dpy, w, XInternAtom(dpy, "_NET_WM_NAME", False), XInternAtom(dpy, "UTF8_STRING", False));
    if (!utf8.isEmpty())
        return QString::fromUtf8(utf8);
    return QString::fromLatin1(property(dpy, w, XA_WM_NAME, AnyPropertyType));
}

// Errors from windows that vanish between listing and asking are expected here.
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

std::optional<X11Window> describe(Display *dpy, Window w)
{
    XWindowAttributes attributes;
    // A window that is gone makes XGetWindowAttributes fail, which yields nullopt.
    if (!XGetWindowAttributes(dpy, w, &attributes))
        return std::nullopt;
    X11Window out;
    out.id = w;
    out.title = titleOf(dpy, w);
    const QByteArray pid = property(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL);
    // _NET_WM_PID arrives as one long; a missing or short property leaves out.pid as X11Window
    // initialises it.
    if (pid.size() >= int(sizeof(long)))
        out.pid = *reinterpret_cast<const long *>(pid.constData());
    int x = 0, y = 0;
    Window child = 0;
    // The attributes give x and y relative to the parent, which inside a frame is the frame, so
    // the origin is translated to root coordinates instead.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    out.geometry = QRect(x, y, attributes.width, attributes.height);
    out.viewable = attributes.map_state == IsViewable;
    const QByteArray states = property(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM);
    const Atom modal = XInternAtom(dpy, "_NET_WM_STATE_MODAL", False);
    // Steps through _NET_WM_STATE one long at a time; the window is modal when any atom equals
    // _NET_WM_STATE_MODAL.
    for (int i = 0; i + int(sizeof(long)) <= states.size(); i += int(sizeof(long)))
        out.modal = out.modal || Atom(*reinterpret_cast<const long *>(states.constData() + i)) == modal;
    return out;
}

// A message about window as a window manager or a pager sends it, to target.
void sendClientMessage(Display *dpy, Window target, Window window, const char *type, long first, long mask)
{
    // Zero-initialised so unused data fields are 0; data.l[1] carries CurrentTime as the
    // timestamp, and the sync sends the message at once.
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = XInternAtom(dpy, type, False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = first;
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, target, False, mask, &e);
    XSync(dpy, False);
}

bool hasWmState(Display *dpy, Window w)
{
    const Atom wmState = XInternAtom(dpy, "WM_STATE", False);
    return !property(dpy, w, wmState, wmState).isEmpty();
}

QList<Window> childrenOf(Display *dpy, Window w)
{
    QList<Window> out;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, w, &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i)
            out.append(children[i]);
        XFree(children);
    }
    return out;
}

// The program's window inside a window manager's frame: the first one below it that carries
// WM_STATE (set by the manager on the windows it manages), breadth first.
Window clientIn(Display *dpy, Window frame)
{
    QList<Window> level { frame };
    while (!level.isEmpty()) {
        QList<Window> next;
        for (Window w : level) {
            if (hasWmState(dpy, w))
                return w;
            next += childrenOf(dpy, w);
        }
        level = next;
    }
    return 0;
}

// The child of the root window that holds w (w itself when it is one).
Window topOf(Display *dpy, Window w)
{
    const Window rootWindow = DefaultRootWindow(dpy);
    // Climbs parents until one whose parent is the root; reaching the root itself, or a failed
    // query, gives 0.
    while (w && w != rootWindow) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
            return 0;
        if (children)
            XFree(children);
        if (parent == rootWindow)
            return w;
        w = parent;
    }
    return 0;
}

// Runs f with errors of vanished windows ignored.
template <typename F> auto quietly(Display *dpy, F f)
{
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    // Syncing first lets errors from earlier pending requests arrive under the ignoring handler as
    // well; syncing after f makes its errors arrive before the old handler returns.
    XSync(dpy, False);
    auto out = f();
    XSync(dpy, False);
    XSetErrorHandler(old);
    return out;
}

} // namespace

QList<X11Window> topLevelWindows()
{
    QList<X11Window> out;
    Display *dpy = display();
    if (!dpy)
        return out;
    return quietly(dpy, [dpy] {
        QList<X11Window> found;
        // XQueryTree lists the root's children bottom to top, so a list index is a stacking
        // position; a top window that describe cannot read is dropped.
        for (Window top : childrenOf(dpy, DefaultRootWindow(dpy))) {
            // Under a window manager the program's window sits inside its frame; the frame's
            // place is the window's place in the stacking order, and both must be mapped.
            const Window client = clientIn(dpy, top);
            if (auto w = describe(dpy, client ? client : top))
                found.append(*w);
        }
        return found;
    });
}

QList<X11Window> findWindows(const QString &title, qint64 pid)
{
    QList<X11Window> out;
    for (const X11Window &w : topLevelWindows()) {
        if (w.title == title && (pid <= 0 || w.pid == pid))
            out.append(w);
    }
    return out;
}

QString modalBoxes(qint64 pid)
{
    QStringList boxes;
    for (const X11Window &w : topLevelWindows())
        if (w.viewable && w.modal && (pid <= 0 || w.pid == pid))
            boxes << QStringLiteral("\"%1\" %2x%3 at %4,%5")
                         .arg(w.title)
                         .arg(w.geometry.width())
                         .arg(w.geometry.height())
                         .arg(w.geometry.x())
                         .arg(w.geometry.y());
    return boxes.join(QStringLiteral(", "));
}

void reportModalBoxes(const QString &awaited, qint64 pid)
{
    const QString boxes = modalBoxes(pid);
    if (!boxes.isEmpty())
        qWarning("no %s came; modal boxes up instead: %s", qPrintable(awaited), qPrintable(boxes));
}

std::optional<X11Window> waitForWindow(const QString &title, qint64 pid, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Only a viewable match or the deadline ends the loop; on timeout, any modal boxes that
        // are up are logged to show what came instead.
        for (const X11Window &w : findWindows(title, pid)) {
            if (w.viewable)
                return w;
        }
        if (deadline.hasExpired()) {
            reportModalBoxes(QStringLiteral("window \"%1\"").arg(title), pid);
            return std::nullopt;
        }
        QTest::qWait(20);
    }
}

std::optional<X11Window> windowInfo(unsigned long id)
{
    Display *dpy = display();
    if (!dpy)
        return std::nullopt;
    return quietly(dpy, [dpy, id] { return describe(dpy, id); });
}

bool waitForViewable(unsigned long id, bool viewable, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const std::optional<X11Window> w = windowInfo(id);
        // A window that no longer exists counts as not viewable, so waiting for false also
        // succeeds once it is destroyed.
        if ((w && w->viewable) == viewable)
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
}

void askToClose(unsigned long window)
{
    Display *dpy = display();
    if (!dpy || !window)
        return;
    // A WM_PROTOCOLS message carrying WM_DELETE_WINDOW is sent straight to the window with no
    // event mask, asking the program to close as a close button would.
    sendClientMessage(dpy, Window(window), Window(window), "WM_PROTOCOLS",
        long(XInternAtom(dpy, "WM_DELETE_WINDOW", False)), NoEventMask);
}

void clickInWindow(const X11Window &window, QPoint pos)
{
    platform::Input &input = platform::input();
    // pos is relative to the window's top-left in root coordinates; the 30 ms pauses let each step
    // be handled before the next.
    input.moveTo(window.geometry.topLeft() + pos);
    QTest::qWait(30);
    input.press(platform::MouseButton::Left);
    QTest::qWait(30);
    input.release(platform::MouseButton::Left);
    QTest::qWait(30);
}

void tapKey(int vk, const QList<int> &modifiers)
{
    platform::Input &input = platform::input();
    for (int m : modifiers)
        input.keyDown(m);
    input.keyDown(vk);
    QTest::qWait(20);
    input.keyUp(vk);
    // Modifiers go down in the given order and come up in reverse: Ctrl, Shift, K go down, then K,
    // Shift, Ctrl come up.
    for (auto it = modifiers.crbegin(); it != modifiers.crend(); ++it)
        input.keyUp(*it);
    QTest::qWait(20);
}

QImage grabWindow(const X11Window &window)
{
    Display *dpy = display();
    if (!dpy)
        return QImage();
    const QRect area = window.geometry;
    // Pixels are read from the root window, so the result is what is on screen there, including
    // any windows above this one.
    XImage *image = XGetImage(dpy, DefaultRootWindow(dpy), area.x(), area.y(), unsigned(area.width()),
        unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    QImage out(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < area.width(); ++x)
            line[x] = QRgb(XGetPixel(image, x, y)) | 0xff000000u;
    }
    XDestroyImage(image);
    return out;
}

QImage grabScreen()
{
    Display *dpy = display();
    if (!dpy)
        return QImage();
    X11Window root;
    root.geometry
        = QRect(0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
    return grabWindow(root);
}

QList<QRect> boundingShape(unsigned long window)
{
    QList<QRect> out;
    Display *dpy = display();
    if (!dpy || !window)
        return out;
    int count = 0;
    int ordering = 0;
    // The bounding shape comes back as rectangles relative to the window's origin; count starts at
    // 0, so no rectangles means an empty list.
    XRectangle *rects = XShapeGetRectangles(dpy, Window(window), ShapeBounding, &count, &ordering);
    for (int i = 0; i < count; ++i)
        out.append(QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height));
    if (rects)
        XFree(rects);
    return out;
}

TrayHost::TrayHost()
{
    Display *dpy = display();
    if (!dpy)
        return;
    const int screen = DefaultScreen(dpy);
    const Window root = RootWindow(dpy, screen);
    // The tray selection is per screen, e.g. _NET_SYSTEM_TRAY_S0 for screen 0; the off-screen 1x1
    // window exists only to own it.
    const Atom selection
        = XInternAtom(dpy, QByteArray("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)), False);
    const Window w = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, selection, w, CurrentTime);
    // Ownership is checked afterwards because another tray may hold the selection; in that case
    // the window is destroyed and m_window is not set.
    if (XGetSelectionOwner(dpy, selection) != w) {
        XDestroyWindow(dpy, w);
        return;
    }
    // Tells clients that watch for a tray that one has arrived.
    XEvent e {};
    e.xclient.type = ClientMessage;
    e.xclient.window = root;
    e.xclient.message_type = XInternAtom(dpy, "MANAGER", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = CurrentTime;
    e.xclient.data.l[1] = long(selection);
    e.xclient.data.l[2] = long(w);
    XSendEvent(dpy, root, False, StructureNotifyMask, &e);
    XSync(dpy, False);
    m_window = w;
}

TrayHost::~TrayHost()
{
    // Destroying the owner window also gives up the selection.
    if (Display *dpy = display(); dpy && m_window) {
        XDestroyWindow(dpy, m_window);
        XSync(dpy, False);
    }
}

int wmState(unsigned long window)
{
    Display *dpy = display();
    if (!dpy || !window)
        return -1;
    const QByteArray state = quietly(dpy, [dpy, window] {
        const Atom wmStateAtom = XInternAtom(dpy, "WM_STATE", False);
        return property(dpy, Window(window), wmStateAtom, wmStateAtom);
    });
    // WM_STATE's first long is the state (1 normal, 3 iconic); a missing property, a null window
    // or no display gives -1.
    if (state.size() < int(sizeof(long)))
        return -1;
    return int(*reinterpret_cast<const long *>(state.constData()));
}

int stackingIndex(unsigned long window)
{
    const QList<X11Window> all = topLevelWindows();
    // The result is the index in topLevelWindows, with 0 as the lowest, and -1 when the id is not
    // listed; frames resolve to clients, so pass the client id.
    for (int i = 0; i < all.size(); ++i)
        if (all.at(i).id == window)
            return i;
    return -1;
}

unsigned long focusedTopLevel()
{
    Display *dpy = display();
    if (!dpy)
        return 0;
    return quietly(dpy, [dpy]() -> unsigned long {
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(dpy, &focus, &revert);
        if (focus == None || focus == PointerRoot)
            return 0;
        const Window top = topOf(dpy, focus);
        if (!top)
            return 0;
        // Focus often sits on a child window; topOf climbs to the frame and clientIn walks down to
        // the managed window, so the id matches topLevelWindows.
        const Window client = clientIn(dpy, top);
        return client ? client : top;
    });
}

unsigned long netActiveWindow()
{
    Display *dpy = display();
    if (!dpy)
        return 0;
    const QByteArray active = quietly(dpy, [dpy] {
        return property(
            dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False), XA_WINDOW);
    });
    // _NET_ACTIVE_WINDOW holds one window id as a long; the result is 0 when it is unset or there
    // is no display.
    return active.size() >= int(sizeof(long)) ? *reinterpret_cast<const unsigned long *>(active.constData())
                                              : 0;
}

bool windowManagerRuns()
{
    Display *dpy = display();
    if (!dpy)
        return false;
    const QByteArray check = quietly(dpy, [dpy] {
        return property(
            dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), XA_WINDOW);
    });
    return !check.isEmpty();
}

void activateAsTaskBar(unsigned long window)
{
    Display *dpy = display();
    if (!dpy || !window)
        return;
    // Source 2: from a pager or task bar, the user asked for it.
    sendClientMessage(dpy, DefaultRootWindow(dpy), Window(window), "_NET_ACTIVE_WINDOW", 2,
        SubstructureRedirectMask | SubstructureNotifyMask);
}

} // namespace testsupport
