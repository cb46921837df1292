#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>

// Arithmetic of the virtual desktop, computed from the screens' rectangles alone so that layouts
// with several screens can be checked on a machine that has one.
//
// The screen picture covers the union of all screens; its pixel (0, 0) lies at the union's
// top-left corner (negative when a screen sits left of or above the primary). Areas of the
// recognition records are given in picture coordinates; results are reported as desktop
// (screen) positions.
namespace desktop {

QRect unitedRect(const QList<QRect> &screens);
// Desktop position of the picture's pixel (0, 0).
QPoint pictureOrigin(const QList<QRect> &screens);
// The parts of the united rectangle that no screen shows, in picture coordinates.
QRegion uncoveredInPicture(const QList<QRect> &screens);

// The rectangle of the picture that a search looks at. The corners may come in either order;
// an area with no width or no height stands for the whole picture (old records rely on it); the
// result is clipped to the picture and is empty when the area lies wholly outside it.
QRect searchArea(bool useArea, QPoint corner1, QPoint corner2, QSize pictureSize);

} // namespace desktop
