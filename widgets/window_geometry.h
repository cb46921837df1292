#pragma once

#include "engine/desktop_geometry.h"

#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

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

// The screen that holds the largest part of `r`; when it lies on none, the one nearest to its
// centre. A null rectangle without screens.
QRect screenHoldingMost(const QRect &r, const QList<QRect> &screens);

// Where a window opened over `parent` goes: moved as little as needed to lie wholly on the
// screen that holds most of the parent. A window larger than that screen keeps its top left
// corner (title bar, close button) on it.
QPoint keepOnParentScreen(const QRect &window, const QRect &parent, const QList<QRect> &screens);

// The usable parts of the screens Qt knows (without panels and docks), in desktop coordinates.
QList<QRect> availableScreenRects();

// Moves `window` wholly onto the screen that holds most of `over`'s window; without `over`,
// onto the screen that holds most of the window itself.
void keepOnScreenOf(QWidget *window, const QWidget *over);
// The part of a translucent window that shows (its card), where that is not the window's
// middle; centring places that part.
void setShownPart(QWidget *window, const QRect &part);
// Centres what shows of `window` on what shows of `over` and keeps it on the screen of
// `over`'s window.
void centreOver(QWidget *window, const QWidget *over);

} // namespace desktop
