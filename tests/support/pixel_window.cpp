#include "support/pixel_window.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xrender.h>

#include <QDeadlineTimer>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <unistd.h>

namespace testsupport {

namespace {

// A connection for the calls that stand alone.
Display *queryDisplay()
{
    static Display *dpy = XOpenDisplay(nullptr);
    return dpy;
}

QVector<QRgb> coloursOn(Display *dpy, const QVector<unsigned long> &pixels)
{
    std::vector<XColor> colours(size_t(pixels.size()), XColor {});
    for (int i = 0; i < pixels.size(); ++i)
        colours[size_t(i)].pixel = pixels[i];
    QVector<QRgb> out;
    if (!dpy)
        return out;
    // In slices: one request holds a limited number of entries.
    for (size_t at = 0; at < colours.size(); at += 4096)
        XQueryColors(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), colours.data() + at,
            int(std::min<size_t>(4096, colours.size() - at)));
    for (const XColor &c : colours)
        out.append(qRgb(c.red >> 8, c.green >> 8, c.blue >> 8));
    return out;
}

} // namespace

PixelWindow::PixelWindow(const QRect &rect, const QVector<unsigned long> &pixels)
    : m_dpy(XOpenDisplay(nullptr))
    , m_rect(rect)
    , m_pixels(pixels)
{
    if (!m_dpy || pixels.size() != rect.width() * rect.height())
        return;
    const int screen = DefaultScreen(m_dpy);
    const Window root = DefaultRootWindow(m_dpy);
    const unsigned depth = unsigned(DefaultDepth(m_dpy, screen));
    m_pixmap = XCreatePixmap(m_dpy, root, unsigned(rect.width()), unsigned(rect.height()), depth);
    // An image of the server's own format, filled pixel by pixel (XPutPixel packs any layout).
    XImage *image = XCreateImage(m_dpy, DefaultVisual(m_dpy, screen), depth, ZPixmap, 0, nullptr,
        unsigned(rect.width()), unsigned(rect.height()), 32, 0);
    image->data = static_cast<char *>(std::calloc(size_t(image->bytes_per_line), size_t(rect.height())));
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x)
            XPutPixel(image, x, y, pixels[y * rect.width() + x]);
    GC gc = XCreateGC(m_dpy, m_pixmap, 0, nullptr);
    XPutImage(m_dpy, m_pixmap, gc, image, 0, 0, 0, 0, unsigned(rect.width()), unsigned(rect.height()));
    XFreeGC(m_dpy, gc);
    XDestroyImage(image);

    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixmap = m_pixmap;
    attributes.event_mask = StructureNotifyMask | ExposureMask;
    m_window = XCreateWindow(m_dpy, root, rect.x(), rect.y(), unsigned(rect.width()), unsigned(rect.height()), 0,
        int(depth), InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixmap | CWEventMask, &attributes);
    XMapRaised(m_dpy, m_window);
    XSync(m_dpy, False);
    // The server paints the background as it maps the window; the expose comes after that.
    const QDeadlineTimer deadline(20000);
    XEvent event;
    while (!m_shown && !deadline.hasExpired()) {
        while (XCheckTypedWindowEvent(m_dpy, m_window, Expose, &event))
            m_shown = true;
        if (!m_shown)
            usleep(5000);
    }
    XSync(m_dpy, False);
}

PixelWindow::~PixelWindow()
{
    if (!m_dpy)
        return;
    if (m_window)
        XDestroyWindow(m_dpy, m_window);
    if (m_pixmap)
        XFreePixmap(m_dpy, m_pixmap);
    XCloseDisplay(m_dpy);
}

QImage PixelWindow::serverColours() const
{
    const QVector<QRgb> colours = coloursOn(m_dpy, m_pixels);
    if (colours.size() != m_rect.width() * m_rect.height())
        return QImage();
    QImage out(m_rect.size(), QImage::Format_ARGB32);
    for (int y = 0; y < m_rect.height(); ++y)
        for (int x = 0; x < m_rect.width(); ++x)
            out.setPixel(x, y, colours[y * m_rect.width() + x]);
    return out;
}

PixelLayout defaultPixelLayout()
{
    PixelLayout layout;
    Display *dpy = queryDisplay();
    if (!dpy)
        return layout;
    const Visual *visual = DefaultVisual(dpy, DefaultScreen(dpy));
    layout.depth = DefaultDepth(dpy, DefaultScreen(dpy));
    layout.visualClass = visual->c_class;
    layout.mapEntries = visual->map_entries;
    if (visual->c_class == TrueColor || visual->c_class == DirectColor) {
        layout.masks[0] = visual->red_mask;
        layout.masks[1] = visual->green_mask;
        layout.masks[2] = visual->blue_mask;
    }
    return layout;
}

unsigned long allocatedPixel(QRgb c, QRgb *shown)
{
    Display *dpy = queryDisplay();
    if (!dpy)
        return 0;
    XColor colour {};
    colour.red = ushort(qRed(c) * 257);
    colour.green = ushort(qGreen(c) * 257);
    colour.blue = ushort(qBlue(c) * 257);
    if (!XAllocColor(dpy, DefaultColormap(dpy, DefaultScreen(dpy)), &colour))
        return 0;
    if (shown)
        *shown = qRgb(colour.red >> 8, colour.green >> 8, colour.blue >> 8);
    return colour.pixel;
}

QVector<unsigned long> renderedPixels(const QVector<QRgb> &colours)
{
    QVector<unsigned long> out;
    Display *dpy = queryDisplay();
    if (!dpy || colours.isEmpty())
        return out;
    const int screen = DefaultScreen(dpy);
    XRenderPictFormat *format = XRenderFindVisualFormat(dpy, DefaultVisual(dpy, screen));
    if (!format)
        return out;
    const Pixmap pixmap = XCreatePixmap(
        dpy, DefaultRootWindow(dpy), unsigned(colours.size()), 1, unsigned(DefaultDepth(dpy, screen)));
    const Picture picture = XRenderCreatePicture(dpy, pixmap, format, 0, nullptr);
    for (int i = 0; i < colours.size(); ++i) {
        const QRgb c = colours[i];
        const XRenderColor colour { ushort(qRed(c) * 257), ushort(qGreen(c) * 257), ushort(qBlue(c) * 257), 0xffff };
        XRenderFillRectangle(dpy, PictOpSrc, picture, &colour, i, 0, 1, 1);
    }
    XImage *image = XGetImage(dpy, pixmap, 0, 0, unsigned(colours.size()), 1, AllPlanes, ZPixmap);
    for (int i = 0; image && i < colours.size(); ++i)
        out.append(XGetPixel(image, i, 0));
    if (image)
        XDestroyImage(image);
    XRenderFreePicture(dpy, picture);
    XFreePixmap(dpy, pixmap);
    return out;
}

QVector<QRgb> serverColours(const QVector<unsigned long> &pixels)
{
    return coloursOn(queryDisplay(), pixels);
}

} // namespace testsupport
