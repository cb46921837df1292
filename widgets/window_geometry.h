#pragma once

#include "engine/desktop_geometry.h"

#include <QList>
#include <QPoint>
#include <QRect>

// Where floating windows may stay, computed from the screens' rectangles alone, so that layouts
// of several screens can be checked without having them (the united rectangle that full-desktop
// windows cover comes with the screen picture's arithmetic).
namespace desktop {

// The geometries of the screens Qt knows, in desktop coordinates.
QList<QRect> screenRects();

// A frameless window released at `window`: its top edge must stay reachable, so a window above
// the screens under it comes down to their top; everything else stays. With one screen at the
// origin this is "y < 0 becomes 0".
QPoint keepTopEdgeOnScreen(const QRect &window, const QList<QRect> &screens);

// Moves a rectangle of the given size at `topLeft` into `area` (as far as it fits).
QPoint clampInto(QPoint topLeft, QSize size, const QRect &area);

// The screen that holds p, else the one nearest to it; a null rectangle without screens.
QRect screenNearest(QPoint p, const QList<QRect> &screens);

} // namespace desktop
