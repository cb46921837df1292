#include "platform/x11_screen.h"

#include "platform/x11_display.h"

#include <QLoggingCategory>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

Q_LOGGING_CATEGORY(lcScreen, "plenvo.platform.screen")

namespace platform {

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

    XImage *xi = XGetImage(dpy, DefaultRootWindow(dpy), r.x(), r.y(), unsigned(r.width()),
                           unsigned(r.height()), AllPlanes, ZPixmap);
    if (!xi) {
        qCWarning(lcScreen) << "XGetImage failed for" << r;
        return QImage();
    }
    QImage out(r.size(), QImage::Format_ARGB32);
    if (xi->bits_per_pixel == 32 && xi->red_mask == 0xff0000 && xi->green_mask == 0xff00
        && xi->blue_mask == 0xff) {
        // Same memory order as ARGB32 on little endian; only the unused byte needs the alpha.
        for (int y = 0; y < r.height(); ++y) {
            const auto *src = reinterpret_cast<const quint32 *>(xi->data + y * xi->bytes_per_line);
            auto *dst = reinterpret_cast<quint32 *>(out.scanLine(y));
            for (int x = 0; x < r.width(); ++x)
                dst[x] = src[x] | 0xff000000u;
        }
    } else {
        for (int y = 0; y < r.height(); ++y) {
            auto *dst = reinterpret_cast<QRgb *>(out.scanLine(y));
            for (int x = 0; x < r.width(); ++x) {
                const unsigned long p = XGetPixel(xi, x, y);
                dst[x] = qRgb(int((p & xi->red_mask) >> __builtin_ctzl(xi->red_mask)) & 0xff,
                              int((p & xi->green_mask) >> __builtin_ctzl(xi->green_mask)) & 0xff,
                              int((p & xi->blue_mask) >> __builtin_ctzl(xi->blue_mask)) & 0xff);
            }
        }
    }
    XDestroyImage(xi);
    return out;
}

} // namespace platform
