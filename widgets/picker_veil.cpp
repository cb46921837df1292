/*
 * Draws the grabbed desktop for one area, then fills that area with a translucent veil.
 */
#include "widgets/picker_veil.h"

#include <QColor>
#include <QPainter>
#include <QPixmap>

void paintVeiledDesktop(QPainter &painter, const QRect &area, const QPixmap &desktop, const QColor &veil)
{
    painter.drawPixmap(area, desktop, area);
    QColor c = veil;
    c.setAlphaF(kPickerVeilOpacity);
    painter.fillRect(area, c);
}
