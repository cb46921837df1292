#include "widgets/window_drag.h"

#include "platform/window_start_state.h"
#include "widgets/window_geometry.h"

#include <QMouseEvent>
#include <QWidget>

void WindowDrag::press(QWidget *window, const QMouseEvent *e)
{
    m_active = inGrip(e->pos());
    m_offset = QPoint();
    if (!m_active)
        return;
    // From where the X server has the window: the toolkit's idea can lag behind a window
    // manager's move.
    m_offset = e->globalPos() - platform::windowOrigin(window->winId()).value_or(window->pos());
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
