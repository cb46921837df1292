// Mouse input synthesized through XTest anywhere on the desktop is recorded, through the X
// server's RECORD extension, as exactly the lines of the recording format, with the delays the
// server's own clock measured between the events, even while the GUI thread is busy.
#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "platform/input.h"
#include "platform/mouse_hook.h"
#include "recorder/global_mouse_event.h"
#include "recorder/recording_capture.h"
#include "support/input_session.h"
#include "support/probe_window.h"
#include "support/randr_monitors.h"
#include "support/x11_query.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using platform::MouseButton;
using testsupport::ProbeEvent;
using testsupport::ProbeWindow;

namespace {

using Step = testsupport::InputStep;
using testsupport::inject;
using testsupport::moveTo;
using testsupport::down;
using testsupport::up;
using testsupport::notch;
using testsupport::sideways;

// Moves, the three buttons, the wheel both ways, and the side buttons and the horizontal wheel
// that the recorder must leave out.
QList<Step> session()
{
    return { moveTo(100, 200), down(MouseButton::Left), up(MouseButton::Left), moveTo(1919, 1079),
        down(MouseButton::Right), up(MouseButton::Right), moveTo(0, 0), down(MouseButton::Middle),
        up(MouseButton::Middle), moveTo(640, 480), notch(-120), notch(120), down(MouseButton::X1),
        up(MouseButton::X1), down(MouseButton::X2), up(MouseButton::X2), sideways(120), moveTo(5, 10) };
}

// The line code of a step, 0 for a wheel line, -1 for what is not recorded.
int codeOf(const Step &s)
{
    switch (s.kind) {
    case Step::Move: return MoveEvent;
    case Step::Wheel: return WheelEvent;
    case Step::HWheel: return -1;
    case Step::Press:
    case Step::Release: {
        const bool d = s.kind == Step::Press;
        switch (s.button) {
        case MouseButton::Left: return d ? LeftDownEvent : LeftUpEvent;
        case MouseButton::Right: return d ? RightDownEvent : RightUpEvent;
        case MouseButton::Middle: return d ? MiddleDownEvent : MiddleUpEvent;
        default: return -1;
        }
    }
    }
    return -1;
}

// What the probe saw of the recorded kinds, with the server's timestamps.
QList<ProbeEvent> recordedKinds(const QList<ProbeEvent> &events)
{
    QList<ProbeEvent> out;
    for (const ProbeEvent &e : events) {
        if (e.kind == ProbeEvent::DoubleClick || e.kind == ProbeEvent::KeyDown || e.kind == ProbeEvent::KeyUp)
            continue;
        if ((e.kind == ProbeEvent::Press || e.kind == ProbeEvent::Release)
            && !(e.button & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)))
            continue;
        if (e.kind == ProbeEvent::Wheel && e.angleDelta.y() == 0)
            continue;
        out << e;
    }
    return out;
}

QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return { "<missing>" };
    return QString::fromLatin1(f.readAll()).split('\n', Qt::SkipEmptyParts);
}

} // namespace

class TestRecordingCaptureX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void recordsWhatHappened_data();
    void recordsWhatHappened();
    void doubleClickIsTwoClicks();
    void oneScreenOfSeveralMonitors();
    void nothingAfterRemoval();

private:
    // Records the steps (the GUI thread sleeping gapMs between them, so the hook's events
    // pile up unread) into path; returns the probe's view of the recorded kinds.
    QList<ProbeEvent> record(const QString &path, const QList<Step> &steps, int gapMs);

    std::unique_ptr<ProbeWindow> m_probe;
    SetUpRecord m_settings;
    std::unique_ptr<RecordingCapture> m_capture;
};

void TestRecordingCaptureX11::initTestCase()
{
    m_probe = std::make_unique<ProbeWindow>();
    m_probe->setRecordMoves(true);
    QVERIFY(m_probe->showAndWait());
    m_capture = std::make_unique<RecordingCapture>(&m_settings);
    testsupport::feedCapture(m_capture.get(), this);
}

void TestRecordingCaptureX11::cleanup()
{
    GlobalMouseEvent::removeHook();
    m_capture->close();
    platform::input().releaseAll();
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

QList<ProbeEvent> TestRecordingCaptureX11::record(const QString &path, const QList<Step> &steps, int gapMs)
{
    // Start from a known place, outside what is recorded.
    platform::input().moveTo({ 960, 540 });
    m_probe->waitFor(
        [](const QList<ProbeEvent> &ev) { return !ev.isEmpty() && ev.last().globalPos == QPoint(960, 540); });
    QTest::qWait(50);
    m_probe->clear();

    if (!m_capture->open(path, false))
        return {};
    m_capture->begin(platform::mouseHook().currentTime());
    if (!GlobalMouseEvent::installHook() || !GlobalMouseEvent::installHook())
        return {};
    for (const Step &s : steps) {
        inject(s);
        QThread::msleep(gapMs);
    }
    const QPoint last = steps.last().pos;
    m_probe->waitFor([&](const QList<ProbeEvent> &ev) {
        return !ev.isEmpty() && ev.last().kind == ProbeEvent::Move && ev.last().globalPos == last;
    });
    GlobalMouseEvent::removeHook();
    m_capture->close();
    return recordedKinds(m_probe->events());
}

void TestRecordingCaptureX11::recordsWhatHappened_data()
{
    QTest::addColumn<bool>("clicks");
    QTest::addColumn<bool>("wheel");
    QTest::addColumn<bool>("moves");
    QTest::addColumn<bool>("keepIntervals");
    QTest::newRow("everything") << true << true << true << true;
    QTest::newRow("no moves") << true << true << false << true;
    QTest::newRow("moves only") << false << false << true << true;
    QTest::newRow("clicks only") << true << false << false << true;
    QTest::newRow("wheel only") << false << true << false << true;
    QTest::newRow("fixed interval") << true << true << true << false;
}

void TestRecordingCaptureX11::recordsWhatHappened()
{
    QFETCH(bool, clicks);
    QFETCH(bool, wheel);
    QFETCH(bool, moves);
    QFETCH(bool, keepIntervals);
    m_settings = SetUpRecord();
    m_settings.recordClicks = clicks;
    m_settings.recordWheel = wheel;
    m_settings.recordMoves = moves;
    m_settings.keepIntervals = keepIntervals;
    m_settings.fixedDelayMs = 7;

    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    const QList<Step> steps = session();
    // The probe's presses and releases carry the server's time of each. Its moves and wheel
    // notches do not serve: Qt folds moves it has not read yet into later events, and stamps a
    // notch by a release that the server may handle some ms after the press.
    QList<ProbeEvent> stamped;
    for (const ProbeEvent &e : record(path, steps, 12))
        if (e.kind == ProbeEvent::Press || e.kind == ProbeEvent::Release)
            stamped << e;

    // Expected: the steps the filters keep, as "code:position", and the server time of those
    // the probe stamped.
    QStringList expected;
    QList<qint64> stampOf; // -1 for a move or a notch
    QPoint cursor;
    int nextStamp = 0;
    for (const Step &s : steps) {
        const int code = codeOf(s);
        if (s.kind == Step::Move)
            cursor = s.pos;
        if (code < 0)
            continue;
        qint64 stamp = -1;
        if (s.kind == Step::Press || s.kind == Step::Release) {
            QVERIFY(nextStamp < stamped.size());
            QCOMPARE(stamped[nextStamp].globalPos, cursor);
            stamp = qint64(stamped[nextStamp++].serverMsecs);
        }
        const bool kept = code == WheelEvent ? wheel : code == MoveEvent ? moves : clicks;
        if (!kept)
            continue;
        const QString pos = QString::number(MyDefine::packPoint(cursor));
        expected << (code == WheelEvent ? QString(":%1:%2").arg(s.delta).arg(pos)
                                        : QString("%1:%2").arg(code).arg(pos));
        stampOf << stamp;
    }
    QCOMPARE(nextStamp, stamped.size());
    // The side buttons still reached the probe: the hook takes nothing away.
    QVERIFY(m_probe->waitFor([](const QList<ProbeEvent> &ev) {
        return std::any_of(
            ev.begin(), ev.end(), [](const ProbeEvent &e) { return e.button == Qt::BackButton; });
    }));

    const QStringList got = linesOf(path);
    QStringList gotHeads;
    QList<int> delays;
    for (const QString &l : got) {
        gotHeads << l.section(':', 0, -2);
        delays << l.section(':', -1).toInt();
    }
    QCOMPARE(gotHeads, expected);
    if (got.isEmpty())
        return;
    // The first delay counts from the start of the recording: at most the time it took to
    // reach that step.
    QVERIFY2(delays.first() >= 0 && delays.first() < 12 * steps.size() + 1000, qPrintable(got.first()));

    // Every other delay is what the server's clock says passed since the line before it.
    int lastStamped = -1;
    for (int i = 0; i < delays.size(); ++i) {
        if (!keepIntervals && !expected[i].startsWith(':'))
            QCOMPARE(delays[i], 7);
        if (stampOf[i] < 0)
            continue;
        if (keepIntervals && lastStamped >= 0) {
            // Moves and notches in between share the span with this line.
            int sum = 0;
            for (int j = lastStamped + 1; j <= i; ++j)
                sum += delays[j];
            QCOMPARE(qint64(sum), stampOf[i] - stampOf[lastStamped]);
        }
        lastStamped = i;
    }
}

void TestRecordingCaptureX11::doubleClickIsTwoClicks()
{
    m_settings = SetUpRecord();
    m_settings.recordClicks = m_settings.keepIntervals = 1;
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    record(path,
        { moveTo(300, 300), down(MouseButton::Left), up(MouseButton::Left), down(MouseButton::Left),
            up(MouseButton::Left), moveTo(301, 300) },
        5);
    QStringList codes;
    for (const QString &l : linesOf(path))
        codes << l.section(':', 0, 1);
    const QString at = QString::number(MyDefine::packPoint({ 300, 300 }));
    QCOMPARE(codes, QStringList({ "2:" + at, "4:" + at, "2:" + at, "4:" + at }));
}

// One X screen that RandR splits into monitors, whose Xinerama answers list them: the positions
// are the desktop's as they come, on every monitor. Three monitors of equal width: a click on
// the last, moved back by the offset of the middle one, would land on the middle one.
void TestRecordingCaptureX11::oneScreenOfSeveralMonitors()
{
    testsupport::RandrMonitors monitors(
        { { 0, 0, 640, 1080 }, { 640, 0, 640, 1080 }, { 1280, 0, 640, 1080 } });
    QVERIFY(monitors.isSet());
    m_settings = SetUpRecord();
    m_settings.recordClicks = m_settings.keepIntervals = 1;
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    const QList<QPoint> points { { 700, 300 }, { 1400, 500 }, { 1500, 900 }, { 100, 100 } };
    QList<Step> steps;
    QStringList expected;
    for (const QPoint &p : points) {
        steps << moveTo(p.x(), p.y()) << down(MouseButton::Left) << up(MouseButton::Left);
        const QString at = QString::number(MyDefine::packPoint(p));
        expected << "2:" + at << "4:" + at;
    }
    steps << moveTo(5, 10);
    record(path, steps, 5);
    QStringList codes;
    for (const QString &l : linesOf(path))
        codes << l.section(':', 0, 1);
    QCOMPARE(codes, expected);
}

void TestRecordingCaptureX11::nothingAfterRemoval()
{
    m_settings = SetUpRecord();
    m_settings.recordMoves = m_settings.keepIntervals = 1;
    QTemporaryDir dir;
    const QString path = dir.filePath("r.tvmr");
    QVERIFY(m_capture->open(path, false));
    m_capture->begin(platform::mouseHook().currentTime());
    QVERIFY(GlobalMouseEvent::installHook());
    platform::input().moveTo({ 10, 10 });
    QVERIFY(GlobalMouseEvent::removeHook()); // hands on the move before it returns
    QVERIFY(GlobalMouseEvent::removeHook());
    platform::input().moveTo({ 20, 20 });
    QTest::qWait(100);
    QVERIFY(m_capture->close());
    const QStringList lines = linesOf(path);
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines.first().startsWith("1:" + QString::number(MyDefine::packPoint({ 10, 10 })) + ':'));
}

QTEST_MAIN(TestRecordingCaptureX11)
#include "test_recording_capture_x11.moc"
