#pragma once

class QColor;
class QPainter;
class QPixmap;
class QRect;

// The point and area pickers show the desktop as grabbed when they open, under a veil of this
// opacity. They paint both themselves: window opacity would need a compositing manager, without
// which the cover hides the desktop.
constexpr double kPickerVeilOpacity = 0.3;

// Paints the part `area` of the desktop picture with the veil colour laid over it.
void paintVeiledDesktop(QPainter &painter, const QRect &area, const QPixmap &desktop, const QColor &veil);
