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
        out = QByteArray(
            reinterpret_cast<const char *>(data), int(count * (format == 32 ? sizeof(long) : format / 8)));
        XFree(data);
    }
    return out;
}

QString titleOf(Display *dpy, Window w)
{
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
    if (!XGetWindowAttributes(dpy, w, &attributes))
        return std::nullopt;
    X11Window out;
    out.id = w;
    out.title = titleOf(dpy, w);
    const QByteArray pid = property(dpy, w, XInternAtom(dpy, "_NET_WM_PID", False), XA_CARDINAL);
    if (pid.size() >= int(sizeof(long)))
        out.pid = *reinterpret_cast<const long *>(pid.constData());
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    out.geometry = QRect(x, y, attributes.width, attributes.height);
    out.viewable = attributes.map_state == IsViewable;
    const QByteArray states = property(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM);
    const Atom modal = XInternAtom(dpy, "_NET_WM_STATE_MODAL", False);
    for (int i = 0; i + int(sizeof(long)) <= states.size(); i += int(sizeof(long)))
        out.modal = out.modal || Atom(*reinterpret_cast<const long *>(states.constData() + i)) == modal;
    return out;
}

} // namespace

QList<X11Window> topLevelWindows()
{
    QList<X11Window> out;
    Display *dpy = display();
    if (!dpy)
        return out;
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    XSync(dpy, False);
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count)) {
        for (unsigned i = 0; i < count; ++i) {
            if (auto w = describe(dpy, children[i]))
                out.append(*w);
        }
        XFree(children);
    }
    XSync(dpy, False);
    XSetErrorHandler(old);
    return out;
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
    XErrorHandler old = XSetErrorHandler(ignoreErrors);
    XSync(dpy, False);
    std::optional<X11Window> out = describe(dpy, id);
    XSync(dpy, False);
    XSetErrorHandler(old);
    return out;
}

bool waitForViewable(unsigned long id, bool viewable, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        const std::optional<X11Window> w = windowInfo(id);
        if ((w && w->viewable) == viewable)
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(20);
    }
}

void clickInWindow(const X11Window &window, QPoint pos)
{
    platform::Input &input = platform::input();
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
    const Atom selection
        = XInternAtom(dpy, QByteArray("_NET_SYSTEM_TRAY_S" + QByteArray::number(screen)), False);
    const Window w = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
    XSetSelectionOwner(dpy, selection, w, CurrentTime);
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
    if (Display *dpy = display(); dpy && m_window) {
        XDestroyWindow(dpy, m_window);
        XSync(dpy, False);
    }
}

} // namespace testsupport
