#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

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
};

Screen &screen();
std::unique_ptr<Screen> setScreen(std::unique_ptr<Screen> replacement);

} // namespace platform
