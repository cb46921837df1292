// A macro's play-recording step plays on the runner's thread to a real window, reports whether
// it could play, and a stop in the middle of a playback ends the run at once with nothing left
// held down.
#include "engine/recording_player.h"
#include "engine/recording_reader.h"
#include "engine/setup_record.h"
#include "platform/x11_input.h"
#include "support/app_data.h"
#include "support/macro_harness.h"
#include "support/probe_window.h"
#include "support/recording_files.h"
#include "support/x11_query.h"

#include <QFile>
#include <QLoggingCategory>
#include <QStyleHints>
#include <QtTest>

#include <X11/keysym.h>

using namespace testsupport;

namespace {

// A stop that is heeded ends far below this however busy the machine (bench_stop times it);
// one that is missed lets the playback go on for seconds.
constexpr qint64 kStopBoundMs = 3000;

MouseEventRecord ev(int code, int delay, int x, int y)
{
    MouseEventRecord r;
    r.code = code;
    r.delay = delay;
    r.x = x;
    r.y = y;
    return r;
}

// The step stores the path without the extension.
QString writeRecording(const QString &dir, const QString &name, const QList<MouseEventRecord> &events)
{
    const QString path = dir + '/' + name;
    QFile f(path + ".tvmr");
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(f.fileName()));
    for (const MouseEventRecord &e : events)
        f.write(MyDefine::formatRecordLine(e).toUtf8() + '\n');
    return path;
}

MacroDialogNode playStep(const QString &path)
{
    MousePlaybackData d;
    d.path = path;
    return makeActionNode(d);
}

} // namespace

class TestRunnerX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void playbackStep_data();
    void playbackStep();
    void stopDuringPlayback();
    void stopDuringHugeWheelEvents_data();
    void stopDuringHugeWheelEvents();
    void endLeavesOtherActivitiesHoldingsDown();
    void stopUndoesSpareKeyBinding();

private:
    std::unique_ptr<ProbeWindow> m_probe;
    std::unique_ptr<TempAppData> m_appData;
};

void TestRunnerX11::initTestCase()
{
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.engine.debug=false"));
    m_probe = std::make_unique<ProbeWindow>(QRect(0, 0, 1920, 1080));
    QVERIFY(m_probe->showAndWait());
}

void TestRunnerX11::init()
{
    m_appData = std::make_unique<TempAppData>();
    QVERIFY(m_appData->isValid());
    // No double click carried over from the previous case.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 20);
    m_probe->clear();
}

void TestRunnerX11::cleanup()
{
    QCOMPARE(serverButtonMask(), 0u);
    QCOMPARE(currentMacroThread(), nullptr);
    m_appData.reset();
}

void TestRunnerX11::playbackStep_data()
{
    QTest::addColumn<bool>("recordingExists");
    QTest::addColumn<QByteArray>("stateFile"); // empty: none
    QTest::addColumn<QString>("trace");

    QTest::newRow("played") << true << QByteArray() << "1 2 3 4";
    // A state file cut short still plays, with defaults for what it lacks.
    QTest::newRow("short state file") << true << QByteArray(10, '\0') << "1 2 3 4";
    QTest::newRow("missing recording fails") << false << QByteArray() << "1 2 4";
}

void TestRunnerX11::playbackStep()
{
    QFETCH(bool, recordingExists);
    QFETCH(QByteArray, stateFile);
    QFETCH(QString, trace);

    if (!stateFile.isEmpty()) {
        QFile f(MyDefine::stateFilePath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(stateFile);
    }
    const QString dir = m_appData->root();
    const QString path = recordingExists
        ? writeRecording(dir, "click", { ev(1, 0, 300, 310), ev(2, 30, 300, 310), ev(4, 30, 300, 310) })
        : dir + "/missing";
    // Step 2 judges the playback: success goes on at step 3, failure at step 4.
    MacroProbe probe(StepList { playStep(path), ifJumpStep(1, true, 3, true, 4), waitStep(), waitStep() });
    probe.start();
    QVERIFY(probe.waitForEnd());
    QCOMPARE(probe.trace(), trace);
    QCOMPARE(probe.endCodes(), QList<int> { 0 });
    if (recordingExists) {
        QVERIFY(m_probe->waitForCount(ProbeEvent::Release, 1));
        const QList<ProbeEvent> presses = m_probe->events(ProbeEvent::Press);
        QCOMPARE(presses.size(), 1);
        QCOMPARE(presses[0].globalPos, QPoint(300, 310));
        QCOMPARE(presses[0].button, Qt::LeftButton);
    }
    probe.stopAndWait();
}

void TestRunnerX11::stopDuringPlayback()
{
    // A drag of 12 s: the button is down when the stop comes, and a playback that missed the
    // stop would hold the run past the probe's 10 s.
    QList<MouseEventRecord> drag { ev(1, 0, 200, 200), ev(2, 20, 200, 200) };
    for (int i = 1; i <= 300; ++i)
        drag << ev(1, 40, 200 + i, 200 + i / 2);
    drag << ev(4, 20, 500, 350);
    const QString path = writeRecording(m_appData->root(), "drag", drag);

    MacroProbe probe(StepList { playStep(path), waitStep() });
    probe.start();
    QVERIFY(m_probe->waitForCount(ProbeEvent::Press, 1));
    QTest::qWait(100);
    QVERIFY(serverButtonMask() & 1u);
    const qint64 took = probe.stopAndWait();
    qInfo() << "stopped during a playback in" << took << "ms";
    QVERIFY(probe.runner()->isFinished());
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
    QCOMPARE(serverButtonMask(), 0u);
    QCOMPARE(currentMacroThread(), nullptr);
    QVERIFY(probe.endCodes().isEmpty());
    QCOMPARE(probe.trace(), QStringLiteral("1"));

    // A new run starts at once.
    MacroProbe next(StepList { waitStep() });
    next.start();
    QVERIFY(next.waitForEnd());
    QCOMPARE(next.endCodes(), QList<int> { 0 });
    next.stopAndWait();
}

void TestRunnerX11::stopDuringHugeWheelEvents_data()
{
    QTest::addColumn<bool>("inMacro");
    QTest::newRow("playback step of a macro") << true;
    QTest::newRow("playback of its own") << false;
}

void TestRunnerX11::stopDuringHugeWheelEvents()
{
    QFETCH(bool, inMacro);
    // Wheel lines as a damaged or hostile file may hold them, 25 ms apart: the playback lasts
    // 10 s however fast the machine sends them, so the stop below comes in its middle and one
    // that was missed would cost seconds.
    QList<MouseEventRecord> events;
    for (int i = 0; i < 400; ++i)
        events << mouseEvent(WheelEvent, 25, 300, 300, i % 2 ? INT_MIN : INT_MAX);
    const QString path = m_appData->root() + "/wheel";
    QVERIFY(testsupport::writeRecording(path + ".tvmr", events));

    qint64 took = 0;
    if (inMacro) {
        MacroProbe probe(StepList { playStep(path), waitStep() });
        probe.start();
        QVERIFY(m_probe->waitForCount(ProbeEvent::Wheel, 1));
        QTest::qWait(150);
        took = probe.stopAndWait();
        QVERIFY(probe.runner()->isFinished());
        QCOMPARE(probe.trace(), QStringLiteral("1"));
    } else {
        MouseWork1 player(nullptr, path + ".tvmr");
        player.start();
        QVERIFY(m_probe->waitForCount(ProbeEvent::Wheel, 1));
        QTest::qWait(150);
        QElapsedTimer t;
        t.start();
        stopPlaybackThread(&player);
        took = t.elapsed();
        QVERIFY(player.wait(20000));
    }
    qInfo() << "stopped during huge wheel events in" << took << "ms";
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
}

void TestRunnerX11::endLeavesOtherActivitiesHoldingsDown()
{
    // Another activity beside the run (a playback, the auto-clicker) holds the left button.
    const int otherActivity = 0;
    auto &in = platform::input();
    {
        platform::InputOwnerScope other(&otherActivity);
        in.moveTo(QPoint(600, 600));
        QVERIFY(in.press(platform::MouseButton::Left));
    }
    KeysetClideData shift;
    shift.key = Qt::Key_Shift;
    shift.action = 1; // press only
    MouseClickData right;
    right.action = 2; // press only
    right.button = 1;
    MacroProbe probe(StepList { makeActionNode(shift), makeActionNode(right) });
    probe.start();
    QVERIFY(probe.waitForEnd());
    QCOMPARE(serverButtonMask(), 1u | 4u);
    QVERIFY(serverKeyDown(XK_Shift_L));
    probe.stopAndWait();

    // The run lets go of its own shift and right button only.
    QCOMPARE(serverButtonMask(), 1u);
    QVERIFY(!serverKeyDown(XK_Shift_L));
    in.releaseOwned(&otherActivity);
    QCOMPARE(serverButtonMask(), 0u);
}

void TestRunnerX11::stopUndoesSpareKeyBinding()
{
    // F17 has no key in the server's map: the run binds it to a spare keycode.
    m_probe->activateWindow();
    m_probe->setFocus();
    QTRY_VERIFY(m_probe->hasFocus());
    KeysetClideData f17;
    f17.key = Qt::Key_F17;
    MacroProbe probe(StepList { makeActionNode(f17), waitStep(1, 3) });
    probe.start();
    QVERIFY(m_probe->waitForCount(ProbeEvent::KeyUp, 1));
    QCOMPARE(m_probe->events(ProbeEvent::KeyDown).value(0).key, int(Qt::Key_F17));
    QVERIFY(serverMapsKeysym(XK_F17));
    QTest::qWait(platform::X11Input::kBindingSettleMs + 50);
    probe.stopAndWait();
    QVERIFY(!serverMapsKeysym(XK_F17));
}

QTEST_MAIN(TestRunnerX11)
#include "test_runner_x11.moc"
