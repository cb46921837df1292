// The scheduler on a clock the test moves: when tasks run (once, every day, across midnight,
// a suspend, a clock set back or forward, weeks ahead), one after the other under the busy lock
// 12, preempting the activity that holds the lock; the task table, ids, edits and removals; the
// task list it leaves for the state file. Playback is the real player on the recording input
// backend.
#include "app/scheduler.h"
#include "app/state_file.h"
#include "app/task_schedule.h"
#include "engine/fake_clock.h"
#include "platform/fake_input.h"
#include "support/app_data.h"
#include "support/recording_files.h"
#include "widgets/gui_setup.h"
#include "widgets/status_ball.h"

#include <QtTest>

#include <ctime>
#include <memory>

using platform::FakeInput;
using testsupport::mouseEvent;

namespace {

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;
// The tests' rounds: the fake clock moves in jumps that the timers notice within a round.
constexpr int kRoundMs = 10;

// Where every test's clock starts; local time of the zone main() sets.
QDateTime startTime()
{
    return QDateTime(QDate(2026, 3, 10), QTime(7, 59, 0), Qt::LocalTime);
}

// Recording i clicks at (100 + 100 i, 100 + 100 i), holding the button holdMs.
QPoint clickPoint(int recording)
{
    return QPoint(100 + 100 * recording, 100 + 100 * recording);
}

// A task of recording `recording` whose start is offsetMs from startTime().
struct PlannedTask
{
    int recording;
    qint64 offsetMs;
    int mode;
};

struct ClockStep
{
    qint64 advanceMs;
    int plays; // runs played in all, once the step has settled
};

} // namespace

Q_DECLARE_METATYPE(QList<PlannedTask>)
Q_DECLARE_METATYPE(QList<ClockStep>)

class TestScheduler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void nextDailyRun_data();
    void nextDailyRun();
    void runsOnTheClock_data();
    void runsOnTheClock();
    void runsOneAfterTheOther_data();
    void runsOneAfterTheOther();
    void ballCountsDownTheRecording();
    void playbackKeyEndsTheRun();
    void forceStoppedLockIsNotTakenBack();
    void newTaskIds_data();
    void newTaskIds();
    void dialogMakesTheTask();
    void editReplacesTheRowInPlace();
    void removalAsksAndTheTaskNeverRuns();
    void queuedTaskRemovedNeverRuns();
    void runningTaskRemovedLeavesItsIdsNewTaskAlone();
    void missingRecordingEndsTheRun();
    void taskListIsLeftByteForByte();

private:
    RecordingFileEntry task(const PlannedTask &plan, int id) const;
    RegularTime &makeScheduler(const QList<PlannedTask> &planned);
    // Presses of recording i so far, and the order of all presses by recording.
    int presses(int recording) const;
    QList<int> pressOrder() const;
    int busy() const { return m_main->property("data").toInt(); }
    bool idle() const
    {
        return m_scheduler->runningId() == RegularTime::kNoTask && busy() != OperationScheduled;
    }
    void advance(qint64 ms) { m_clock->advance(ms); }
    // Lets several rounds pass, so that any timer that would fire has fired.
    void settle() { QTest::qWait(8 * kRoundMs); }
    int rowOf(int taskIndex) const
    {
        return m_scheduler->rowOfId(int(std::int8_t(m_tasks.at(taskIndex).id)));
    }

    std::unique_ptr<testsupport::TempAppData> m_appData;
    std::unique_ptr<QTemporaryDir> m_dir;
    engine::FakeClock *m_clock = nullptr;
    FakeInput *m_input = nullptr;
    SetUpRecord m_settings;
    UserState m_user;
    WindowList m_windows;
    std::unique_ptr<sphere> m_ball;
    std::unique_ptr<QWidget> m_main;
    QList<RecordingFileEntry> m_tasks;
    std::unique_ptr<RegularTime> m_scheduler;
    QList<int> m_stopRequests;
    int m_holdMs = 20;
};

void TestScheduler::init()
{
    schedule::setRoundMs(kRoundMs);
    auto clock = std::make_unique<engine::FakeClock>(startTime());
    m_clock = clock.get();
    engine::setClock(std::move(clock));
    auto input = std::make_unique<FakeInput>();
    m_input = input.get();
    platform::setInput(std::move(input));
    m_appData = std::make_unique<testsupport::TempAppData>();
    m_dir = std::make_unique<QTemporaryDir>();
    m_settings = statefile::withFirstStartDefaults(SetUpRecord(), m_dir->path());
    m_settings.showFloatingBall = 0;
    m_user = UserState();
    m_ball = std::make_unique<sphere>();
    m_main = std::make_unique<QWidget>();
    m_main->setProperty("data", OperationIdle);
    m_windows = { m_ball.get(), m_main.get() };
    m_tasks.clear();
    m_stopRequests.clear();
    m_holdMs = 20;
}

void TestScheduler::cleanup()
{
    m_scheduler.reset();
    m_main.reset();
    m_ball.reset();
    platform::setInput(nullptr);
    engine::setClock(nullptr);
    schedule::setRoundMs(0);
    m_dir.reset();
    m_appData.reset();
}

RecordingFileEntry TestScheduler::task(const PlannedTask &plan, int id) const
{
    const QString base = m_dir->path() + QStringLiteral("/录制%1").arg(plan.recording);
    const QPoint p = clickPoint(plan.recording);
    if (!QFileInfo::exists(base + ".tvmr"))
        testsupport::writeRecording(base + ".tvmr",
            { mouseEvent(MoveEvent, 0, p.x(), p.y()), mouseEvent(LeftDownEvent, 1, p.x(), p.y()),
                mouseEvent(LeftUpEvent, m_holdMs, p.x(), p.y()) });
    RecordingFileEntry e;
    e.id = std::uint8_t(id);
    MyDefine::setFieldText(e.name, sizeof e.name, QFileInfo(base).fileName());
    MyDefine::setFieldText(e.path, sizeof e.path, base);
    e.triggerSecs = schedule::triggerSecsOf(startTime().addMSecs(plan.offsetMs));
    e.repeatMode = plan.mode;
    return e;
}

RegularTime &TestScheduler::makeScheduler(const QList<PlannedTask> &planned)
{
    for (int i = 0; i < planned.size(); ++i)
        m_tasks << task(planned[i], i);
    m_scheduler = std::make_unique<RegularTime>(&m_user, &m_settings, &m_windows, &m_tasks);
    // What the main window's handler does: the activity stops and frees the lock.
    connect(m_scheduler.get(), &RegularTime::stopWork, this, [this](int n) {
        m_stopRequests << n;
        m_main->setProperty("data", OperationIdle);
    });
    return *m_scheduler;
}

int TestScheduler::presses(int recording) const
{
    return pressOrder().count(recording);
}

QList<int> TestScheduler::pressOrder() const
{
    QList<int> order;
    for (const FakeInput::Action &a : m_input->actions())
        if (a.kind == FakeInput::Action::Press)
            order << (a.pos.x() - 100) / 100;
    return order;
}

void TestScheduler::nextDailyRun_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QDateTime>("after");
    QTest::addColumn<QDateTime>("expected");
    const QDateTime eight(QDate(2026, 3, 10), QTime(8, 0), Qt::LocalTime);
    QTest::newRow("start ahead") << eight << eight.addSecs(-1) << eight;
    QTest::newRow("at the start: the next day") << eight << eight << eight.addDays(1);
    QTest::newRow("later that day") << eight << eight.addSecs(3600) << eight.addDays(1);
    QTest::newRow("earlier in the day, weeks on")
        << eight << eight.addDays(40).addSecs(-60) << eight.addDays(40);
    QTest::newRow("later in the day, weeks on")
        << eight << eight.addDays(40).addSecs(60) << eight.addDays(41);
    const QDateTime lateNight(QDate(2026, 3, 10), QTime(23, 59, 30), Qt::LocalTime);
    QTest::newRow("across midnight") << lateNight << lateNight.addSecs(60) << lateNight.addDays(1);
    // Every day at its time, also when the day is 23 or 25 hours long.
    const QDateTime beforeSpring(QDate(2026, 3, 28), QTime(8, 0), Qt::LocalTime);
    QTest::newRow("clocks go forward overnight")
        << beforeSpring << beforeSpring << beforeSpring.addSecs(23 * 3600);
    const QDateTime beforeAutumn(QDate(2026, 10, 24), QTime(8, 0), Qt::LocalTime);
    QTest::newRow("clocks go back overnight")
        << beforeAutumn << beforeAutumn.addSecs(3600) << beforeAutumn.addSecs(25 * 3600);
}

void TestScheduler::nextDailyRun()
{
    QFETCH(QDateTime, start);
    QFETCH(QDateTime, after);
    QFETCH(QDateTime, expected);
    QCOMPARE(schedule::nextDailyRun(start, after), expected);
}

// One task and a series of clock moves; after each move the runs played so far.
void TestScheduler::runsOnTheClock_data()
{
    QTest::addColumn<qint64>("offsetMs");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QList<ClockStep>>("steps");
    QTest::addColumn<QString>("finalStatus");
    const int once = schedule::RepeatOnce, daily = schedule::RepeatDaily;
    QTest::newRow("once, a minute ahead")
        << kMinute << once << QList<ClockStep> { { kMinute - 1, 0 }, { 1, 1 }, { kDay, 1 } } << "已执行";
    QTest::newRow("once, in the past: never")
        << -kSecond << once << QList<ClockStep> { { kMinute, 0 }, { 3 * kDay, 0 } } << "无效";
    QTest::newRow("once, 30 days ahead, beyond the longest timer")
        << 30 * kDay << once
        << QList<ClockStep> { { 25 * kDay, 0 }, { 5 * kDay - 1, 0 }, { 1, 1 }, { kDay, 1 } } << "已执行";
    // Each run at 08:00, and not a fifth of a day after the last.
    QTest::newRow("daily, three days in a row")
        << kMinute << daily
        << QList<ClockStep> { { kMinute - 1, 0 }, { 1, 1 }, { kDay / 5, 1 }, { kDay / 2, 1 },
               { kDay - kDay / 5 - kDay / 2 - 1, 1 }, { 1, 2 }, { 12 * kHour, 2 }, { 12 * kHour - 1, 2 },
               { 1, 3 }, { kDay - 1, 3 } }
        << "等待";
    QTest::newRow("daily, started before the scheduler: the next day at its time")
        << -kHour << daily << QList<ClockStep> { { kDay - kHour - 1, 0 }, { 1, 1 }, { kDay, 2 } } << "等待";
    QTest::newRow("daily, across midnight")
        << 16 * kHour + kMinute + 30 * kSecond << daily // 00:00:30 of the next day
        << QList<ClockStep> { { 16 * kHour, 0 }, { kMinute + 30 * kSecond - 1, 0 }, { 1, 1 }, { kDay - 1, 1 },
               { 1, 2 } }
        << "等待";
    QTest::newRow("once, a suspend over its start: once, late")
        << kHour << once << QList<ClockStep> { { 3 * kHour, 1 }, { kDay, 1 } } << "已执行";
    QTest::newRow("daily, asleep for three days: one run, then on time")
        << kMinute << daily
        << QList<ClockStep> { { 3 * kDay + kHour, 1 }, { kDay - kHour + kMinute - 1, 1 }, { 1, 2 } }
        << "等待";
    QTest::newRow("daily, the clock set back an hour after a run: not twice")
        << kMinute << daily
        << QList<ClockStep> { { kMinute, 1 }, { -kHour, 1 }, { kHour, 1 }, { kMinute, 1 },
               { kDay - kMinute - 1, 1 }, { 1, 2 } }
        << "等待";
    // The clock ran three days ahead (one run came, late) and is put right: the next day's run
    // comes at its time, and the ones after it.
    QTest::newRow("daily, ahead three days, then corrected: the next day's run happens")
        << kMinute << daily
        << QList<ClockStep> { { kMinute, 1 }, { 3 * kDay, 2 }, { -3 * kDay, 2 }, { kDay - 1, 2 }, { 1, 3 },
               { kDay - 1, 3 }, { 1, 4 } }
        << "等待";
    QTest::newRow("daily, ahead half a day without a run, then corrected")
        << 2 * kHour << daily
        << QList<ClockStep> { { 2 * kHour, 1 }, { kDay / 2, 1 }, { -kDay / 2, 1 }, { kDay - 1, 1 }, { 1, 2 } }
        << "等待";
    QTest::newRow("once, the clock set back before its start: still once")
        << kHour << once << QList<ClockStep> { { -kDay, 0 }, { kDay + kHour - 1, 0 }, { 1, 1 }, { kDay, 1 } }
        << "已执行";
}

void TestScheduler::runsOnTheClock()
{
    QFETCH(qint64, offsetMs);
    QFETCH(int, mode);
    QFETCH(QList<ClockStep>, steps);
    QFETCH(QString, finalStatus);
    RegularTime &scheduler = makeScheduler({ { 0, offsetMs, mode } });
    QCOMPARE(scheduler.statusOf(0), offsetMs > 0 || mode == schedule::RepeatDaily ? "等待" : "无效");
    for (int i = 0; i < steps.size(); ++i) {
        advance(steps[i].advanceMs);
        settle();
        QTRY_COMPARE_WITH_TIMEOUT(presses(0), steps[i].plays, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
        QVERIFY2(scheduler.statusOf(0) != "执行中", qPrintable(QString::number(i)));
    }
    QCOMPARE(scheduler.statusOf(0), finalStatus);
    QCOMPARE(busy(), int(OperationIdle));
    QCOMPARE(m_tasks.size(), 1);
}

// Several tasks due together, with the busy lock as another activity left it.
void TestScheduler::runsOneAfterTheOther_data()
{
    QTest::addColumn<QList<PlannedTask>>("planned");
    QTest::addColumn<int>("busyBefore");
    QTest::addColumn<QList<int>>("order");
    QTest::addColumn<QList<int>>("stopRequests");
    const int once = schedule::RepeatOnce;
    QTest::newRow("one task") << QList<PlannedTask> { { 0, kMinute, once } } << 0 << QList<int> { 0 }
                              << QList<int> {};
    QTest::newRow("two at the same moment")
        << QList<PlannedTask> { { 0, kMinute, once }, { 1, kMinute, once } } << 0 << QList<int> { 0, 1 }
        << QList<int> {};
    QTest::newRow("three, one of them past")
        << QList<PlannedTask> { { 2, kMinute, once }, { 0, -kMinute, once }, { 1, kMinute, once } } << 0
        << QList<int> { 2, 1 } << QList<int> {};
    QTest::newRow("the auto-clicker is asked to stop")
        << QList<PlannedTask> { { 0, kMinute, once }, { 1, kMinute, once } } << int(OperationClicking)
        << QList<int> { 0, 1 } << QList<int> { 9 };
    QTest::newRow("a recording is asked to stop")
        << QList<PlannedTask> { { 0, kMinute, once } } << int(OperationRecording) << QList<int> { 0 }
        << QList<int> { 10 };
    QTest::newRow("a playback is asked to stop")
        << QList<PlannedTask> { { 0, kMinute, once } } << int(OperationPlaying) << QList<int> { 0 }
        << QList<int> { 11 };
}

void TestScheduler::runsOneAfterTheOther()
{
    QFETCH(QList<PlannedTask>, planned);
    QFETCH(int, busyBefore);
    QFETCH(QList<int>, order);
    QFETCH(QList<int>, stopRequests);
    m_holdMs = 300;
    RegularTime &scheduler = makeScheduler(planned);
    m_main->setProperty("data", busyBefore);
    advance(kMinute);

    // The first due task plays under the lock 12; the others wait behind it.
    QTRY_COMPARE_WITH_TIMEOUT(presses(order.first()), 1, 20000);
    QCOMPARE(busy(), int(OperationScheduled));
    QCOMPARE(m_stopRequests, stopRequests);
    for (int i = 0; i < planned.size(); ++i) {
        const int row = rowOf(i);
        const QString expected = planned[i].offsetMs <= 0 ? "无效"
            : planned[i].recording == order.first()       ? "执行中"
                                                          : "等待执行";
        QCOMPARE(scheduler.statusOf(row), expected);
    }
    QTRY_COMPARE_WITH_TIMEOUT(pressOrder().size(), order.size(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
    QCOMPARE(pressOrder(), order);
    QCOMPARE(m_stopRequests, stopRequests);
    QCOMPARE(busy(), int(OperationIdle));
    // Each playback let go of its button before the next one pressed.
    const QList<FakeInput::Action> actions = m_input->actions();
    int held = 0;
    for (const FakeInput::Action &a : actions) {
        held += a.kind == FakeInput::Action::Press ? 1 : a.kind == FakeInput::Action::Release ? -1 : 0;
        QVERIFY(held <= 1);
    }
    for (int i = 0; i < planned.size(); ++i)
        QCOMPARE(scheduler.statusOf(rowOf(i)), planned[i].offsetMs <= 0 ? "无效" : "已执行");
}

void TestScheduler::ballCountsDownTheRecording()
{
    m_settings.showFloatingBall = 1;
    m_holdMs = 2600; // 2.6 s: the countdown starts at 2
    makeScheduler({ { 0, kMinute, schedule::RepeatOnce } });
    advance(kMinute);
    QTRY_COMPARE_WITH_TIMEOUT(presses(0), 1, 20000);
    QCOMPARE(m_ball->statusText, QStringLiteral("运行中(F11)"));
    QCOMPARE(m_ball->mode, int(sphere::CountDown));
    QCOMPARE(m_ball->counter, 2);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
    QCOMPARE(m_ball->statusText, QStringLiteral("Tavrin鼠标"));
    QCOMPARE(m_ball->mode, int(sphere::Idle));
}

// The playback key during a scheduled run ends it as if it had finished; the queued task
// follows once the player's thread is over.
void TestScheduler::playbackKeyEndsTheRun()
{
    m_holdMs = 2000;
    RegularTime &scheduler
        = makeScheduler({ { 0, kMinute, schedule::RepeatOnce }, { 1, kMinute, schedule::RepeatDaily } });
    advance(kMinute);
    QTRY_COMPARE_WITH_TIMEOUT(presses(0), 1, 20000);
    QCOMPARE(scheduler.statusOf(1), "等待执行");
    scheduler.finishRun();
    QCOMPARE(scheduler.statusOf(0), "已执行");
    QVERIFY(!m_input->isHeld(platform::MouseButton::Left)); // let go at once, not at the recording's end
    QTRY_COMPARE_WITH_TIMEOUT(presses(1), 1, 20000);
    QCOMPARE(scheduler.statusOf(1), "执行中");
    QCOMPARE(busy(), int(OperationScheduled));
    scheduler.finishRun();
    QCOMPARE(scheduler.statusOf(1), "等待");
    QCOMPARE(busy(), int(OperationIdle));
    // A stray second press of the key changes nothing.
    scheduler.finishRun();
    QCOMPARE(busy(), int(OperationIdle));
    settle();
    QCOMPARE(pressOrder(), QList<int>({ 0, 1 }));
}

// Ctrl+Shift+Delete frees the lock and leaves the scheduled run playing; an activity started
// meanwhile keeps the lock and the ball when that run ends.
void TestScheduler::forceStoppedLockIsNotTakenBack()
{
    m_settings.showFloatingBall = 1;
    m_holdMs = 600;
    RegularTime &scheduler = makeScheduler({ { 0, kMinute, schedule::RepeatOnce } });
    advance(kMinute);
    QTRY_COMPARE_WITH_TIMEOUT(presses(0), 1, 20000);
    m_main->setProperty("data", OperationIdle); // the force stop
    m_main->setProperty("data", OperationClicking); // the auto-clicker starts
    m_ball->setStatus(sphere::CountUp, QStringLiteral("连点中(F9)"), 0, 1000);
    QTRY_VERIFY_WITH_TIMEOUT(scheduler.runningId() == RegularTime::kNoTask, 20000);
    QCOMPARE(m_input->actions().last().kind, FakeInput::Action::Release); // played to its end
    QCOMPARE(scheduler.statusOf(0), "已执行");
    QCOMPARE(busy(), int(OperationClicking));
    QCOMPARE(m_ball->statusText, QStringLiteral("连点中(F9)"));
}

void TestScheduler::newTaskIds_data()
{
    QTest::addColumn<QList<int>>("ids");
    QTest::addColumn<int>("expected"); // -1: no task added
    QTest::newRow("empty list") << QList<int> {} << 0;
    QTest::newRow("0, 1 and 3") << QList<int> { 0, 1, 3 } << 2;
    QTest::newRow("1 only") << QList<int> { 1 } << 0;
    QTest::newRow("stored 200 reads as -56") << QList<int> { 200, 0 } << 1;
    QList<int> all;
    for (int i = 0; i < 128; ++i)
        all << i;
    QTest::newRow("all 128 in use") << all << -1;
}

void TestScheduler::newTaskIds()
{
    QFETCH(QList<int>, ids);
    QFETCH(int, expected);
    RegularTime &scheduler = makeScheduler({});
    for (int id : ids)
        m_tasks << task({ 0, kHour, schedule::RepeatOnce }, id);
    const int before = m_tasks.size();
    scheduler.create.refillRecordings({ task({ 1, 0, 0 }, 0) });
    scheduler.create.startEdit.setDateTime(startTime().addSecs(3600));
    scheduler.createTask();
    QCOMPARE(m_tasks.size(), before + (expected >= 0));
    if (expected >= 0)
        QCOMPARE(int(m_tasks.last().id), expected);
}

void TestScheduler::dialogMakesTheTask()
{
    RegularTime &scheduler = makeScheduler({});
    Create &dialog = scheduler.create;
    QVERIFY(scheduler.emptyPanel.isVisibleTo(&scheduler));

    // Without recordings the name stays and nothing is added.
    dialog.nameLabel.setText(QStringLiteral("旧名字"));
    dialog.refillRecordings({});
    QCOMPARE(dialog.recordingBox.count(), 0);
    QCOMPARE(dialog.nameLabel.text(), QStringLiteral("旧名字"));
    scheduler.createTask();
    QVERIFY(m_tasks.isEmpty());

    const RecordingFileEntry a = task({ 0, 0, 0 }, 0), b = task({ 1, 0, 0 }, 1);
    dialog.refillRecordings({ a, b });
    QCOMPARE(dialog.recordingBox.count(), 2);
    QCOMPARE(dialog.recordingBox.itemText(1), b.pathText());
    QCOMPARE(dialog.recordingBox.itemData(1, Qt::ToolTipRole).toString(), b.pathText());
    QCOMPARE(dialog.nameLabel.text(), a.nameText());
    emit dialog.recordingBox.activated(1);
    QCOMPARE(dialog.nameLabel.text(), QStringLiteral("录制1"));
    QCOMPARE(dialog.recordingBox.toolTip(), b.pathText());

    // "每天" shows the time of day only; the whole date-time is stored.
    dialog.dailyButton.click();
    QCOMPARE(dialog.startEdit.displayFormat(), QStringLiteral("HH:mm:ss"));
    const QDateTime start(QDate(2026, 3, 11), QTime(9, 30, 15), Qt::LocalTime);
    dialog.startEdit.setDateTime(start);
    dialog.show();
    dialog.okButton.click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(m_tasks.size(), 1);
    QCOMPARE(m_tasks[0].pathText(), b.pathText());
    QCOMPARE(m_tasks[0].nameText(), QStringLiteral("录制1"));
    QCOMPARE(m_tasks[0].repeatMode, 2);
    QCOMPARE(m_tasks[0].triggerSecs, schedule::baseTime().secsTo(start));
    QCOMPARE(m_tasks[0].startNum, 0);
    dialog.onceButton.click();
    QCOMPARE(dialog.startEdit.displayFormat(), QStringLiteral("yyyy-MM-dd HH:mm:ss"));

    QVERIFY(!scheduler.emptyPanel.isVisibleTo(&scheduler));
    QCOMPARE(scheduler.taskTable.rowCount(), 1);
    QCOMPARE(scheduler.taskTable.item(0, 0)->text(), QStringLiteral("录制1"));
    QCOMPARE(scheduler.taskTable.item(0, 1)->toolTip(), b.pathText());
    QCOMPARE(scheduler.taskTable.item(0, 2)->text(), QStringLiteral("2026-03-11 09:30:15"));
    QCOMPARE(scheduler.taskTable.item(0, 4)->text(), QStringLiteral("每天"));
    QCOMPARE(scheduler.statusOf(0), QStringLiteral("等待"));
}

// Editing row 1 puts the edited task in its place with a new id; the old task leaves the list
// and its timer stops.
void TestScheduler::editReplacesTheRowInPlace()
{
    RegularTime &scheduler = makeScheduler({ { 0, kHour, schedule::RepeatOnce },
        { 1, kMinute, schedule::RepeatOnce }, { 2, kHour, schedule::RepeatDaily } });
    scheduler.create.refillRecordings({ task({ 0, 0, 0 }, 0), task({ 1, 0, 0 }, 1), task({ 3, 0, 0 }, 2) });
    const RecordingFileEntry old = m_tasks[1];
    QSignalSpy changed(&scheduler, &RegularTime::tasksChanged);
    QTimer::singleShot(0, &scheduler.create, [&] {
        Create &d = scheduler.create;
        QCOMPARE(d.property("ST").toInt(), 2);
        QCOMPARE(d.recordingBox.currentText(), old.pathText());
        QCOMPARE(d.nameLabel.text(), old.nameText());
        QVERIFY(d.onceButton.isChecked());
        QCOMPARE(d.startEdit.dateTime(), schedule::startOf(old));
        QVERIFY(m_windows.contains(&d));
        emit d.recordingBox.activated(2);
        d.dailyButton.click();
        d.startEdit.setDateTime(startTime().addSecs(2 * 3600));
        d.okButton.click();
    });
    scheduler.onRowAction(1, scheduler.taskTable.cellWidget(1, RegularTime::ActionColumn));
    QCOMPARE(scheduler.create.property("ST").toInt(), 0);
    QVERIFY(!m_windows.contains(&scheduler.create));

    QCOMPARE(scheduler.taskTable.rowCount(), 3);
    QCOMPARE(scheduler.taskTable.item(1, 0)->text(), QStringLiteral("录制3"));
    QCOMPARE(scheduler.taskTable.item(1, 4)->text(), QStringLiteral("每天"));
    QCOMPARE(scheduler.taskTable.item(0, 0)->text(), QStringLiteral("录制0"));
    QCOMPARE(scheduler.taskTable.item(2, 0)->text(), QStringLiteral("录制2"));
    QCOMPARE(m_tasks.size(), 3);
    QCOMPARE(m_tasks.last().nameText(), QStringLiteral("录制3"));
    QCOMPARE(int(m_tasks.last().id), 3); // chosen while the old task (id 1) was still listed
    QCOMPARE(changed.size(), 1);
    // The old task's start passes without a run.
    advance(kMinute);
    settle();
    QCOMPARE(presses(1), 0);
    advance(2 * kHour);
    QTRY_COMPARE_WITH_TIMEOUT(presses(3), 1, 20000);
}

void TestScheduler::removalAsksAndTheTaskNeverRuns()
{
    RegularTime &scheduler
        = makeScheduler({ { 0, kMinute, schedule::RepeatOnce }, { 1, kMinute, schedule::RepeatDaily } });
    QStringList asked;
    bool answer = false;
    scheduler.confirmRemoval = [&](const QString &text) {
        asked << text;
        return answer;
    };
    QSignalSpy changed(&scheduler, &RegularTime::tasksChanged);
    scheduler.onRowAction(2, scheduler.taskTable.cellWidget(0, RegularTime::ActionColumn));
    QCOMPARE(asked, QStringList { QStringLiteral("是否移除录制0定时任务") });
    QCOMPARE(scheduler.taskTable.rowCount(), 2);
    QCOMPARE(changed.size(), 0);
    answer = true;
    scheduler.onRowAction(2, scheduler.taskTable.cellWidget(0, RegularTime::ActionColumn));
    QCOMPARE(changed.size(), 1);
    QCOMPARE(m_tasks.size(), 1);
    scheduler.onRowAction(2, scheduler.taskTable.cellWidget(0, RegularTime::ActionColumn));
    QCOMPARE(scheduler.taskTable.rowCount(), 0);
    QVERIFY(m_tasks.isEmpty());
    QCOMPARE(changed.size(), 2);
    advance(kDay + kMinute);
    settle();
    QVERIFY(pressOrder().isEmpty());
}

// A task removed while it waits behind another never plays, and neither does the new task that
// takes its id.
void TestScheduler::queuedTaskRemovedNeverRuns()
{
    m_holdMs = 800;
    RegularTime &scheduler
        = makeScheduler({ { 0, kMinute, schedule::RepeatOnce }, { 1, kMinute, schedule::RepeatOnce } });
    scheduler.confirmRemoval = [](const QString &) { return true; };
    advance(kMinute);
    QTRY_COMPARE_WITH_TIMEOUT(presses(0), 1, 20000);
    QCOMPARE(scheduler.statusOf(1), "等待执行");
    scheduler.onRowAction(2, scheduler.taskTable.cellWidget(1, RegularTime::ActionColumn));
    scheduler.create.refillRecordings({ task({ 2, 0, 0 }, 0) });
    scheduler.create.startEdit.setDateTime(startTime().addSecs(3 * 3600));
    scheduler.createTask();
    QCOMPARE(int(m_tasks.last().id), 1);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
    settle();
    QCOMPARE(pressOrder(), QList<int> { 0 });
    QCOMPARE(scheduler.statusOf(1), "等待");
}

// The row that ran is marked, not whatever row holds its id by then.
void TestScheduler::runningTaskRemovedLeavesItsIdsNewTaskAlone()
{
    m_holdMs = 600;
    RegularTime &scheduler = makeScheduler({ { 0, kMinute, schedule::RepeatOnce } });
    scheduler.confirmRemoval = [](const QString &) { return true; };
    advance(kMinute);
    QTRY_COMPARE_WITH_TIMEOUT(presses(0), 1, 20000);
    scheduler.onRowAction(2, scheduler.taskTable.cellWidget(0, RegularTime::ActionColumn));
    scheduler.create.refillRecordings({ task({ 1, 0, 0 }, 0) });
    scheduler.create.startEdit.setDateTime(startTime().addSecs(3 * 3600));
    scheduler.createTask();
    QCOMPARE(int(m_tasks.last().id), 0);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
    QCOMPARE(scheduler.statusOf(0), "等待");
    QCOMPARE(m_input->actions().last().kind, FakeInput::Action::Release); // the removed task played on
}

// A recording that cannot be read ends its run at once; the task counts as run and the next
// one follows.
void TestScheduler::missingRecordingEndsTheRun()
{
    m_settings.showFloatingBall = 1;
    RegularTime &scheduler
        = makeScheduler({ { 0, kMinute, schedule::RepeatOnce }, { 1, kMinute, schedule::RepeatOnce } });
    QVERIFY(QFile::remove(m_tasks[0].pathText() + ".tvmr"));
    advance(kMinute);
    QTRY_COMPARE_WITH_TIMEOUT(presses(1), 1, 20000);
    QCOMPARE(scheduler.statusOf(0), "已执行");
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
    QCOMPARE(scheduler.statusOf(1), "已执行");
    QCOMPARE(pressOrder(), QList<int> { 1 });
}

// What the main window saves after a run of the scheduler is what it loaded, byte for byte:
// past, done and daily tasks stay, and no field is rewritten.
void TestScheduler::taskListIsLeftByteForByte()
{
    QList<RecordingFileEntry> loaded = { task({ 0, -kDay, schedule::RepeatOnce }, 0),
        task({ 1, kMinute, schedule::RepeatOnce }, 5), task({ 2, -3 * kDay, schedule::RepeatDaily }, 2),
        task({ 0, 40 * kDay, schedule::RepeatOnce }, 200) };
    loaded[1].pad0[2] = 0x7f;
    MyDefine::setFieldText(loaded[2].name, sizeof loaded[2].name, QStringLiteral("每日任务"));
    loaded[3].startNum = 3;
    const QByteArray file = statefile::serialize(m_settings, loaded);
    m_tasks = statefile::parse(file)->tasks;
    m_scheduler = std::make_unique<RegularTime>(&m_user, &m_settings, &m_windows, &m_tasks);
    QCOMPARE(m_scheduler->taskTable.rowCount(), 4);
    QCOMPARE(m_scheduler->statusOf(0), "无效");
    advance(kDay);
    QTRY_COMPARE_WITH_TIMEOUT(pressOrder().size(), 2, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(idle(), 20000);
    QCOMPARE(m_scheduler->statusOf(1), "已执行");
    QCOMPARE(statefile::serialize(m_settings, m_tasks), file);
}

// A zone with daylight saving, given as a rule so that no zone data need be installed.
int main(int argc, char *argv[])
{
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    QApplication app(argc, argv);
    plenvo::registerResources();
    TestScheduler test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_scheduler.moc"
