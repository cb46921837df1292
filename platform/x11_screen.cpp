#include "platform/x11_screen.h"

#include "platform/x11_display.h"
#include "platform/x11_pixel_format.h"

#include <QLoggingCategory>
#include <QVector>
#include <QX11Info>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcScreen, "plenvo.platform.screen", QtInfoMsg)

namespace platform {

namespace {

// Errors of the calling thread's connection while it grabs (the screen shrank under a read, a
// failed MIT-SHM attach) are noted here instead of ending the process (Xlib's default handler
// exits on any error). Other errors go to the handler that was there before; a handler
// installed later (Qt installs one that ignores everything) replaces ours, and then a failed
// request shows only as its failed call.
thread_local Display *t_grabbing = nullptr;
thread_local bool t_grabFailed = false;
XErrorHandler g_previousHandler = nullptr;

int noteGrabError(Display *dpy, XErrorEvent *event)
{
    if (dpy == t_grabbing) {
        t_grabFailed = true;
        return 0;
    }
    return g_previousHandler ? g_previousHandler(dpy, event) : 0;
}

// Marks the calling thread's connection as grabbing for as long as it lives.
class GrabbingScope
{
public:
    explicit GrabbingScope(Display *dpy)
    {
        static std::once_flag handlerOnce;
        std::call_once(handlerOnce, [] { g_previousHandler = XSetErrorHandler(noteGrabError); });
        t_grabbing = dpy;
        t_grabFailed = false;
    }
    ~GrabbingScope() { t_grabbing = nullptr; }
    GrabbingScope(const GrabbingScope &) = delete;
    GrabbingScope &operator=(const GrabbingScope &) = delete;
};

// The root window's size as last asked on the calling thread's connection. A grab within it
// reads without asking again: should the screen have shrunk under it since, the read fails and
// the size is asked then.
thread_local QSize t_rootSize;

QSize askRootSize(Display *dpy)
{
    t_rootSize = currentRootSize(dpy);
    return t_rootSize;
}

// One shared-memory segment per grabbing thread, sized for the whole root window as it is now
// (made anew when the screen grows): the server writes the pixels straight into it instead of
// sending them through the socket (a full 1920 x 1080 grab takes well under a millisecond
// instead of about 50).
class ShmGrabber
{
public:
    ~ShmGrabber() { release(); }

    // The grab of r within a root window of the given size through the segment; a null image
    // when shared memory cannot be used here, or the read failed.
    QImage grab(Display *dpy, const QRect &r, QSize root, const X11PixelFormat &format)
    {
        if (m_unusable || !ready(dpy, size_t(root.width()) * 4 * size_t(root.height())))
            return QImage();
        const int screen = DefaultScreen(dpy);
        XImage *xi = XShmCreateImage(dpy, DefaultVisual(dpy, screen), unsigned(DefaultDepth(dpy, screen)), ZPixmap,
                                     m_info.shmaddr, &m_info, unsigned(r.width()), unsigned(r.height()));
        if (!xi)
            return giveUp("XShmCreateImage failed");
        QImage out;
        if (size_t(xi->bytes_per_line) * size_t(r.height()) > m_capacity) {
            qCWarning(lcScreen) << "shared grab larger than its segment" << r;
        } else if (XShmGetImage(dpy, DefaultRootWindow(dpy), xi, r.x(), r.y(), AllPlanes)) {
            out = format.toImage(xi, r.size());
        } else if (QRect(QPoint(0, 0), askRootSize(dpy)).contains(r)) {
            giveUp("XShmGetImage failed");
        } // else the screen shrank since its size was asked: the segment is still good

        xi->data = nullptr; // the segment is ours, not the image's
        XDestroyImage(xi);
        return out;
    }

private:
    bool ready(Display *dpy, size_t bytes)
    {
        if (m_display == dpy && m_capacity >= bytes)
            return true;
        release();
        if (!XShmQueryExtension(dpy)) {
            giveUp("the X server offers no MIT-SHM");
            return false;
        }
        const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) {
            giveUp("shmget failed");
            return false;
        }
        void *addr = shmat(id, nullptr, 0);
        // Marked for removal at once: the segment goes when both sides have detached, even if
        // this process dies.
        shmctl(id, IPC_RMID, nullptr);
        if (addr == reinterpret_cast<void *>(-1)) {
            giveUp("shmat failed");
            return false;
        }
        t_grabFailed = false;
        m_info.shmid = id;
        m_info.shmaddr = static_cast<char *>(addr);
        m_info.readOnly = False;
        const bool attached = XShmAttach(dpy, &m_info) && XSync(dpy, False) && !t_grabFailed;
        if (!attached) {
            shmdt(addr);
            m_info = XShmSegmentInfo();
            giveUp("XShmAttach failed (a remote X server?)");
            return false;
        }
        m_display = dpy;
        m_capacity = bytes;
        return true;
    }

    void release()
    {
        if (!m_display)
            return;
        XShmDetach(m_display, &m_info);
        XSync(m_display, False);
        shmdt(m_info.shmaddr);
        m_info = XShmSegmentInfo();
        m_display = nullptr;
        m_capacity = 0;
    }

    QImage giveUp(const char *why)
    {
        qCInfo(lcScreen) << why << "- grabbing through the socket on this thread";
        release();
        m_unusable = true;
        return QImage();
    }

    Display *m_display = nullptr;
    XShmSegmentInfo m_info {};
    size_t m_capacity = 0;
    bool m_unusable = false;
};

// Made after the thread's display (threadDisplay() comes first), so destroyed before it.
thread_local ShmGrabber t_shm;
thread_local std::unique_ptr<X11PixelFormat> t_format;

X11PixelFormat &threadFormat(Display *dpy)
{
    if (!t_format || t_format->display() != dpy)
        t_format = std::make_unique<X11PixelFormat>(dpy);
    return *t_format;
}

QImage socketGrab(Display *dpy, const QRect &r, const X11PixelFormat &format)
{
    XImage *xi = XGetImage(
        dpy, DefaultRootWindow(dpy), r.x(), r.y(), unsigned(r.width()), unsigned(r.height()), AllPlanes, ZPixmap);
    if (!xi)
        return QImage();
    QImage out = format.toImage(xi, r.size());
    XDestroyImage(xi);
    return out;
}

} // namespace

QList<QRect> X11Screen::screenGeometries()
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return {};
    const QSize root = askRootSize(dpy);
    if (root.isEmpty())
        return {};
    // The root window spans every monitor, in the same coordinates as pointer positions.
    return {QRect(QPoint(0, 0), root)};
}

QImage X11Screen::grab(const QRect &area)
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return QImage();
    GrabbingScope scope(dpy);
    X11PixelFormat &format = threadFormat(dpy);
    if (!format.usable())
        return QImage();
    format.refresh();
    const bool withinKnown = !area.isNull() && QRect(QPoint(0, 0), t_rootSize).contains(area.normalized());
    QSize root = withinKnown ? t_rootSize : askRootSize(dpy);
    QRect r;
    // The screen may have changed size since it was asked: then once more at the new size.
    for (int attempt = 0; attempt < 2; ++attempt) {
        const QRect desktop(QPoint(0, 0), root);
        r = area.isNull() ? desktop : area.normalized().intersected(desktop);
        if (r.isEmpty())
            return QImage();
        QImage out = t_shm.grab(dpy, r, root, format);
        if (out.isNull())
            out = socketGrab(dpy, r, format);
        if (!out.isNull())
            return out;
        root = askRootSize(dpy);
        if (QRect(QPoint(0, 0), root).contains(r))
            break;
    }
    qCWarning(lcScreen) << "XGetImage failed for" << r;
    return QImage();
}

QRgb X11Screen::shownColour(QRgb c)
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return c;
    GrabbingScope scope(dpy);
    X11PixelFormat &format = threadFormat(dpy);
    format.refresh();
    return format.shown(c);
}

// A compositing manager owns the selection "_NET_WM_CM_S<screen>" while it runs.
bool X11Screen::blendsWindows()
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return true; // no X server: nothing to shape for
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    const Atom selection = XInternAtom(dpy, name.constData(), False);
    return XGetSelectionOwner(dpy, selection) != None;
}

// On the toolkit's own connection, so the request comes in order after the window's creation.
void X11Screen::setWindowShape(quintptr window, const QRegion &shape)
{
    if (!QX11Info::isPlatformX11() || !window)
        return;
    Display *dpy = QX11Info::display();
    if (shape.isEmpty()) {
        XShapeCombineMask(dpy, Window(window), ShapeBounding, 0, 0, None, ShapeSet);
    } else {
        QVector<XRectangle> rects;
        rects.reserve(shape.rectCount());
        for (const QRect &r : shape)
            rects.append(XRectangle { short(r.x()), short(r.y()), ushort(r.width()), ushort(r.height()) });
        XShapeCombineRectangles(
            dpy, Window(window), ShapeBounding, 0, 0, rects.data(), int(rects.size()), ShapeSet, Unsorted);
    }
    XFlush(dpy);
}

} // namespace platform
