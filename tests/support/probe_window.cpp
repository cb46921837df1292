#include "probe_window.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>

namespace testsupport {

QString kindName(ProbeEvent::Kind kind)
{
    switch (kind) {
    case ProbeEvent::Press: return "press";
    case ProbeEvent::Release: return "release";
    case ProbeEvent::DoubleClick: return "double";
    case ProbeEvent::Move: return "move";
    case ProbeEvent::Wheel: return "wheel";
    case ProbeEvent::KeyDown: return "keypress";
    case ProbeEvent::KeyUp: return "keyrelease";
    }
    return "?";
}

QString buttonName(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton: return "left";
    case Qt::RightButton: return "right";
    case Qt::MiddleButton: return "middle";
    default: return "other";
    }
}

ProbeWindow::ProbeWindow(const QRect &geometry, QWidget *parent)
    : QWidget(parent, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setGeometry(geometry);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_KeyCompression, false);
    setAutoFillBackground(true);
    m_clock.start();
}

bool ProbeWindow::showAndWait(int timeoutMs)
{
    show();
    raise();
    activateWindow();
    if (!QTest::qWaitForWindowExposed(this, timeoutMs))
        return false;
    activateWindow();
    setFocus();
    // Without a window manager, activation is ours to request; give the server a moment.
    return QTest::qWaitFor([this] { return isActiveWindow() && hasFocus(); }, timeoutMs);
}

QList<ProbeEvent> ProbeWindow::events(ProbeEvent::Kind kind) const
{
    QList<ProbeEvent> out;
    for (const ProbeEvent &e : m_events)
        if (e.kind == kind)
            out.append(e);
    return out;
}

bool ProbeWindow::waitFor(const std::function<bool(const QList<ProbeEvent> &)> &pred, int timeoutMs)
{
    return QTest::qWaitFor([&] { return pred(m_events); }, timeoutMs);
}

bool ProbeWindow::waitForCount(ProbeEvent::Kind kind, int n, int timeoutMs)
{
    return waitFor([&](const QList<ProbeEvent> &) { return events(kind).size() >= n; }, timeoutMs);
}

bool ProbeWindow::waitForQuiet(ProbeEvent::Kind kind, int quietMs, int timeoutMs)
{
    const qint64 from = m_clock.elapsed();
    return QTest::qWaitFor(
        [&] {
            const QList<ProbeEvent> seen = events(kind);
            const qint64 last = seen.isEmpty() ? from : std::max(from, seen.last().msecs);
            return m_clock.elapsed() - last >= quietMs;
        },
        timeoutMs);
}

void ProbeWindow::record(ProbeEvent::Kind kind, QMouseEvent *e)
{
    ProbeEvent p;
    p.kind = kind;
    p.globalPos = e->globalPos();
    p.button = e->button();
    p.buttons = e->buttons();
    p.modifiers = e->modifiers();
    p.msecs = m_clock.elapsed();
    p.serverMsecs = e->timestamp();
    m_events.append(p);
}

void ProbeWindow::recordKey(ProbeEvent::Kind kind, QKeyEvent *e)
{
    ProbeEvent p;
    p.kind = kind;
    p.key = e->key();
    p.text = e->text();
    p.keysym = e->nativeVirtualKey();
    p.modifiers = e->modifiers();
    p.autoRepeat = e->isAutoRepeat();
    p.globalPos = QCursor::pos();
    p.msecs = m_clock.elapsed();
    p.serverMsecs = e->timestamp();
    m_events.append(p);
}

void ProbeWindow::mousePressEvent(QMouseEvent *e)
{
    record(ProbeEvent::Press, e);
}

void ProbeWindow::mouseReleaseEvent(QMouseEvent *e)
{
    record(ProbeEvent::Release, e);
}

void ProbeWindow::mouseDoubleClickEvent(QMouseEvent *e)
{
    record(ProbeEvent::DoubleClick, e);
}

void ProbeWindow::mouseMoveEvent(QMouseEvent *e)
{
    if (m_recordMoves)
        record(ProbeEvent::Move, e);
}

void ProbeWindow::wheelEvent(QWheelEvent *e)
{
    ProbeEvent p;
    p.kind = ProbeEvent::Wheel;
    p.globalPos = e->globalPosition().toPoint();
    p.angleDelta = e->angleDelta();
    p.buttons = e->buttons();
    p.modifiers = e->modifiers();
    p.msecs = m_clock.elapsed();
    p.serverMsecs = e->timestamp();
    m_events.append(p);
}

void ProbeWindow::keyPressEvent(QKeyEvent *e)
{
    recordKey(ProbeEvent::KeyDown, e);
}

void ProbeWindow::keyReleaseEvent(QKeyEvent *e)
{
    recordKey(ProbeEvent::KeyUp, e);
}

bool ProbeWindow::event(QEvent *e)
{
    // Shortcuts would otherwise be swallowed before keyPressEvent.
    if (e->type() == QEvent::ShortcutOverride) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

} // namespace testsupport
