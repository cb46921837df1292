// Moves, clicks, drags, playback and a find picture step's click land where they were asked on
// both monitors of a desktop that Xinerama joins from two X screens, where the server keeps a
// synthesized motion on the monitor the pointer is on; a recording made there holds the places
// clicked and plays back there. Runs in a two-head Xephyr (desktop_session --second-head
// 1280x1024 nested): a window over the whole desktop records where each press and release
// arrives.
#include "engine/action_records.h"
#include "engine/recording_player.h"
#include "engine/setup_record.h"
#include "platform/input.h"
#include "platform/mouse_hook.h"
#include "platform/screen.h"
#include "recorder/global_mouse_event.h"
#include "recorder/recording_capture.h"
#include "support/input_session.h"
#include "support/macro_harness.h"
#include "support/macro_steps.h"
#include "support/probe_window.h"
#include "support/recognition_scene.h"
#include "support/recording_files.h"

#include <QLabel>
#include <QSignalSpy>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(MacroDialogNode)

using testsupport::MacroProbe;
using testsupport::ProbeEvent;
using testsupport::ProbeWindow;

namespace {

// The desktop: 1920 x 1080 at the left, 1280 x 1024 right of it.
const QRect kDesktop(0, 0, 3200, 1080);
const QRect kSecondHead(1920, 0, 1280, 1024);

// "press:left@(x,y) release:left@(x,y) ..." of the recorded buttons.
QString buttons(const QList<ProbeEvent> &events)
{
    QStringList parts;
    for (const ProbeEvent &e : events) {
        QString kind;
        switch (e.kind) {
        case ProbeEvent::Press:
        case ProbeEvent::DoubleClick: kind = "press"; break;
        case ProbeEvent::Release: kind = "release"; break;
        default: continue;
        }
        parts << QString("%1:%2@(%3,%4)")
                     .arg(kind, testsupport::buttonName(e.button))
                     .arg(e.globalPos.x())
                     .arg(e.globalPos.y());
    }
    return parts.join(' ');
}

QString press(QPoint at, const QString &button = "left")
{
    return QString("press:%1@(%2,%3)").arg(button).arg(at.x()).arg(at.y());
}

QString release(QPoint at, const QString &button = "left")
{
    return QString("release:%1@(%2,%3)").arg(button).arg(at.x()).arg(at.y());
}

QString click(QPoint at)
{
    return press(at) + ' ' + release(at);
}

} // namespace

class TestTwoHeadsX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void clickSteps_data();
    void clickSteps();
    void dragSteps_data();
    void dragSteps();
    void findPictureClicksWhatItFound_data();
    void findPictureClicksWhatItFound();
    void playback();
    void recordingPlaysWhereItWasMade();

private:
    // Runs the steps on a macro runner thread, waits for the run's end and for `count` button
    // events at the window; what the window received.
    QString runAndWatch(const StepList &steps, int count);
    // The same for playing a recording file.
    QString playAndWatch(const QString &path, int count);

    QTemporaryDir m_dir;
    std::unique_ptr<ProbeWindow> m_window;
    QImage m_pictures[2];
    QRect m_pictureRects[2];
};

void TestTwoHeadsX11::initTestCase()
{
    const QList<QRect> screens = platform::screen().screenGeometries();
    if (screens != QList<QRect> { kDesktop })
        QSKIP("needs a desktop of two monitors: run under desktop_session --second-head 1280x1024 nested");
    QVERIFY(m_dir.isValid());
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.engine.debug=false"));

    // A picture on each monitor, shown in the window, which takes the input that reaches it.
    m_window = std::make_unique<ProbeWindow>(kDesktop);
    m_pictureRects[0] = QRect(700, 300, 100, 100);
    m_pictureRects[1] = QRect(2490, 485, 100, 100);
    for (int i = 0; i < 2; ++i) {
        m_pictures[i] = testsupport::texturedPicture(100, 100, quint32(11 + i));
        auto *label = new QLabel(m_window.get());
        label->setGeometry(m_pictureRects[i]);
        label->setPixmap(QPixmap::fromImage(m_pictures[i]));
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QVERIFY(m_window->showAndWait());
    for (int i = 0; i < 2; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(platform::screen().grab(m_pictureRects[i]) == m_pictures[i], 10000);
}

void TestTwoHeadsX11::init()
{
    // Far from the last click in time, so no case inherits a pending double click.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    m_window->activateWindow();
    m_window->clear();
}

void TestTwoHeadsX11::cleanup()
{
    GlobalMouseEvent::removeHook();
    platform::input().releaseAll();
}

QString TestTwoHeadsX11::runAndWatch(const StepList &steps, int count)
{
    MacroProbe probe(steps, 10);
    probe.start();
    if (!probe.waitForEnd(30000))
        return "(no end)";
    probe.stopAndWait();
    m_window->waitFor(
        [&](const QList<ProbeEvent> &events) { return buttons(events).count(' ') + 1 >= count; }, 10000);
    return buttons(m_window->events());
}

QString TestTwoHeadsX11::playAndWatch(const QString &path, int count)
{
    SetUpRecord settings;
    MouseWork1 player(&settings, QString());
    player.setFile(path);
    QSignalSpy ended(&player, &MouseWork1::threadEnd);
    player.start();
    const bool played = ended.wait(30000);
    stopPlaybackThread(&player);
    if (!player.wait(5000))
        return "(player still running)";
    if (!played)
        return "(no end)";
    m_window->waitFor(
        [&](const QList<ProbeEvent> &events) { return buttons(events).count(' ') + 1 >= count; }, 10000);
    return buttons(m_window->events());
}

void TestTwoHeadsX11::clickSteps_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::newRow("first head") << QPoint(300, 300) << QPoint(600, 500);
    QTest::newRow("over to the second head") << QPoint(300, 300) << QPoint(3100, 600);
    QTest::newRow("along the second head") << QPoint(2000, 40) << QPoint(3190, 1010);
    QTest::newRow("back to the first head") << QPoint(2600, 500) << QPoint(700, 1070);
    QTest::newRow("first head's edges") << QPoint(1919, 0) << QPoint(0, 1079);
}

void TestTwoHeadsX11::clickSteps()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    const QString seen = runAndWatch({ testsupport::clickStep(from), testsupport::clickStep(to) }, 4);
    QCOMPARE(seen, click(from) + ' ' + click(to));
    QCOMPARE(platform::input().cursorPos(), to);
}

void TestTwoHeadsX11::dragSteps_data()
{
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<bool>("relative");
    QTest::newRow("over to the second head") << QPoint(1500, 200) << QPoint(2900, 800) << false;
    QTest::newRow("back to the first head, relative") << QPoint(3000, 100) << QPoint(400, 900) << true;
}

// Press, a move step over 300 ms, release where the move left the pointer.
void TestTwoHeadsX11::dragSteps()
{
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(bool, relative);
    MouseMoveData move;
    move.relative = relative;
    move.target = relative ? to - from : to;
    move.duration = 300;
    MouseClickData letGo;
    letGo.moveFirst = 0;
    letGo.action = 3;
    const QString seen
        = runAndWatch({ testsupport::clickStep(from, 2), makeActionNode(move), makeActionNode(letGo) }, 2);
    QCOMPARE(seen, press(from) + ' ' + release(to));
}

void TestTwoHeadsX11::findPictureClicksWhatItFound_data()
{
    QTest::addColumn<int>("head");
    QTest::newRow("first head") << 0;
    QTest::newRow("second head") << 1;
}

void TestTwoHeadsX11::findPictureClicksWhatItFound()
{
    QFETCH(int, head);
    // Start from the other monitor.
    platform::input().moveTo(m_pictureRects[1 - head].center());
    const QPoint middle = m_pictureRects[head].topLeft() + QPoint(50, 50);
    QCOMPARE(runAndWatch({ testsupport::pictureClickStep(m_pictures[head]) }, 2), click(middle));
}

// A recording that clicks on both monitors and drags from one to the other plays where it was
// recorded.
void TestTwoHeadsX11::playback()
{
    using testsupport::mouseEvent;
    const QPoint a(400, 300), b(2600, 575), c(3150, 1000), d(1000, 900);
    const QList<MouseEventRecord> events {
        mouseEvent(1, 10, a.x(), a.y()),
        mouseEvent(2, 10, a.x(), a.y()),
        mouseEvent(4, 20, a.x(), a.y()),
        mouseEvent(1, 10, b.x(), b.y()),
        mouseEvent(8, 10, b.x(), b.y()),
        mouseEvent(16, 20, b.x(), b.y()),
        mouseEvent(1, 10, c.x(), c.y()),
        mouseEvent(2, 10, c.x(), c.y()),
        mouseEvent(1, 30, d.x(), d.y()),
        mouseEvent(4, 10, d.x(), d.y()),
    };
    const QString path = m_dir.filePath("two heads.tvmr");
    QVERIFY(testsupport::writeRecording(path, events));
    const QString want = click(a) + ' ' + press(b, "right") + ' ' + release(b, "right") + ' ' + press(c) + ' '
        + release(d);
    QCOMPARE(playAndWatch(path, want.count(' ') + 1), want);
}

// Real clicks, a notch and a drag back across on both monitors, recorded through the mouse
// hook: the recording holds the places clicked, and its playback clicks there again.
void TestTwoHeadsX11::recordingPlaysWhereItWasMade()
{
    using platform::MouseButton;
    using namespace testsupport;
    const QPoint a(400, 300), b(2600, 575), c(3100, 600), d(1921, 5), e(3199, 1023), f(500, 800);
    const QList<InputStep> steps { moveTo(a.x(), a.y()), down(), up(), moveTo(b.x(), b.y()), down(), up(),
        moveTo(c.x(), c.y()), down(MouseButton::Right), up(MouseButton::Right), moveTo(d.x(), d.y()),
        notch(120), down(), up(), moveTo(e.x(), e.y()), down(), moveTo(f.x(), f.y()), up() };
    const QString clicked = click(a) + ' ' + click(b) + ' ' + press(c, "right") + ' ' + release(c, "right")
        + ' ' + click(d) + ' ' + press(e) + ' ' + release(f);

    SetUpRecord settings;
    settings.recordClicks = settings.recordMoves = settings.recordWheel = settings.keepIntervals = 1;
    RecordingCapture capture(&settings);
    QObject feeding;
    feedCapture(&capture, &feeding);
    const QString path = m_dir.filePath("made on two heads.tvmr");
    QVERIFY(capture.open(path, false));
    capture.begin(platform::mouseHook().currentTime());
    QVERIFY(GlobalMouseEvent::installHook());
    for (const InputStep &step : steps)
        inject(step);
    QVERIFY(m_window->waitFor(
        [&](const QList<ProbeEvent> &events) { return buttons(events).count(' ') >= clicked.count(' '); },
        20000));
    QCOMPARE(buttons(m_window->events()), clicked);
    QVERIFY(GlobalMouseEvent::removeHook()); // hands on what it saw before it returns
    QVERIFY(capture.close());

    const auto recorded = MyDefine::readRecording(path);
    QVERIFY(recorded);
    QStringList lines;
    for (const MouseEventRecord &r : *recorded) {
        // Moves are where the pointer went on its way, which the server chooses, but on a monitor.
        if (r.code == MoveEvent) {
            QVERIFY2(QRect(0, 0, 1920, 1080).contains(r.pos()) || kSecondHead.contains(r.pos()),
                qPrintable(QString("a move at (%1,%2)").arg(r.x).arg(r.y)));
            continue;
        }
        lines << QString("%1@(%2,%3)")
                     .arg(r.code == WheelEvent ? QString(":%1").arg(r.wheelDelta) : QString::number(r.code))
                     .arg(r.x)
                     .arg(r.y);
    }
    auto at = [](int code, QPoint p) { return QString("%1@(%2,%3)").arg(code).arg(p.x()).arg(p.y()); };
    QCOMPARE(lines,
        QStringList({ at(LeftDownEvent, a), at(LeftUpEvent, a), at(LeftDownEvent, b), at(LeftUpEvent, b),
            at(RightDownEvent, c), at(RightUpEvent, c), QString(":120@(%1,%2)").arg(d.x()).arg(d.y()),
            at(LeftDownEvent, d), at(LeftUpEvent, d), at(LeftDownEvent, e), at(LeftUpEvent, f) }));

    // Played back from the other monitor.
    platform::input().moveTo(kSecondHead.center());
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    m_window->clear();
    QCOMPARE(playAndWatch(path, clicked.count(' ') + 1), clicked);
}

QTEST_MAIN(TestTwoHeadsX11)
#include "test_two_heads_x11.moc"
