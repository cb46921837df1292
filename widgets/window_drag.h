#pragma once

#include <QPoint>

class QMouseEvent;
class QWidget;

// The drag rule of the frameless windows: a press within the top 60 px of the window (the
// shadow margin and the title bar) picks the window up, moves follow the pointer, and on
// release a window whose top edge left the screen comes back onto it.
class WindowDrag
{
public:
    static constexpr int kGripHeight = 60;
    static bool inGrip(QPoint posInWindow) { return posInWindow.y() <= kGripHeight; }

    void press(QWidget *window, const QMouseEvent *e);
    void move(QWidget *window, const QMouseEvent *e);
    void release(QWidget *window);
    bool active() const { return m_active; }

private:
    bool m_active = false;
    QPoint m_offset;
};
