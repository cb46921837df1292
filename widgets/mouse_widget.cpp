#include "widgets/mouse_widget.h"

#include "widgets/button_defaults.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>

HoverEventFilter_widget::HoverEventFilter_widget(QObject *parent)
    : QObject(parent)
{
}

bool HoverEventFilter_widget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->isWidgetType()) {
        if (event->type() == QEvent::Enter) {
            emit mouseEntered();
            return true;
        }
        if (event->type() == QEvent::Leave) {
            emit mouseLeft();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

MyWidget::MyWidget(int trackMouse, QWidget *parent)
    : QDialog(parent)
    , trackFlag(trackMouse)
{
    // QDialog turns every widget with a parent into a dialog window; rows and tiles are children.
    if (parent)
        setWindowFlags(Qt::Widget);
    if (trackFlag == 1)
        setMouseTracking(true);
    m_hoverFilter = new HoverEventFilter_widget(this);
    installEventFilter(m_hoverFilter);
    connect(m_hoverFilter, &HoverEventFilter_widget::mouseEntered, this, &MyWidget::mouseEntered);
    connect(m_hoverFilter, &HoverEventFilter_widget::mouseLeft, this, &MyWidget::mouseLeave);
}

// QDialog's destructor hides the widget, and hiding sends a leave event: without the filter
// gone first, it would emit this class's signal into receivers already being destroyed.
MyWidget::~MyWidget()
{
    delete m_hoverFilter;
}

void MyWidget::mousePressEvent(QMouseEvent *e)
{
    QWidget::mousePressEvent(e);
    if (e->button() == Qt::LeftButton)
        emit clicked(e->pos());
    e->ignore();
}

void MyWidget::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint pos = e->pos();
    emit cuurent(pos);
    if (previousPos.x() != 0 && previousPos.y() != 0) {
        emit aboutSlide(pos.x() - previousPos.x());
        emit upAndDownSlide(pos.y() - previousPos.y());
    }
    previousPos = pos;
    e->ignore();
}

void MyWidget::mouseReleaseEvent(QMouseEvent *e)
{
    previousPos = QPoint();
    emit release(e->pos());
    e->ignore();
}

void MyWidget::mouseDoubleClickEvent(QMouseEvent *)
{
    emit doubleClicked();
}

void MyWidget::paintEvent(QPaintEvent *e)
{
    QStyleOption opt;
    opt.initFrom(this);
    QPainter p(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
    QWidget::paintEvent(e);
}

void MyWidget::keyPressEvent(QKeyEvent *e)
{
    // A window keeps the dialog keys (Esc hides it); an embedded row lets them travel on.
    if (isWindow())
        QDialog::keyPressEvent(e);
    else
        QWidget::keyPressEvent(e);
}

void MyWidget::showEvent(QShowEvent *e)
{
    clearAutoDefault(this);
    // QDialog centres itself over its parent when first shown; only a window may do that.
    if (isWindow())
        QDialog::showEvent(e);
    else
        QWidget::showEvent(e);
}
