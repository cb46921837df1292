/*
 * Computes the desktop's united rectangle, the picture's origin, the gaps no screen shows and a
 * clipped search area from the screens' rectangles alone, each read normalized, with the others
 * building on unitedRect.
 */
#include "engine/desktop_geometry.h"

namespace desktop {

QRect unitedRect(const QList<QRect> &screens)
{
    QRect united;
    for (const QRect &r : screens)
        united = united.united(r.normalized());
    return united;
}

QPoint pictureOrigin(const QList<QRect> &screens)
{
    return unitedRect(screens).topLeft();
}

QRegion uncoveredInPicture(const QList<QRect> &screens)
{
    const QRect united = unitedRect(screens);
    QRegion gaps(united);
    for (const QRect &r : screens)
        gaps -= QRegion(r.normalized());
    // Shifting by the union's top-left turns desktop positions into picture ones: a union starting
    // at (-1920, 0) moves a gap at (-1920, 0) to (0, 0).
    return gaps.translated(-united.topLeft());
}

QRect searchArea(bool useArea, QPoint corner1, QPoint corner2, QSize pictureSize)
{
    const QRect whole(QPoint(0, 0), pictureSize);
    if (!useArea || corner1.x() == corner2.x() || corner1.y() == corner2.y())
        return whole;
    // Corners come from files: clip in 64 bits so that no extreme value overflows.
    const qint64 left = qMax<qint64>(qMin(corner1.x(), corner2.x()), 0);
    const qint64 top = qMax<qint64>(qMin(corner1.y(), corner2.y()), 0);
    const qint64 right = qMin<qint64>(qMax(corner1.x(), corner2.x()), pictureSize.width());
    const qint64 bottom = qMin<qint64>(qMax(corner1.y(), corner2.y()), pictureSize.height());
    // An area wholly right of a 200-wide picture, say x from 300 to 400, clips to right 200 below
    // left 300 and so gives an empty rectangle.
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

} // namespace desktop
