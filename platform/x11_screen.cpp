#include "platform/x11_screen.h"

#include "platform/x11_display.h"

#include <QLoggingCategory>
#include <QVector>
#include <QX11Info>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/shape.h>

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstring>
#include <mutex>

Q_LOGGING_CATEGORY(lcScreen, "plenvo.platform.screen", QtInfoMsg)

namespace platform {

namespace {

// Copies the server's pixels into an opaque ARGB32 image.
QImage toImage(XImage *xi, QSize size)
{
    QImage out(size, QImage::Format_ARGB32);
    if (xi->bits_per_pixel == 32 && xi->red_mask == 0xff0000 && xi->green_mask == 0xff00
        && xi->blue_mask == 0xff) {
        // Same memory order as ARGB32 on little endian; only the unused byte needs the alpha.
        for (int y = 0; y < size.height(); ++y) {
            const auto *src = reinterpret_cast<const quint32 *>(xi->data + y * xi->bytes_per_line);
            auto *dst = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < size.width(); ++x)
                dst[x] = src[x] | 0xff000000u;
        }
    } else {
        for (int y = 0; y < size.height(); ++y) {
            auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const unsigned long p = XGetPixel(xi, x, y);
                dst[x] = qRgb(int((p & xi->red_mask) >> __builtin_ctzl(xi->red_mask)) & 0xff,
                              int((p & xi->green_mask) >> __builtin_ctzl(xi->green_mask)) & 0xff,
                              int((p & xi->blue_mask) >> __builtin_ctzl(xi->blue_mask)) & 0xff);
            }
        }
    }
    return out;
}

// MIT-SHM errors of the calling thread's connection are noted here instead of ending the
// process (Xlib's default handler exits on any error). Other errors go to the handler that was
// there before; a handler installed later (Qt installs one that ignores everything) replaces
// ours, and then a failed attach shows as a failed XShmGetImage.
thread_local int t_shmOpcode = -1;
thread_local bool t_shmFailed = false;
XErrorHandler g_previousHandler = nullptr;

int noteShmError(Display *dpy, XErrorEvent *event)
{
    if (t_shmOpcode >= 0 && event->request_code == t_shmOpcode) {
        t_shmFailed = true;
        return 0;
    }
    return g_previousHandler ? g_previousHandler(dpy, event) : 0;
}

// One shared-memory segment per grabbing thread, sized for the whole root window: the server
// writes the pixels straight into it instead of sending them through the socket (a full
// 1920 x 1080 grab takes well under a millisecond instead of about 50).
class ShmGrabber
{
public:
    ~ShmGrabber() { release(); }

    // The grab through the segment; a null image when shared memory cannot be used here.
    QImage grab(Display *dpy, const QRect &r)
    {
        if (m_unusable || !ready(dpy, size_t(DisplayWidth(dpy, DefaultScreen(dpy))) * 4
                                           * size_t(DisplayHeight(dpy, DefaultScreen(dpy)))))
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
            out = toImage(xi, r.size());
        } else {
            giveUp("XShmGetImage failed");
        }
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
        int major = 0, firstEvent = 0, firstError = 0;
        if (!XShmQueryExtension(dpy) || !XQueryExtension(dpy, "MIT-SHM", &major, &firstEvent, &firstError)) {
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
        static std::once_flag handlerOnce;
        std::call_once(handlerOnce, [] { g_previousHandler = XSetErrorHandler(noteShmError); });
        t_shmOpcode = major;
        t_shmFailed = false;
        m_info.shmid = id;
        m_info.shmaddr = static_cast<char *>(addr);
        m_info.readOnly = False;
        const bool attached = XShmAttach(dpy, &m_info) && XSync(dpy, False) && !t_shmFailed;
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

} // namespace

QList<QRect> X11Screen::screenGeometries()
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return {};
    // The root window spans every monitor, in the same coordinates as pointer positions.
    return {QRect(0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)))};
}

QImage X11Screen::grab(const QRect &area)
{
    Display *dpy = threadDisplay();
    if (!dpy)
        return QImage();
    const QRect desktop(0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
    const QRect r = area.isNull() ? desktop : area.normalized().intersected(desktop);
    if (r.isEmpty())
        return QImage();

    const QImage shared = t_shm.grab(dpy, r);
    if (!shared.isNull())
        return shared;

    XImage *xi = XGetImage(dpy, DefaultRootWindow(dpy), r.x(), r.y(), unsigned(r.width()),
                           unsigned(r.height()), AllPlanes, ZPixmap);
    if (!xi) {
        qCWarning(lcScreen) << "XGetImage failed for" << r;
        return QImage();
    }
    QImage out = toImage(xi, r.size());
    XDestroyImage(xi);
    return out;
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
