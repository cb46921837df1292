#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>

#include <memory>

namespace platform {

// Screen capture from any thread (the macro runner grabs on its own thread).
class Screen
{
public:
    virtual ~Screen() = default;

    // The screens' rectangles in desktop coordinates (may have negative origins elsewhere;
    // on X11 they all lie inside the root window).
    virtual QList<QRect> screenGeometries() = 0;
    // The united desktop rectangle, or the part of it given by area, as Format_ARGB32
    // (opaque). A null image when nothing could be grabbed.
    virtual QImage grab(const QRect &area = QRect()) = 0;
    // One pixel at a desktop position; invalid QColor outside the desktop.
    virtual QColor pixel(QPoint pos);
    // The colour a grab reads where the display shows c: each channel rounded to what the
    // screen's depth holds (5-6-5 bits at depth 16) and widened back to 8 bits as grab() widens
    // it. c itself on a 24-bit display.
    virtual QRgb shownColour(QRgb c) { return c; }
    // Whether the desktop blends translucent windows with what lies under them (a compositing
    // manager runs). Without one, their transparent pixels show black.
    virtual bool blendsWindows() { return true; }
    // Cuts a shown top-level window (its native id) to shape, in window coordinates, without
    // the toolkit knowing: it goes on painting the whole window. An empty shape makes the
    // window whole again. GUI thread only.
    virtual void setWindowShape(quintptr window, const QRegion &shape)
    {
        Q_UNUSED(window);
        Q_UNUSED(shape);
    }
};

Screen &screen();
std::unique_ptr<Screen> setScreen(std::unique_ptr<Screen> replacement);

} // namespace platform
