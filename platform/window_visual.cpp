#include "platform/window_visual.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPaintDevice>
#include <QWindow>
#include <QX11Info>

#include <X11/Xlib.h>

#include <cstdio>

namespace platform {

namespace {

const char *visualClassName(int visualClass)
{
    switch (visualClass) {
    case StaticGray: return "StaticGray";
    case GrayScale: return "GrayScale";
    case StaticColor: return "StaticColor";
    case PseudoColor: return "PseudoColor";
    case TrueColor: return "TrueColor";
    case DirectColor: return "DirectColor";
    }
    return "unknown";
}

// The visual Qt chose for a window of this kind, and whether its backing store can paint on it.
struct WindowProbe
{
    bool paints = false;
    int depth = 0;
    int visualClass = -1;
};

WindowProbe probeWindow(bool translucent)
{
    QWindow window;
    window.setSurfaceType(QSurface::RasterSurface);
    if (translucent) {
        // What a widget with a translucent background asks for.
        QSurfaceFormat format = window.requestedFormat();
        format.setAlphaBufferSize(8);
        window.setFormat(format);
    }
    window.create();
    WindowProbe probe;
    XWindowAttributes attributes;
    if (XGetWindowAttributes(QX11Info::display(), window.winId(), &attributes)) {
        probe.depth = attributes.depth;
        probe.visualClass = attributes.visual->c_class;
    }
    QBackingStore store(&window);
    store.resize(QSize(1, 1));
    store.beginPaint(QRegion(0, 0, 1, 1));
    const QPaintDevice *device = store.paintDevice();
    probe.paints = device && device->paintEngine();
    store.endPaint();
    return probe;
}

} // namespace

QString undrawableDisplay()
{
    if (!QX11Info::isPlatformX11())
        return QString();
    // Qt warns of every failed paint and of visuals it falls back from; the verdict says it all.
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    WindowProbe probe = probeWindow(false);
    if (probe.paints)
        probe = probeWindow(true);
    qInstallMessageHandler(previous);
    if (probe.paints)
        return QString();
    return QStringLiteral(
        "cannot draw windows on this display: its visual is %1-bit %2, and they need a TrueColor "
        "visual of 15 bits or more")
        .arg(probe.depth)
        .arg(QLatin1String(visualClassName(probe.visualClass)));
}

bool refuseUndrawableDisplay(const char *program)
{
    const QString why = undrawableDisplay();
    if (why.isEmpty())
        return false;
    std::fprintf(stderr, "%s: %s\n", program, qUtf8Printable(why));
    return true;
}

} // namespace platform
