// The input steps run by a real macro runner on its own thread and observed by real windows on
// the X server: the probe window for mouse and keys, a line edit in another process for text.
#include "engine/input_steps.h"
#include "engine/my_define_input.h"
#include "engine/saved_point.h"
#include "platform/input.h"
#include "support/helper_programs.h"
#include "support/macro_harness.h"
#include "support/probe_window.h"
#include "support/step_signals.h"
#include "support/x11_query.h"

#include <QKeySequence>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStyleHints>
#include <QtTest>

#include <X11/keysym.h>

// Registered so MacroDialogNode can be a QTest column in stepsKeepTheContract_data.
Q_DECLARE_METATYPE(MacroDialogNode)

using testsupport::MacroProbe;
using testsupport::ProbeEvent;
using testsupport::ProbeWindow;
using testsupport::StepSignals;

namespace {

// Names the modifier keys the way the expected traces spell them. Any other key uses its
// QKeySequence text in lower case, so Key_A gives "a".
QString keyName(int key)
{
    switch (key) {
    case Qt::Key_Control: return "ctrl";
    case Qt::Key_Shift: return "shift";
    // Alt pressed while Shift is down reads as Meta in the usual keymap.
    case Qt::Key_Alt:
    case Qt::Key_Meta: return "alt";
    default: return QKeySequence(key).toString().toLower();
    }
}

// "down:ctrl press:left release:left up:ctrl ..." for the recorded events.
QString trace(const QList<ProbeEvent> &events)
{
    // Move events add nothing, so a trace holds only the order of keys, buttons and wheel steps
    // even while moves are being recorded.
    QStringList parts;
    for (const ProbeEvent &e : events) {
        switch (e.kind) {
        case ProbeEvent::KeyDown: parts << "down:" + keyName(e.key); break;
        case ProbeEvent::KeyUp: parts << "up:" + keyName(e.key); break;
        case ProbeEvent::Press: parts << "press:" + testsupport::buttonName(e.button); break;
        case ProbeEvent::DoubleClick: parts << "double:" + testsupport::buttonName(e.button); break;
        case ProbeEvent::Release: parts << "release:" + testsupport::buttonName(e.button); break;
        case ProbeEvent::Wheel: parts << "wheel"; break;
        case ProbeEvent::Move: break;
        }
    }
    return parts.join(' ');
}

template <class Record> MacroDialogNode node(const Record &r)
{
    return makeActionNode(r);
}

// Every click step moves first to (700, 400). The clicks test checks that each press lands there.
MouseClickData clickStep(quint8 button, quint8 action, QList<int> modifiers = {}, qint32 delayMs = 0)
{
    MouseClickData r;
    r.position = QPoint(700, 400);
    r.moveFirst = 1;
    r.button = button;
    r.action = action;
    r.modifiers = modifiers;
    r.delayValue = delayMs;
    return r;
}

KeysetClideData keyStep(int key, quint8 action, QList<int> modifiers = {}, qint32 delayMs = 0)
{
    KeysetClideData r;
    r.key = key;
    r.action = action;
    r.modifiers = modifiers;
    r.delayValue = delayMs;
    return r;
}

} // namespace

// One full-screen probe window serves all cases. The paste counter process, once started, lives on
// across the stopDuringTextInput rows.
class TestInputStepsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void moveOverDuration_data();
    void moveOverDuration();
    void moveAtOnce_data();
    void moveAtOnce();
    void clicks_data();
    void clicks();
    void heldClick();
    void stopCutsALongHold();
    void wheel_data();
    void wheel();
    void keyWithModifiers();
    void heldKey();
    void punctuationKeys_data();
    void punctuationKeys();
    void shortcuts_data();
    void shortcuts();
    void textInputThroughClipboard();
    void stopDuringTextInput_data();
    void stopDuringTextInput();
    void stepsKeepTheContract_data();
    void stepsKeepTheContract();

private:
    // Runs the steps on a macro runner thread and waits for the run to end by itself.
    bool run(const StepList &steps, int timeoutMs = 20000);

    std::unique_ptr<ProbeWindow> m_probe;
    std::unique_ptr<QProcess> m_pasteCounter; // started by the first case that needs it
};

void TestInputStepsX11::initTestCase()
{
    // Covers the whole 1920 by 1080 screen, so every pointer position the cases use falls on it.
    m_probe = std::make_unique<ProbeWindow>(QRect(0, 0, 1920, 1080));
    QVERIFY(m_probe->showAndWait());
}

void TestInputStepsX11::cleanupTestCase()
{
    // Also called from init, where it ends the paste counter before any other case. Resetting the
    // pointer makes a later stopDuringTextInput row start a new one.
    if (m_pasteCounter) {
        m_pasteCounter->kill();
        m_pasteCounter->waitForFinished();
        m_pasteCounter.reset();
    }
}

void TestInputStepsX11::init()
{
    // The paste counter takes the focus from every other window: only its own cases keep it.
    if (qstrcmp(QTest::currentTestFunction(), "stopDuringTextInput") != 0)
        cleanupTestCase();
    // Far from the last click in time, so no test inherits a pending double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    // The text cases hide the probe, so it is shown again before the next case.
    if (!m_probe->isVisible())
        QVERIFY(m_probe->showAndWait());
    m_probe->activateWindow();
    m_probe->setFocus();
    // Only moveOverDuration records moves, and it turns this on again after placing the cursor.
    m_probe->setRecordMoves(false);
    m_probe->clear();
}

void TestInputStepsX11::cleanup()
{
    // Releases whatever a failing case left pressed, so no button or key stays down into the next
    // case.
    platform::input().releaseAll();
}

bool TestInputStepsX11::run(const StepList &steps, int timeoutMs)
{
    MacroProbe probe(steps, 10);
    probe.start();
    // A run that does not end within the timeout counts as failed. Otherwise it passes only if
    // exactly one end code was reported and that code is 0.
    if (!probe.waitForEnd(timeoutMs))
        return false;
    probe.stopAndWait();
    return probe.endCodes() == QList<int> { 0 };
}

void TestInputStepsX11::moveOverDuration_data()
{
    QTest::addColumn<bool>("relative");
    QTest::addColumn<QPoint>("target");
    QTest::addColumn<int>("tickMs");
    QTest::addColumn<bool>("autoTick");
    QTest::addColumn<int>("jitter");
    QTest::addColumn<QPoint>("end");
    QTest::newRow("to a point") << false << QPoint(1200, 700) << 10 << false << 0 << QPoint(1200, 700);
    // An offset is added to the start: (400, 300) + (-150, 300) = (250, 600).
    QTest::newRow("by an offset") << true << QPoint(-150, 300) << 10 << false << 0 << QPoint(250, 600);
    QTest::newRow("automatic tick") << false << QPoint(1000, 100) << 0 << true << 0 << QPoint(1000, 100);
    QTest::newRow("with jitter") << false << QPoint(1200, 700) << 10 << false << 5 << QPoint(1200, 700);
}

void TestInputStepsX11::moveOverDuration()
{
    QFETCH(bool, relative);
    QFETCH(QPoint, target);
    QFETCH(int, tickMs);
    QFETCH(bool, autoTick);
    QFETCH(int, jitter);
    QFETCH(QPoint, end);
    const QPoint start(400, 300);
    const int durationMs = 600;
    platform::input().moveTo(start);
    QTRY_COMPARE(QCursor::pos(), start);
    // Recording starts only once the cursor stands at the start and the list is cleared, so the
    // recorded moves are the step's own.
    m_probe->setRecordMoves(true);
    m_probe->clear();

    MouseMoveData r;
    r.relative = relative;
    r.target = target;
    r.duration = durationMs;
    r.tickMs = tickMs;
    r.autoTick = autoTick;
    r.jitter = jitter != 0;
    r.jitterX = jitter;
    // The jitter flag is set only for the row that asks for jitter.
    r.jitterY = -jitter; // a negative bound means the same range
    QVERIFY(run({ node(r) }));
    QVERIFY(m_probe->waitFor(
        [&](const QList<ProbeEvent> &ev) { return !ev.isEmpty() && ev.last().globalPos == end; }));

    const QList<ProbeEvent> moves = m_probe->events(ProbeEvent::Move);
    // A 600 ms way at a 10 ms tick gives about 60 moves, so fewer than 10 means the way was not
    // walked in ticks.
    QVERIFY2(moves.size() >= 10, qPrintable(QString::number(moves.size())));
    QCOMPARE(moves.last().globalPos, end);
    QCOMPARE(platform::input().cursorPos(), end);
    const QPoint delta = end - start;
    const double length = std::hypot(delta.x(), delta.y());
    double lastProgress = -1;
    int between = 0;
    for (const ProbeEvent &e : moves) {
        const QPoint d = e.globalPos - start;
        // On the straight way from start to end (give or take the jitter and rounding) ...
        const double off = std::abs(double(d.x()) * delta.y() - double(d.y()) * delta.x()) / length;
        QVERIFY2(
            off <= 2 + 2 * jitter, qPrintable(QString("(%1, %2)").arg(e.globalPos.x()).arg(e.globalPos.y())));
        // ... and never going back by more than the jitter.
        const double progress = (double(d.x()) * delta.x() + double(d.y()) * delta.y()) / length;
        QVERIFY(progress >= lastProgress - 2 * jitter - 1);
        lastProgress = std::max(lastProgress, progress);
        // Counts the moves more than 5 px away from either end, so a jump straight to the end
        // cannot pass.
        if (progress > 5 && progress < length - 5)
            ++between;
    }
    QVERIFY(between >= 5);
    // The way takes the duration: from the first move to the arrival (server times: when the
    // moves happened, not when this busy test got round to them).
    const qint64 took = qint64(moves.last().serverMsecs - moves.first().serverMsecs);
    // With a 600 ms duration the server times must span 500 to 2600 ms.
    QVERIFY2(took >= durationMs - 100 && took <= durationMs + 2000, qPrintable(QString::number(took)));
}

void TestInputStepsX11::moveAtOnce_data()
{
    QTest::addColumn<int>("duration");
    QTest::addColumn<bool>("autoTick");
    QTest::addColumn<bool>("useSaved");
    QTest::addColumn<QPoint>("end");
    QTest::newRow("zero duration") << 0 << false << false << QPoint(900, 800);
    // A duration of -1 reads as 0 through storedDurationMs, so with autoTick too the move is
    // expected to happen at once.
    QTest::newRow("unset duration") << -1 << true << false << QPoint(900, 800);
    // A way of 30 s to where the pointer already is: taken at once, not waited out.
    QTest::newRow("nowhere to go") << 30000 << true << false << QPoint(400, 300);
    QTest::newRow("saved point") << 0 << false << true << QPoint(321, 123);
}

void TestInputStepsX11::moveAtOnce()
{
    QFETCH(int, duration);
    QFETCH(bool, autoTick);
    QFETCH(bool, useSaved);
    QFETCH(QPoint, end);
    platform::input().moveTo(QPoint(400, 300));
    // The saved point is set for every row. The target (5, 5) only matters if the saved point were
    // ignored, and then the cursor would land there instead.
    setSavedPoint(QPoint(321, 123));
    MouseMoveData r;
    r.target = useSaved ? QPoint(5, 5) : end;
    r.useSavedPoint = useSaved;
    r.duration = duration;
    r.tickMs = 10;
    r.autoTick = autoTick;
    QElapsedTimer t;
    t.start();
    QVERIFY(run({ node(r) }, 60000));
    // The run may take up to 60 s but must finish in 10, which proves the 30 s row was not waited
    // out.
    QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    QCOMPARE(platform::input().cursorPos(), end);
    // Clears the saved point so no later case sees it.
    setSavedPoint(QPoint());
}

void TestInputStepsX11::clicks_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("action");
    QTest::addColumn<QList<int>>("modifiers");
    QTest::addColumn<QString>("expected");
    const QList<int> none;
    const QList<int> ctrl { Qt::Key_Control };
    const QList<int> shiftAlt { Qt::Key_Shift, Qt::Key_Alt };
    // Button 0, 1 and 2 are left, right and middle. Action 0 is a single click and action 1 a
    // double click, whose second press Qt reports as a double-click event.
    QTest::newRow("left click") << 0 << 0 << none << "press:left release:left";
    QTest::newRow("right click") << 1 << 0 << none << "press:right release:right";
    QTest::newRow("middle click") << 2 << 0 << none << "press:middle release:middle";
    QTest::newRow("left click with ctrl") << 0 << 0 << ctrl << "down:ctrl press:left release:left up:ctrl";
    QTest::newRow("right click with shift and alt")
        << 1 << 0 << shiftAlt << "down:shift down:alt press:right release:right up:shift up:alt";
    QTest::newRow("left double click")
        << 0 << 1 << none << "press:left release:left double:left release:left";
    QTest::newRow("right double click")
        << 1 << 1 << none << "press:right release:right double:right release:right";
    QTest::newRow("middle double click with ctrl")
        << 2 << 1 << ctrl
        << "down:ctrl press:middle release:middle up:ctrl down:ctrl double:middle release:middle up:ctrl";
}

void TestInputStepsX11::clicks()
{
    QFETCH(int, button);
    QFETCH(int, action);
    QFETCH(QList<int>, modifiers);
    QFETCH(QString, expected);
    QVERIFY(run({ node(clickStep(quint8(button), quint8(action), modifiers)) }));
    const int releases = action == 1 ? 2 : 1;
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, releases));
    if (!modifiers.isEmpty())
        QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, modifiers.size() * releases));
    QCOMPARE(trace(m_probe->events()), expected);

    Qt::KeyboardModifiers held;
    for (int m : modifiers)
        held |= m == Qt::Key_Control ? Qt::ControlModifier
            : m == Qt::Key_Shift     ? Qt::ShiftModifier
                                     : Qt::AltModifier;
    // Presses and double clicks are merged and sorted by server time, so downs[i] pairs with
    // ups[i].
    QList<ProbeEvent> downs = m_probe->events(ProbeEvent::Press) + m_probe->events(ProbeEvent::DoubleClick);
    const QList<ProbeEvent> ups = m_probe->events(ProbeEvent::Release);
    std::sort(downs.begin(), downs.end(),
        [](const ProbeEvent &a, const ProbeEvent &b) { return a.serverMsecs < b.serverMsecs; });
    for (int i = 0; i < releases; ++i) {
        QCOMPARE(downs[i].globalPos, QPoint(700, 400));
        QCOMPARE(downs[i].modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier), held);
        // Held for holdMs (100), by the server's clock.
        const qint64 held = qint64(ups[i].serverMsecs - downs[i].serverMsecs);
        QVERIFY2(held >= 80 && held < 2000, qPrintable(QString::number(held)));
    }
    if (action == 1) {
        // From the first press to the last release, two holds of 100 ms must span at least 190 ms.
        const qint64 whole = qint64(ups[1].serverMsecs - downs[0].serverMsecs);
        QVERIFY2(whole >= 190 && whole < 3000, qPrintable(QString::number(whole)));
    }
    // The X server must report no button still down after the step.
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

void TestInputStepsX11::heldClick()
{
    // Press with Ctrl, then release 300 ms later in a second step.
    const QList<int> ctrl { Qt::Key_Control };
    // Action 2 only presses and action 3 only releases. The 300 ms delay after the first step
    // keeps the button down between the steps.
    StepList steps { node(clickStep(0, 2, ctrl, 300)), node(clickStep(0, 3, ctrl)) };
    MacroProbe probe(steps, 10);
    probe.start();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1));
    // Between the steps the button (and Ctrl) stay down.
    QCOMPARE(testsupport::serverButtonMask() & 1u, 1u);
    QVERIFY(testsupport::serverKeyDown(XK_Control_L));
    QVERIFY(probe.waitForEnd());
    probe.stopAndWait();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1));
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 1));
    QCOMPARE(trace(m_probe->events()), QString("down:ctrl press:left release:left up:ctrl"));
    const qint64 held = qint64(m_probe->events(ProbeEvent::Release)[0].serverMsecs
        - m_probe->events(ProbeEvent::Press)[0].serverMsecs);
    // The 300 ms delay, with 20 ms allowed for timing.
    QVERIFY2(held >= 280, qPrintable(QString::number(held)));
    QCOMPARE(testsupport::serverButtonMask(), 0u);
    QVERIFY(!testsupport::serverKeyDown(XK_Control_L));
}

void TestInputStepsX11::stopCutsALongHold()
{
    MouseClickData r = clickStep(0, 0, { Qt::Key_Control });
    // A 20 s hold. The stop must cut it short well under 2 s.
    r.holdMs = 20000;
    MacroProbe probe({ node(r) }, 10);
    probe.start();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1));
    const qint64 took = probe.stopAndWait();
    QVERIFY2(took < 2000, qPrintable(QString::number(took)));
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 1));
    // The step itself let go, in its usual order.
    QCOMPARE(trace(m_probe->events()), QString("down:ctrl press:left release:left up:ctrl"));
    QCOMPARE(testsupport::serverButtonMask(), 0u);
    QVERIFY(!testsupport::serverKeyDown(XK_Control_L));
}

void TestInputStepsX11::wheel_data()
{
    QTest::addColumn<bool>("horizontal");
    QTest::addColumn<int>("direction");
    QTest::addColumn<QPoint>("perStep");
    // Direction 0 is up or left and 1 is down or right. Each step is one notch of 120.
    QTest::newRow("up") << false << 0 << QPoint(0, 120);
    QTest::newRow("down") << false << 1 << QPoint(0, -120);
    // Qt reports the X server's scroll-left button as a positive x angle.
    QTest::newRow("left") << true << 0 << QPoint(120, 0);
    QTest::newRow("right") << true << 1 << QPoint(-120, 0);
}

void TestInputStepsX11::wheel()
{
    QFETCH(bool, horizontal);
    QFETCH(int, direction);
    QFETCH(QPoint, perStep);
    platform::input().moveTo(QPoint(800, 500));
    MouseRollerData r;
    r.horizontal = horizontal;
    r.direction = quint8(direction);
    r.steps = 4;
    r.deltaPerStep = 120;
    // Four steps over 600 ms give a 600 / 4 = 150 ms tick, as in wheelTick.
    r.duration = 600;
    const qint64 startedAt = m_probe->elapsed();
    QVERIFY(run({ node(r) }));
    QVERIFY(m_probe->waitForCount(ProbeEvent::Wheel, 4));
    // The extra 50 ms leaves time for a stray fifth wheel event to show up in the trace.
    QTest::qWait(50);
    const QList<ProbeEvent> wheels = m_probe->events(ProbeEvent::Wheel);
    QCOMPARE(trace(m_probe->events()), QString("wheel wheel wheel wheel"));
    for (int i = 0; i < wheels.size(); ++i) {
        QCOMPARE(wheels[i].angleDelta, perStep);
        QCOMPARE(wheels[i].globalPos, QPoint(800, 500));
        // One step every 150 ms on a fixed schedule: none comes before its tick, however late
        // the one before it came (how closely the ticks are kept is bench_input_steps' part).
        const qint64 after = wheels[i].msecs - startedAt;
        // Step i is due at (i + 1) * 150 ms, so even the first step waits one tick. There is 2 ms
        // of slack for the clocks.
        QVERIFY2(after >= (i + 1) * 150 - 2, qPrintable(QStringLiteral("step %1 after %2 ms").arg(i).arg(after)));
    }
}

void TestInputStepsX11::keyWithModifiers()
{
    // Action 0 presses and releases the key. The trace shows the modifiers released in the order
    // they were pressed.
    QVERIFY(run({ node(keyStep(Qt::Key_A, 0, { Qt::Key_Control, Qt::Key_Shift, Qt::Key_Alt })) }));
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 4));
    QCOMPARE(trace(m_probe->events()),
        QString("down:ctrl down:shift down:alt down:a up:a up:ctrl up:shift up:alt"));
    // The fourth key-down is the A, after the three modifiers.
    const ProbeEvent a = m_probe->events(ProbeEvent::KeyDown)[3];
    QCOMPARE(a.modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier),
        Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
}

void TestInputStepsX11::heldKey()
{
    // For keys, action 1 presses and action 2 releases, unlike the click action codes. Shift stays
    // down with B across the 300 ms delay.
    StepList steps { node(keyStep(Qt::Key_B, 1, { Qt::Key_Shift }, 300)),
        node(keyStep(Qt::Key_B, 2, { Qt::Key_Shift })) };
    MacroProbe probe(steps, 10);
    probe.start();
    // Shift and B are both down on the server while the run waits between its steps.
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyDown, 2));
    QVERIFY(testsupport::serverKeyDown(XK_b));
    QVERIFY(testsupport::serverKeyDown(XK_Shift_L));
    QVERIFY(probe.waitForEnd());
    probe.stopAndWait();
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 2));
    QCOMPARE(trace(m_probe->events()), QString("down:shift down:b up:b up:shift"));
    // The key-down text is the capital B because Shift is held.
    QCOMPARE(m_probe->events(ProbeEvent::KeyDown)[1].text, QString("B"));
    QVERIFY(!testsupport::serverKeyDown(XK_b));
}

void TestInputStepsX11::punctuationKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QList<int>>("modifiers");
    QTest::addColumn<QString>("text");
    const QList<int> none;
    const QList<int> shift { Qt::Key_Shift };
    QTest::newRow("period") << int(Qt::Key_Period) << none << ".";
    QTest::newRow("comma") << int(Qt::Key_Comma) << none << ",";
    QTest::newRow("minus") << int(Qt::Key_Minus) << none << "-";
    QTest::newRow("slash") << int(Qt::Key_Slash) << none << "/";
    QTest::newRow("semicolon") << int(Qt::Key_Semicolon) << none << ";";
    QTest::newRow("equal") << int(Qt::Key_Equal) << none << "=";
    QTest::newRow("apostrophe") << int(Qt::Key_Apostrophe) << none << "'";
    QTest::newRow("bracket left") << int(Qt::Key_BracketLeft) << none << "[";
    QTest::newRow("bracket right") << int(Qt::Key_BracketRight) << none << "]";
    QTest::newRow("backslash") << int(Qt::Key_Backslash) << none << "\\";
    QTest::newRow("grave") << int(Qt::Key_QuoteLeft) << none << "`";
    // Only the concatenated key-down text is compared, so the Shift key-down must add no
    // characters of its own.
    QTest::newRow("exclam with shift") << int(Qt::Key_Exclam) << shift << "!";
    QTest::newRow("question with shift") << int(Qt::Key_Question) << shift << "?";
    QTest::newRow("digit") << int(Qt::Key_7) << none << "7";
    QTest::newRow("space") << int(Qt::Key_Space) << none << " ";
}

void TestInputStepsX11::punctuationKeys()
{
    QFETCH(int, key);
    QFETCH(QList<int>, modifiers);
    QFETCH(QString, text);
    QVERIFY(run({ node(keyStep(key, 0, modifiers)) }));
    // One key-up for the key and one for each modifier.
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 1 + modifiers.size()));
    QString typed;
    for (const ProbeEvent &e : m_probe->events(ProbeEvent::KeyDown))
        typed += e.text;
    QCOMPARE(typed, text);
}

void TestInputStepsX11::shortcuts_data()
{
    QTest::addColumn<int>("shortcut");
    QTest::addColumn<QString>("letter");
    const QStringList letters { "c", "v", "x", "a", "f", "z", "y" };
    // The row index is the shortcut code. The letters follow the same order as in shortcutKeys of
    // the unit test.
    for (int i = 0; i < letters.size(); ++i)
        QTest::newRow(qPrintable("ctrl+" + letters[i])) << i << letters[i];
}

void TestInputStepsX11::shortcuts()
{
    QFETCH(int, shortcut);
    QFETCH(QString, letter);
    KeysetKeyData r;
    r.shortcut = quint8(shortcut);
    QVERIFY(run({ node(r) }));
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 2));
    QCOMPARE(trace(m_probe->events()), QString("down:ctrl down:%1 up:%1 up:ctrl").arg(letter));
    QVERIFY(m_probe->events(ProbeEvent::KeyDown)[1].modifiers & Qt::ControlModifier);
}

void TestInputStepsX11::textInputThroughClipboard()
{
    // The text goes to a line edit of another program, which fetches the pasted text from us
    // over the X selection, as any target would.
    m_probe->hide();
    // The helper prints "ready" once it can take pastes, then one line for each change to its
    // text.
    QProcess target;
    target.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    target.start(testsupport::helperProgram("paste_target"), QStringList());
    auto stop = qScopeGuard([&] {
        target.kill();
        target.waitForFinished();
    });
    QVERIFY(target.waitForStarted());
    QStringList lines;
    auto readLines = [&] {
        while (target.canReadLine())
            lines << QString::fromUtf8(target.readLine()).chopped(1);
        return lines;
    };
    QTRY_VERIFY_WITH_TIMEOUT(readLines().contains("ready"), 10000);

    const QString previous = QStringLiteral("用户原来的剪贴板 previous text");
    // A text of the user's own is put on the clipboard so that its return after the pastes can be
    // checked.
    MyDefine::setClipboardText(previous);
    const QString text = QStringLiteral("Hello, 世界！中文输入 ok");
    KeysetInputData r;
    r.text = text;
    // Three pastes. The target reports its whole text after each one, hence one, two and three
    // copies.
    r.repeat = 3;
    QVERIFY(run({ node(r) }));
    QTRY_VERIFY_WITH_TIMEOUT(readLines().contains("text:" + text + text + text), 10000);
    // Each paste arrived whole.
    QStringList texts;
    for (const QString &l : lines)
        if (l.startsWith("text:"))
            texts << l.mid(5);
    QCOMPARE(texts, QStringList({ text, text + text, text + text + text }));

    // The user's text is back, for this program and for any other.
    QCOMPARE(MyDefine::clipboardText(), previous);
    QProcess reader;
    reader.start("xclip", { "-o", "-selection", "clipboard" });
    QVERIFY(reader.waitForStarted());
    // xclip asks this process for the selection, and QTRY keeps the event loop running so the
    // request is answered while waiting.
    QTRY_COMPARE(reader.state(), QProcess::NotRunning); // serving the request meanwhile
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()), previous);
}

void TestInputStepsX11::stopDuringTextInput_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<QString>("how");
    // Moments that fall into every part of a paste: reading the user's text, offering ours,
    // waiting for the target's request, giving the user's text back.
    for (int delayMs : { 0, 2, 7, 15, 40, 90, 230, 520 })
        for (const char *how : { "destroy", "stop and wait", "stop and delete" })
            QTest::addRow("%s after %d ms", how, delayMs) << delayMs << QString(how);
}

void TestInputStepsX11::stopDuringTextInput()
{
    QFETCH(int, delayMs);
    QFETCH(QString, how);
    // A paste target in another program: each paste makes it ask this process for the text,
    // which only the GUI thread can answer.
    m_probe->hide();
    // Started once and kept for the following rows, since init spares it only for this test.
    if (!m_pasteCounter) {
        m_pasteCounter = std::make_unique<QProcess>();
        m_pasteCounter->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_pasteCounter->start(testsupport::helperProgram("paste_target"), { "--count" });
        QVERIFY(m_pasteCounter->waitForStarted());
        QByteArray out;
        QVERIFY(QTest::qWaitFor(
            [&] {
                out += m_pasteCounter->readAllStandardOutput();
                return out.contains("ready\n");
            },
            10000));
    }
    // It takes the focus back from the probe window.
    QTest::qWait(60);

    const QString previous = QStringLiteral("用户的文字 %1").arg(delayMs);
    MyDefine::setClipboardText(previous);
    KeysetInputData r;
    // 4003 characters repeated 100000 times, so the run is still pasting whenever it is stopped.
    r.text = QString(4000, QChar(u'长')) + "end";
    r.repeat = 100000;
    StepList steps { node(r) };
    auto runner = std::make_unique<macroThreadWorks>(&steps, QStringLiteral("typing"));
    runner->setFirstStepDelay(1);
    QSignalSpy started(runner.get(), &macroThreadWorks::stepStarted);
    runner->start();
    // Waits until the step has started, so the stop lands inside the paste loop after delayMs.
    QVERIFY(started.wait(30000));
    QTest::qWait(delayMs);

    // The GUI thread stops the run while the run may be waiting for the GUI thread.
    QElapsedTimer t;
    t.start();
    if (how == "destroy") {
        runner.reset();
    } else if (how == "stop and wait") {
        runner->requestStop();
        QVERIFY(runner->wait(30000));
    } else {
        // Ownership is given up to stopAndDelete. The QPointer turns null once the object is
        // destroyed.
        QPointer<macroThreadWorks> gone = runner.release();
        gone->stopAndDelete();
        QTRY_VERIFY_WITH_TIMEOUT(gone.isNull(), 30000);
    }
    // A run and a GUI thread that waited for each other would never end, nor would pastes deaf
    // to the stop; how quickly it ends is bench_stop's measure.
    const qint64 took = t.elapsed();
    qInfo() << how << "after" << delayMs << "ms: ended in" << took << "ms";
    QVERIFY2(took < 3000, qPrintable(QString::number(took)));
    // After the stop no macro thread is current, and no Ctrl is left pressed on the server.
    QCOMPARE(currentMacroThread(), nullptr);
    QVERIFY(!testsupport::serverKeyDown(XK_Control_L));

    // The user's text is back, here and for any other program.
    QTRY_COMPARE(MyDefine::clipboardText(), previous);
    QProcess reader;
    reader.start("xclip", { "-o", "-selection", "clipboard" });
    QVERIFY(reader.waitForStarted());
    QTRY_COMPARE(reader.state(), QProcess::NotRunning);
    QCOMPARE(QString::fromUtf8(reader.readAllStandardOutput()), previous);
}

void TestInputStepsX11::stepsKeepTheContract_data()
{
    QTest::addColumn<MacroDialogNode>("step");
    QTest::addColumn<bool>("ok");
    // Every row carries this 60 ms after-step delay. The contract check expects it for failed
    // steps too.
    const qint32 delayMs = 60;
    MouseMoveData move;
    move.delayValue = delayMs;
    move.target = QPoint(600, 600);
    move.duration = 100;
    move.tickMs = 10;
    MouseRollerData roller;
    roller.steps = 2;
    roller.deltaPerStep = 120;
    roller.duration = 100;
    roller.delayValue = delayMs;
    MouseRollerData noSteps = roller;
    noSteps.steps = 0;
    KeysetInputData typed;
    typed.text = "x";
    // A repeat of 0 still counts as a step that succeeds.
    typed.repeat = 0;
    typed.delayValue = delayMs;
    KeysetKeyData copy;
    copy.delayValue = delayMs;
    KeysetKeyData unknownShortcut = copy;
    // Shortcut 9 lies past the seven entries that shortcutKey maps, as does button 7 or click
    // action 9 below. Each of these rows expects failure.
    unknownShortcut.shortcut = 9;
    QTest::newRow("move") << node(move) << true;
    QTest::newRow("click") << node(clickStep(0, 0, {}, delayMs)) << true;
    QTest::newRow("click, unknown button") << node(clickStep(7, 0, {}, delayMs)) << false;
    QTest::newRow("click, unknown action") << node(clickStep(0, 9, {}, delayMs)) << false;
    QTest::newRow("wheel") << node(roller) << true;
    QTest::newRow("wheel, no steps") << node(noSteps) << true;
    QTest::newRow("key") << node(keyStep(Qt::Key_Escape, 0, {}, delayMs)) << true;
    QTest::newRow("key, unknown action") << node(keyStep(Qt::Key_Escape, 5, {}, delayMs)) << false;
    QTest::newRow("text, no repeat") << node(typed) << true;
    QTest::newRow("shortcut") << node(copy) << true;
    QTest::newRow("shortcut, unknown") << node(unknownShortcut) << false;
}

void TestInputStepsX11::stepsKeepTheContract()
{
    QFETCH(MacroDialogNode, step);
    QFETCH(bool, ok);
    StepSignals signalsOf(step);
    QVERIFY(signalsOf.created());
    signalsOf.start();
    QVERIFY(signalsOf.waitForDelayed());
    QTest::qWait(20);
    QVERIFY(signalsOf.keptContract(ok));
    // Every row carries an after-step delay of 60 ms, failed steps included.
    const qint64 over = signalsOf.received()[1].msecs;
    // The second signal received must come after the 60 ms delay, with 5 ms of slack.
    QVERIFY2(over >= 55, qPrintable(QString::number(over)));
}

QTEST_MAIN(TestInputStepsX11)
#include "test_input_steps_x11.moc"
