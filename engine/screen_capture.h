#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QRect>

// Grabs of the whole virtual desktop (the "screen picture") through the platform layer.
// The QImage forms may be used on any thread; the QPixmap forms belong to the GUI thread.

// Part of the screen picture of the given screens: area in picture coordinates (a null area is
// the whole picture). Format_ARGB32, opaque; places that no screen shows are black. A null
// image when nothing could be grabbed.
QImage grabScreenPicture(const QList<QRect> &screens, const QRect &area = QRect());

namespace MyDefine {

// The whole virtual desktop in one pixmap; pixel (0, 0) is the desktop's top-left corner.
QPixmap grabAllScreens();

// Colour of one pixel; outside the picture a warning and opaque black.
QColor pixelColorAt(const QPixmap &pixmap, int x, int y);
QColor pixelColorAt(const QImage &image, int x, int y);

// Red, green and blue (8 bit) each differ by less than tolerance; alpha is ignored, so a
// tolerance of 0 never matches.
bool colorsWithin(const QColor &a, const QColor &b, int tolerance);

} // namespace MyDefine
