#include "widgets/window_drag.h"

#include "widgets/window_geometry.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDrag::press(QWidget *window, const QMouseEvent *e)
{
    m_active = inGrip(e->pos());
    m_offset = m_active ? e->globalPos() - window->pos() : QPoint();
}

void WindowDrag::move(QWidget *window, const QMouseEvent *e)
{
    if (m_active)
        window->move(e->globalPos() - m_offset);
}

void WindowDrag::release(QWidget *window)
{
    m_active = false;
    m_offset = QPoint();
    const QPoint kept = desktop::keepTopEdgeOnScreen(window->geometry(), desktop::screenRects());
    if (kept != window->pos())
        window->move(kept);
}
