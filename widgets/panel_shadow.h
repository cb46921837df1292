#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace plenvo {

// The soft shadow round the rounded panel of a frameless translucent window, drawn into the
// window's translucent margin. It is painted, never a graphics effect: an effect on a panel
// (or on a sibling under it) leaves controls stale on the screen where they change.
struct ShadowLook
{
    int blur = 10;          // how far the shadow reaches beyond the panel
    QColor color = Qt::gray;
    int radius = 6;         // the panel's corner radius
};

// Paints the shadow round `panel` (and under it). The shadow is rendered once per look into a
// small nine-slice picture and stretched to the panel.
void paintPanelShadow(QPainter &painter, const QRect &panel, const ShadowLook &look = ShadowLook());

// A widget lying just under `panel` (its sibling, stacked below it) that paints the panel's
// shadow and follows the panel as it moves, resizes, shows and hides. Ignores the mouse.
class PanelShadow : public QWidget
{
    Q_OBJECT
public:
    PanelShadow(QWidget *panel, const ShadowLook &look);

protected:
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    void follow();

    QWidget *m_panel;
    ShadowLook m_look;
};

PanelShadow *addPanelShadow(QWidget *panel, const ShadowLook &look = ShadowLook());

} // namespace plenvo
