/*
 * Holds the process-wide Screen, an X11Screen unless setScreen() swaps it, and gives every
 * implementation a pixel() built on a one-pixel grab().
 */
#include "platform/screen.h"

#include "platform/instance.h"
#include "platform/x11_screen.h"

namespace platform {

namespace {
Instance<Screen> &holder()
{
    static Instance<Screen> instance([] { return std::make_unique<X11Screen>(); });
    return instance;
}
} // namespace

QColor Screen::pixel(QPoint pos)
{
    const QImage one = grab(QRect(pos, QSize(1, 1)));
    // A null or clipped grab gives an invalid colour rather than a wrong one.
    if (one.isNull() || one.size() != QSize(1, 1))
        return QColor();
    return QColor(one.pixel(0, 0));
}

Screen &screen()
{
    return holder().get();
}

std::unique_ptr<Screen> setScreen(std::unique_ptr<Screen> replacement)
{
    return holder().replace(std::move(replacement));
}

} // namespace platform
