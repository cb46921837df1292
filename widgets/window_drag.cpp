#include "widgets/window_drag.h"

#include "widgets/window_geometry.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDrag::press(QWidget *, const QMouseEvent *e)
{
    m_active = inGrip(e->pos());
    // The press's place in the window, as the X server gave it: the toolkit's idea of where
    // the window stands can lag behind a window manager's move.
    m_offset = m_active ? e->windowPos().toPoint() : QPoint();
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
