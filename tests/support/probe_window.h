#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <functional>

namespace testsupport {

// One input event as the probe received it.
struct ProbeEvent
{
    enum Kind { Press, Release, DoubleClick, Move, Wheel, KeyDown, KeyUp };
    Kind kind;
    QPoint globalPos;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = Qt::NoButton;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QPoint angleDelta;           // wheel
    int key = 0;                 // Qt::Key
    QString text;                // key text
    quint32 keysym = 0;          // the X keysym the window decoded with its own keyboard map
    bool autoRepeat = false;
    qint64 msecs = 0;            // since the probe was created (monotonic), when it arrived
    // The X server's time of the event (ms): when the input happened, however late the probe
    // got round to it. Compare it only with other events' serverMsecs.
    quint64 serverMsecs = 0;
};

QString kindName(ProbeEvent::Kind kind);
// "left", "right", "middle" or "other".
QString buttonName(Qt::MouseButton button);

// A frameless window that records every mouse and key event it receives. Tests place it,
// send input through the platform layer and compare what arrived.
class ProbeWindow : public QWidget
{
    Q_OBJECT
public:
    explicit ProbeWindow(const QRect &geometry = QRect(0, 0, 1920, 1080), QWidget *parent = nullptr);

    // Shows, raises and focuses the window and waits until it is exposed and active.
    bool showAndWait(int timeoutMs = 5000);

    QList<ProbeEvent> events() const { return m_events; }
    QList<ProbeEvent> events(ProbeEvent::Kind kind) const;
    // Mouse-move events are dropped unless asked for (they swamp the sequences tests compare).
    void setRecordMoves(bool on) { m_recordMoves = on; }
    void clear() { m_events.clear(); }
    // Waits (serving events) until pred holds for the recorded events.
    bool waitFor(const std::function<bool(const QList<ProbeEvent> &)> &pred, int timeoutMs = 20000);
    // Waits until at least n events of that kind have arrived.
    bool waitForCount(ProbeEvent::Kind kind, int n, int timeoutMs = 20000);
    // Waits until quietMs have passed without an event of that kind (a run of clicks has
    // stopped, however late the stop came on a busy machine); false while they keep coming.
    bool waitForQuiet(ProbeEvent::Kind kind, int quietMs, int timeoutMs = 30000);
    qint64 elapsed() const { return m_clock.elapsed(); }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    bool focusNextPrevChild(bool) override { return false; } // Tab must arrive as a key
    bool event(QEvent *e) override;

private:
    void record(ProbeEvent::Kind kind, QMouseEvent *e);
    void recordKey(ProbeEvent::Kind kind, QKeyEvent *e);

    QList<ProbeEvent> m_events;
    QElapsedTimer m_clock;
    bool m_recordMoves = false;
};

} // namespace testsupport
