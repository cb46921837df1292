#include "widgets/panel_shadow.h"

#include <QEvent>
#include <QPainter>
#include <QPixmapCache>
#include <qdrawutil.h>

namespace plenvo {

namespace {

// Rings round a panel, fainter outwards; drawn round a panel of one pixel plus its corners,
// so that the middle row and column stretch to any panel. Together the rings stay under half
// opaque, so that a window cut to its painted pixels (no compositor) leaves the whole shadow
// out instead of showing a dark rim.
QPixmap shadowTile(const ShadowLook &look)
{
    const QString key = QStringLiteral("plenvo-shadow-%1-%2-%3")
                            .arg(look.blur)
                            .arg(look.radius)
                            .arg(look.color.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap tile;
    if (QPixmapCache::find(key, &tile))
        return tile;
    const int corner = look.blur + look.radius;
    const int side = 2 * corner + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF panel(look.blur, look.blur, 2 * look.radius + 1, 2 * look.radius + 1);
    const int blur = qMax(2, look.blur);
    const qreal step = 1.2 / (blur + 1) / blur; // the innermost ring's alpha over blur
    for (int i = blur; i > 0; --i) {
        QColor c = look.color;
        c.setAlphaF(look.color.alphaF() * step * (blur - i + 1));
        p.setBrush(c);
        p.drawRoundedRect(panel.adjusted(-i, -i, i, i), look.radius + i, look.radius + i);
    }
    p.end();
    tile = QPixmap::fromImage(image);
    QPixmapCache::insert(key, tile);
    return tile;
}

} // namespace

void paintPanelShadow(QPainter &painter, const QRect &panel, const ShadowLook &look)
{
    const int corner = look.blur + look.radius;
    const QRect area = panel.adjusted(-look.blur, -look.blur, look.blur, look.blur);
    const QMargins margins(corner, corner, corner, corner);
    qDrawBorderPixmap(&painter, area, margins, shadowTile(look));
}

PanelShadow::PanelShadow(QWidget *panel, const ShadowLook &look)
    : QWidget(panel->parentWidget())
    , m_panel(panel)
    , m_look(look)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    panel->installEventFilter(this);
    follow();
}

void PanelShadow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const int b = m_look.blur;
    paintPanelShadow(p, rect().adjusted(b, b, -b, -b), m_look);
}

bool PanelShadow::eventFilter(QObject *o, QEvent *e)
{
    if (o == m_panel) {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return false;
}

void PanelShadow::follow()
{
    const int b = m_look.blur;
    setGeometry(m_panel->geometry().adjusted(-b, -b, b, b));
    setVisible(!m_panel->isHidden());
    stackUnder(m_panel);
}

PanelShadow *addPanelShadow(QWidget *panel, const ShadowLook &look)
{
    return new PanelShadow(panel, look);
}

} // namespace plenvo
