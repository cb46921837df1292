// A session of real input (XTest) is recorded by the real recorder and replayed by the real
// player, while an XRecord listener of its own writes down what the X server delivers: the
// replay holds every recorded event, in order and at its place, a click stays a click, and the
// moves the player adds between events lie on the way between two consecutive recorded places.
#include "engine/recording_player.h"
#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "platform/input.h"
#include "platform/mouse_hook.h"
#include "recorder/global_mouse_event.h"
#include "recorder/recording_capture.h"
#include "support/button_recorder.h"
#include "support/input_session.h"
#include "support/x11_query.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <cmath>

using platform::MouseButton;
using testsupport::ButtonRecorder;

namespace {

using Step = testsupport::InputStep;
using testsupport::inject;
using testsupport::moveTo;
using testsupport::down;
using testsupport::up;
using testsupport::notch;

// Moves, clicks, a drag, a double click, wheel notches both ways and a right click.
QList<Step> session()
{
    return { moveTo(300, 300), moveTo(420, 320), moveTo(560, 340), down(), up(), moveTo(900, 500), down(),
        moveTo(950, 520), moveTo(1000, 560), moveTo(1100, 600), up(), moveTo(700, 800), down(), up(), down(),
        up(), moveTo(1300, 300), notch(-120), notch(-120), notch(120), down(MouseButton::Right),
        up(MouseButton::Right), moveTo(200, 900), moveTo(1700, 150), down(), up() };
}

// What a recorded line is as the server delivers it: a motion, or a button (X numbering) going
// down or up; a wheel line is its notches, each a press and a release of button 4 or 5.
struct Expected
{
    bool motion = false;
    int button = 0;
    bool press = false;
};

QList<Expected> deliveredAs(const MouseEventRecord &e)
{
    switch (e.code) {
    case MoveEvent: return { { true } };
    case LeftDownEvent: return { { false, 1, true } };
    case LeftUpEvent: return { { false, 1, false } };
    case MiddleDownEvent: return { { false, 2, true } };
    case MiddleUpEvent: return { { false, 2, false } };
    case RightDownEvent: return { { false, 3, true } };
    case RightUpEvent: return { { false, 3, false } };
    case WheelEvent: {
        QList<Expected> out;
        const int button = e.wheelDelta > 0 ? 4 : 5;
        for (int i = 0; i < std::abs(e.wheelDelta) / 120; ++i)
            out << Expected { false, button, true } << Expected { false, button, false };
        return out;
    }
    }
    return {};
}

bool matches(const ButtonRecorder::Event &got, const Expected &want, QPoint place)
{
    return got.root == place && got.motion == want.motion
        && (want.motion || (got.button == want.button && got.press == want.press));
}

double distanceToSegment(QPointF p, QPointF a, QPointF b)
{
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + t * ab);
    return std::hypot(d.x(), d.y());
}

double percentile(QList<double> v, double q)
{
    std::sort(v.begin(), v.end());
    return v.isEmpty() ? 0 : v[std::min<int>(v.size() - 1, int(q * (v.size() - 1) + 0.5))];
}

QString describe(const ButtonRecorder::Event &e)
{
    return e.motion ? QString("motion %1,%2").arg(e.root.x()).arg(e.root.y())
                    : QString("button %1 %2 at %3,%4")
                          .arg(e.button)
                          .arg(e.press ? "down" : "up")
                          .arg(e.root.x())
                          .arg(e.root.y());
}

} // namespace

class TestRecordReplayX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void replayIsTheRecording_data();
    void replayIsTheRecording();

private:
    SetUpRecord m_settings;
    std::unique_ptr<RecordingCapture> m_capture;
};

void TestRecordReplayX11::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.*.debug=false"));
    m_capture = std::make_unique<RecordingCapture>(&m_settings);
    testsupport::feedCapture(m_capture.get(), this);
}

void TestRecordReplayX11::cleanup()
{
    GlobalMouseEvent::removeHook();
    m_capture->close();
    platform::input().releaseAll();
    QCOMPARE(testsupport::serverButtonMask(), 0u);
}

void TestRecordReplayX11::replayIsTheRecording_data()
{
    QTest::addColumn<int>("gapMs");
    // Gaps longer than the player's easing stretch, and gaps inside it.
    QTest::newRow("25 ms apart") << 25;
    QTest::newRow("6 ms apart") << 6;
}

void TestRecordReplayX11::replayIsTheRecording()
{
    QFETCH(int, gapMs);
    m_settings = SetUpRecord();
    m_settings.recordClicks = m_settings.recordWheel = m_settings.recordMoves = m_settings.keepIntervals = 1;
    QTemporaryDir dir;
    const QString path = dir.filePath("session.tvmr");
    const QPoint home(960, 540);

    // Record.
    platform::input().moveTo(home);
    QVERIFY(m_capture->open(path, false));
    m_capture->begin(platform::mouseHook().currentTime());
    QVERIFY(GlobalMouseEvent::installHook());
    QThread::msleep(50);
    for (const Step &s : session()) {
        inject(s);
        QThread::msleep(gapMs);
    }
    QVERIFY(GlobalMouseEvent::removeHook());
    QVERIFY(m_capture->close());
    const std::optional<QList<MouseEventRecord>> read = MyDefine::readRecording(path);
    QVERIFY(read);
    const QList<MouseEventRecord> recorded = *read;
    QCOMPARE(recorded.size(), session().size());

    // Replay, from where the recording began.
    platform::input().moveTo(home);
    QThread::msleep(50);
    ButtonRecorder listener;
    QVERIFY(listener.start(true));
    MouseWork1 player(&m_settings, path);
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    player.start();
    QVERIFY(ended.wait(20000));
    QCOMPARE(ended.at(0).at(0).toBool(), true);
    stopPlaybackThread(&player);
    QVERIFY(player.wait(5000));
    const QList<ButtonRecorder::Event> got = listener.stop();

    // Every recorded event in order at its place; between two of them only moves, each on the
    // way from the earlier recorded place to the later one.
    QList<int> at; // the delivered event each recorded one starts with
    int extraMoves = 0;
    int j = 0;
    for (int i = 0; i < recorded.size(); ++i) {
        const MouseEventRecord &r = recorded[i];
        const QPoint from = i > 0 ? recorded[i - 1].pos() : r.pos();
        const QList<Expected> want = deliveredAs(r);
        QVERIFY2(!want.isEmpty(), qPrintable(QString("code %1").arg(r.code)));
        while (j < got.size() && !matches(got[j], want.first(), r.pos())) {
            QVERIFY2(got[j].motion,
                qPrintable(QString("recorded event %1 (code %2 at %3,%4): %5 before it")
                               .arg(i)
                               .arg(r.code)
                               .arg(r.x)
                               .arg(r.y)
                               .arg(describe(got[j]))));
            const double off = distanceToSegment(got[j].root, from, r.pos());
            QVERIFY2(off <= 1.0,
                qPrintable(QString("before recorded event %1: %2, %3 px off the way from %4,%5 to %6,%7")
                               .arg(i)
                               .arg(describe(got[j]))
                               .arg(off)
                               .arg(from.x())
                               .arg(from.y())
                               .arg(r.x)
                               .arg(r.y)));
            ++extraMoves;
            ++j;
        }
        QVERIFY2(j < got.size(),
            qPrintable(QString("recorded event %1 (code %2 at %3,%4) not replayed").arg(i).arg(r.code).arg(r.x).arg(r.y)));
        at << j;
        // A wheel line's notches follow one another with nothing in between.
        for (int k = 0; k < want.size(); ++k, ++j) {
            QVERIFY(j < got.size());
            QVERIFY2(matches(got[j], want[k], r.pos()), qPrintable(describe(got[j])));
        }
    }
    QVERIFY2(j == got.size(), qPrintable(j < got.size() ? "after the last event: " + describe(got[j]) : QString()));

    // A press and a release recorded at one place, with nothing recorded elsewhere between
    // them, have no motion between them in the replay.
    int clicks = 0;
    for (int i = 0; i < recorded.size(); ++i) {
        const QList<Expected> w = deliveredAs(recorded[i]);
        if (w.size() != 1 || w.first().motion || !w.first().press)
            continue;
        int k = i + 1;
        while (k < recorded.size() && recorded[k].pos() == recorded[i].pos()
            && !(deliveredAs(recorded[k]).size() == 1 && deliveredAs(recorded[k]).first().button == w.first().button))
            ++k;
        if (k == recorded.size() || recorded[k].pos() != recorded[i].pos())
            continue; // a drag
        ++clicks;
        for (int g = at[i]; g < at[k]; ++g)
            QVERIFY2(!got[g].motion,
                qPrintable(QString("click at %1,%2: %3 while the button is down")
                               .arg(recorded[i].x)
                               .arg(recorded[i].y)
                               .arg(describe(got[g]))));
    }
    QCOMPARE(clicks, 5); // two left clicks, the double click's two, the right click

    // The replay's timing against the recording's, on the server's clock.
    QList<double> errors;
    qint64 recordedAt = 0;
    qint64 firstRecorded = 0;
    for (int i = 0; i < recorded.size(); ++i) {
        recordedAt += std::max(0, recorded[i].delay);
        if (i == 0)
            firstRecorded = recordedAt;
        const qint64 replayed = qint64(got[at[i]].serverMs) - qint64(got[at[0]].serverMs);
        errors << std::abs(double(replayed - (recordedAt - firstRecorded)));
    }
    const double recordedSpan = double(recordedAt - firstRecorded);
    const double replayedSpan = double(qint64(got[at.last()].serverMs) - qint64(got[at[0]].serverMs));
    qInfo("replay: %d events, %d extra moves, drift %.3f %% (%.0f ms of %.0f ms), offset error median %.0f ms, "
          "p99 %.0f ms",
        int(recorded.size()), extraMoves, recordedSpan > 0 ? 100.0 * (replayedSpan - recordedSpan) / recordedSpan : 0.0,
        replayedSpan, recordedSpan, percentile(errors, 0.5), percentile(errors, 0.99));
}

QTEST_MAIN(TestRecordReplayX11)
#include "test_record_replay_x11.moc"
