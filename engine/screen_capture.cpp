/*
 * Grabs part of the virtual desktop through the platform layer, and reads and compares pixel
 * colours. grabScreenPicture clips the area to the screens' united rectangle, grabs it, converts
 * it to ARGB32 and blackens the uncovered gaps.
 */
#include "engine/screen_capture.h"

#include "engine/desktop_geometry.h"
#include "engine/engine_log.h"
#include "platform/screen.h"

#include <QPainter>

QImage grabScreenPicture(const QList<QRect> &screens, const QRect &area)
{
    const QRect united = desktop::unitedRect(screens);
    const QRect picture(QPoint(0, 0), united.size());
    const QRect wanted = area.isNull() ? picture : area.intersected(picture);
    if (wanted.isEmpty())
        return QImage();
    // Picture coordinates start at the united rectangle's top-left. With a screen at x -1920,
    // picture point (0, 0) is grabbed from desktop point (-1920, 0).
    QImage image = platform::screen().grab(wanted.translated(united.topLeft()));
    if (image.isNull()) {
        qCWarning(lcEngine) << "screen grab failed for" << wanted;
        return QImage();
    }
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);

    const QRegion gaps = desktop::uncoveredInPicture(screens).intersected(wanted);
    if (!gaps.isEmpty()) {
        QPainter painter(&image);
        for (const QRect &r : gaps)
            painter.fillRect(r.translated(-wanted.topLeft()), Qt::black);
    }
    return image;
}

namespace MyDefine {

QPixmap grabAllScreens()
{
    const QImage image = grabScreenPicture(platform::screen().screenGeometries());
    if (image.isNull())
        return QPixmap();
    return QPixmap::fromImage(image);
}

QColor pixelColorAt(const QImage &image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
        qCWarning(lcEngine, "The specified coordinates are out of the image bounds.");
        return QColor(0, 0, 0, 255);
    }
    return image.pixelColor(x, y);
}

QColor pixelColorAt(const QPixmap &pixmap, int x, int y)
{
    return pixelColorAt(pixmap.toImage(), x, y);
}

bool colorsWithin(const QColor &a, const QColor &b, int tolerance)
{
    // The test is strict: with tolerance 10, channels 100 and 109 match, but 100 and 110 do not.
    return qAbs(a.red() - b.red()) < tolerance && qAbs(a.green() - b.green()) < tolerance
        && qAbs(a.blue() - b.blue()) < tolerance;
}

} // namespace MyDefine
