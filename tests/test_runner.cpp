// The macro runner walks flow steps in the right order, ends with the right code, keeps its
// rhythm and stops promptly, cleanly and without touching a newer run's registration.
#include "engine/macro_file.h"
#include "engine/macro_run.h"
#include "engine/macro_runner.h"
#include "platform/fake_input.h"
#include "support/macro_harness.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace testsupport;

// Registers StepList with the meta-type system so QTest::addColumn<StepList> and QFETCH can carry
// step lists through the data rows of trace, nestedTrace and stopDuringLongWait.
Q_DECLARE_METATYPE(StepList)

namespace {
// A run that missed the stop would hold the probe for the whole 10 s it waits, or for ever; a
// stop that is heeded ends far below this however busy the machine (bench_stop times it).
constexpr qint64 kStopBoundMs = 3000;
} // namespace

// QtTest runs initTestCase once, then each slot in turn with cleanup after it, so every test must
// leave no runner registered.
class TestRunner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void trace_data();
    void trace();
    void nestedTrace_data();
    void nestedTrace();
    void stopInsideNestedMacro();
    void thousandNestedRuns();
    void endlessLoopRunsUntilStopped();
    void firstStepAfterOneSecondThenOneMsApart();
    void stopDuringLongWait_data();
    void stopDuringLongWait();
    void stopReleasesOnlyWhatTheRunHolds();
    void stopBeforeTheLoopRuns();
    void destroyingARunningRunnerStopsIt();
    void finishedRunnerKeepsNewerRegistration();
    void nestedNameRegistersToo();

private:
    QString macroFile(const QString &name, const StepList &steps);
    // Every macro named in these tests maps to name plus ".tvmc" inside m_dir; "missing" gets a
    // path this way but is never written.
    QString path(const QString &name) const { return m_dir.filePath(name + ".tvmc"); }

    // Created with the test object and kept until it is destroyed, so the fixture files written in
    // initTestCase serve every test.
    QTemporaryDir m_dir;
};

QString TestRunner::macroFile(const QString &name, const StepList &steps)
{
    MacroEditInfo info;
    info.path = path(name);
    info.name = name;
    info.created = QDateTime::currentDateTime();
    // qFatal ends the whole run rather than one case, since the nested-macro tests all depend on
    // these files.
    if (saveMacroFile(steps, info) != MacroFileStatus::ok)
        qFatal("cannot write %s", qPrintable(info.path));
    return info.path;
}

void TestRunner::initTestCase()
{
    // Silences the engine's debug category so that the thousand-run and endless-loop tests do not
    // flood the output.
    QLoggingCategory::setFilterRules(QStringLiteral("plenvo.engine.debug=false"));
    // FakeInput must be installed before any runner starts: steps that press keys or buttons then
    // record actions, and stopReleasesOnlyWhatTheRunHolds casts platform::input() back to
    // FakeInput.
    platform::setInput(std::make_unique<platform::FakeInput>());
    QVERIFY(m_dir.isValid());
    const MacroDialogNode w = waitStep();
    macroFile("inner", { w, w });
    // "stop_all" stops with code 0 between two waits, while "stop_this" stops with code 1 as its
    // first step.
    macroFile("stop_all", { w, stopMacroStep(0), w });
    macroFile("stop_this", { stopMacroStep(1), w });
    // "self" inserts itself, so its nesting ends only at the runner's depth limit.
    macroFile("self", { insertMacroStep(path("self")) });
    macroFile("long", { w, waitStep(1, 3) });
    // Deliberately invalid content; the file is flushed and closed when damaged leaves scope at
    // the end of this function.
    QFile damaged(path("damaged"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    damaged.write("{ not a macro");
}

void TestRunner::cleanup()
{
    // Both the registered thread and its name must be cleared, whether the run ended, was stopped
    // or was destroyed.
    QCOMPARE(currentMacroThread(), nullptr);
    QCOMPARE(currentMacroName(), QString());
}

// Each row gives the steps, the expected trace of 1-based step numbers in the order they started,
// and the single end code reported: 0 for a normal end, 1 for stopping the whole run, 2 for
// stopping this macro.
void TestRunner::trace_data()
{
    QTest::addColumn<StepList>("steps");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<int>("endCode");

    const MacroDialogNode w = waitStep();
    QTest::newRow("plain run") << StepList { w, w, w } << "1 2 3" << 0;
    QTest::newRow("empty macro") << StepList {} << "" << 0;
    // Step 4 sends the run back to step 1 twice and passes on at its third visit, so 1 2 3 4
    // appears three times before 5.
    QTest::newRow("loop of 3") << StepList { w, w, w, loopStep(1, 3), w } << "1 2 3 4 1 2 3 4 1 2 3 4 5" << 0;
    QTest::newRow("loop of 1") << StepList { w, loopStep(1, 1), w } << "1 2 3" << 0;
    // Counts of 1 and 0 both run the loop step once and go on.
    QTest::newRow("loop of 0") << StepList { w, loopStep(1, 0), w } << "1 2 3" << 0;
    // The inner loop at step 3 repeats 2 3 once; the outer loop at step 5 then repeats everything
    // once, so the whole block of 1 to 5 appears twice.
    QTest::newRow("nested loops") << StepList { w, w, loopStep(2, 2), w, loopStep(1, 2), w }
                                  << "1 2 3 2 3 4 5 1 2 3 2 3 4 5 6" << 0;
    QTest::newRow("loop then end the macro") << StepList { w, loopStep(1, 2, false, 1), w } << "1 2 1 2" << 0;
    QTest::newRow("loop then go to step 4")
        << StepList { w, loopStep(1, 1, false, 3, 4), w, w } << "1 2 4" << 0;
    // A loop target past the last step ends the run after the loop step.
    QTest::newRow("loop to a step outside") << StepList { w, loopStep(9, 3), w } << "1 2" << 0;
    QTest::newRow("jump twice") << StepList { w, w, w, w, jumpStep(2, 2), w } << "1 2 3 4 5 2 3 4 5 2 3 4 5 6"
                                << 0;
    // After jumping to step 8 and running to the end, the run comes back to step 5 and goes on
    // from there.
    QTest::newRow("jump and come back")
        << StepList { w, w, w, w, jumpStep(8, 1, true, 2), w, w, w, w } << "1 2 3 4 5 8 9 5 6 7 8 9" << 0;
    QTest::newRow("jump to step 0 ends") << StepList { w, jumpStep(0, 1), w } << "1 2" << 0;
    QTest::newRow("if on success") << StepList { w, ifJumpStep(1, true, 4, true, 3), w, w } << "1 2 4" << 0;
    QTest::newRow("if on failure") << StepList { brokenStep(), ifJumpStep(1, true, 5, true, 4), w, w, w }
                                   << "1 2 4 5" << 0;
    // Step 3 has not run yet, so step 1 takes the failure target 3, just as it does for a step
    // outside the list in the row below.
    QTest::newRow("if on a step not run yet")
        << StepList { ifJumpStep(3, true, 4, true, 3), w, w, w } << "1 3 4" << 0;
    QTest::newRow("if on a step outside") << StepList { ifJumpStep(9, true, 2, true, 3), w, w } << "1 3" << 0;
    QTest::newRow("if without jumps")
        << StepList { w, ifJumpStep(1, false, 4, false, 4), w, w } << "1 2 3 4" << 0;
    // On the first pass step 3 has not run, so step 1 goes on to 2; when the run comes back to
    // step 1 after step 3, that step counts as a success and the jump to 4 is taken.
    QTest::newRow("restart at step 1")
        << StepList { ifJumpStep(3, true, 4, false, 0), w, loopStep(2, 1, false, 2), w } << "1 2 3 1 4" << 0;
    QTest::newRow("stop the whole run") << StepList { w, stopMacroStep(0), w } << "1 2" << 1;
    QTest::newRow("stop this macro") << StepList { w, stopMacroStep(1), w } << "1 2" << 2;
    // Broken steps still appear in the trace, and the run ends with code 0.
    QTest::newRow("damaged steps are skipped") << StepList { brokenStep(), w, brokenStep() } << "1 2 3" << 0;
}

void TestRunner::trace()
{
    QFETCH(StepList, steps);
    QFETCH(QString, trace);
    QFETCH(int, endCode);

    MacroProbe probe(steps);
    probe.start();
    QVERIFY(probe.waitForEnd());
    QCOMPARE(probe.trace(), trace);
    // The run asks once and then stays put until it is stopped.
    QTest::qWait(50);
    QCOMPARE(probe.endCodes(), QList<int> { endCode });
    QVERIFY(probe.runner()->isRunning());
    probe.stopAndWait();
    QVERIFY(probe.runner()->isFinished());
}

// Each '>' in a trace marks one level of nesting, so ">2" is step 2 of a macro inserted by the
// top-level macro.
void TestRunner::nestedTrace_data()
{
    QTest::addColumn<StepList>("steps");
    QTest::addColumn<QString>("trace");
    QTest::addColumn<int>("endCode");

    const MacroDialogNode w = waitStep();
    // Judges step 1 (the nested macro): success goes to step 4, failure to step 3.
    const MacroDialogNode judge = ifJumpStep(1, true, 4, true, 3);
    QTest::newRow("nested macro file")
        << StepList { w, insertMacroStep(path("inner")), w } << "1 2 >1 >2 3" << 0;
    QTest::newRow("nested macro succeeds")
        << StepList { insertMacroStep(path("inner")), judge, w, w } << "1 >1 >2 2 4" << 0;
    QTest::newRow("nested macro in a loop")
        << StepList { insertMacroStep(path("inner")), loopStep(1, 2) } << "1 >1 >2 2 1 >1 >2 2" << 0;
    // The nested stop reaches the outer run: step 3 never starts and the end code is 1.
    QTest::newRow("nested stop of the whole run")
        << StepList { w, insertMacroStep(path("stop_all")), w } << "1 2 >1 >2" << 1;
    // Stopping only the nested macro makes the insert step count as a failure (the judge goes on
    // to 3), and the outer run ends with code 0.
    QTest::newRow("nested stop of that macro")
        << StepList { insertMacroStep(path("stop_this")), judge, w, w } << "1 >1 2 3 4" << 0;
    // Missing and damaged files behave the same: the insert step fails and the outer run goes on.
    QTest::newRow("missing nested file")
        << StepList { insertMacroStep(path("missing")), judge, w, w } << "1 2 3 4" << 0;
    QTest::newRow("damaged nested file")
        << StepList { insertMacroStep(path("damaged")), judge, w, w } << "1 2 3 4" << 0;
    // One entry per depth from 0 up to kMaxNestingDepth; with a limit of 2 this would be "1 >1
    // >>1".
    QStringList selfTrace;
    for (int depth = 0; depth <= kMaxNestingDepth; ++depth)
        selfTrace << QString(depth, '>') + "1";
    QTest::newRow("self-nesting file")
        << StepList { insertMacroStep(path("self")) } << selfTrace.join(' ') << 0;
}

void TestRunner::nestedTrace()
{
    // trace() QFETCHes the columns of the current row, so the nested rows go through the same
    // checks.
    trace();
}

void TestRunner::stopInsideNestedMacro()
{
    MacroProbe probe(StepList { waitStep(), insertMacroStep(path("long")), waitStep() });
    probe.start();
    // Four starts are outer steps 1 and 2 and the nested steps 1 and 2, so the stop lands in the
    // nested macro's long wait.
    QVERIFY(probe.waitForSteps(4));
    QCOMPARE(probe.trace(), QStringLiteral("1 2 >1 >2"));
    QTest::qWait(50);
    const qint64 took = probe.stopAndWait();
    qInfo() << "stopped inside a nested macro in" << took << "ms";
    QVERIFY(probe.runner()->isFinished());
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
    // A stopped run reports no end code.
    QVERIFY(probe.endCodes().isEmpty());
    QCOMPARE(currentMacroThread(), nullptr);
}

void TestRunner::thousandNestedRuns()
{
    // Every nested run and its steps are freed (the sanitizer build checks for leaks).
    MacroProbe probe(StepList { insertMacroStep(path("inner")), loopStep(1, 1000) }, 1);
    // Each pass starts the insert step, the inner macro's two steps and the loop step, which is
    // why 1000 passes give 4000 starts.
    probe.start();
    QVERIFY(probe.waitForEnd(300'000));
    QCOMPARE(probe.endCodes(), QList<int> { 0 });
    QCOMPARE(probe.started().size(), 1000 * 4);
    probe.stopAndWait();
}

void TestRunner::endlessLoopRunsUntilStopped()
{
    const MacroDialogNode w = waitStep();
    // The third argument makes step 3 loop back without end, so step 4 must never start.
    MacroProbe probe(StepList { w, w, loopStep(1, 0, true), w });
    probe.start();
    QVERIFY(probe.waitForSteps(30));
    probe.stopAndWait();
    QVERIFY(probe.endCodes().isEmpty());
    QVERIFY(probe.trace().startsWith("1 2 3 1 2 3 1 2 3"));
    QVERIFY(!probe.trace().contains('4'));
}

void TestRunner::firstStepAfterOneSecondThenOneMsApart()
{
    // The second argument is the first-step delay in milliseconds, checked below as s[0] of at
    // least 1000.
    MacroProbe probe(StepList { waitStep(0), waitStep(100), waitStep(0), waitStep(0) }, 1000);
    probe.start();
    QVERIFY(probe.waitForEnd());
    const auto s = probe.started();
    QCOMPARE(s.size(), 4);
    qInfo() << "first step after" << s[0].msecs << "ms; then" << s[1].msecs - s[0].msecs
            << s[2].msecs - s[1].msecs << s[3].msecs - s[2].msecs << "ms";
    QVERIFY2(s[0].msecs >= 1000, "the first step came early");
    QVERIFY(s[0].msecs < 2500);
    // The next step follows about 1 ms later: the bounds tell that from the first step's second
    // between every two steps, and stay far above a busy machine's scheduling.
    QVERIFY(s[1].msecs - s[0].msecs < 500);
    // A 100 ms delay, then the next step about 1 ms later.
    QVERIFY(s[2].msecs - s[1].msecs >= 100);
    QVERIFY(s[2].msecs - s[1].msecs < 600);
    QVERIFY(s[3].msecs - s[2].msecs < 500);
    probe.stopAndWait();
}

void TestRunner::stopDuringLongWait_data()
{
    QTest::addColumn<StepList>("steps");
    QTest::newRow("an hour's wait") << StepList { waitStep(), waitStep(1, 3), waitStep() };
    QTest::newRow("pause") << StepList { waitStep(), waitStep(0, 6), waitStep() };
    QTest::newRow("months") << StepList { waitStep(), waitStep(5, 5), waitStep() };
}

void TestRunner::stopDuringLongWait()
{
    QFETCH(StepList, steps);
    // Constructing the probe registers its runner under the name "probe" before it starts.
    auto probe = std::make_unique<MacroProbe>(steps);
    QCOMPARE(currentMacroThread(), probe->runner());
    QCOMPARE(currentMacroName(), QStringLiteral("probe"));
    probe->start();
    QVERIFY(probe->waitForSteps(2));
    QTest::qWait(100);
    const qint64 took = probe->stopAndWait();
    qInfo() << "stopped in" << took << "ms";
    QVERIFY(probe->runner()->isFinished());
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
    QCOMPARE(probe->trace(), QStringLiteral("1 2"));
    QVERIFY(probe->endCodes().isEmpty());
    QCOMPARE(currentMacroThread(), nullptr);

    // A new run starts at once and ends normally.
    MacroProbe next(StepList { waitStep() });
    QCOMPARE(currentMacroThread(), next.runner());
    next.start();
    QVERIFY(next.waitForEnd());
    QCOMPARE(next.endCodes(), QList<int> { 0 });
    // Destroying the old, already stopped probe must leave the newer registration in place.
    probe.reset();
    QCOMPARE(currentMacroThread(), next.runner());
    next.stopAndWait();
}

void TestRunner::stopReleasesOnlyWhatTheRunHolds()
{
    using platform::MouseButton;
    // The cast is valid only because initTestCase installed a FakeInput.
    auto &input = static_cast<platform::FakeInput &>(platform::input());
    // Another activity beside the run (a playback, the auto-clicker) holds A, B and the right
    // button; the run presses B too, and the left button.
    const int otherActivity = 0;
    {
        // Input made inside this scope belongs to &otherActivity; the local int's address serves
        // only as an owner key.
        platform::InputOwnerScope other(&otherActivity);
        input.keyDown('A');
        input.keyDown('B');
        input.press(MouseButton::Right);
    }
    KeysetClideData pressB;
    pressB.key = Qt::Key_B;
    pressB.action = 1; // press only
    MouseClickData pressLeft;
    pressLeft.action = 2; // press only
    MacroProbe probe(StepList { makeActionNode(pressB), makeActionNode(pressLeft), waitStep(1, 3) });
    probe.start();
    QVERIFY(probe.waitForSteps(3));
    // Cleared so that only what the stop itself does is compared below.
    input.clearActions();
    probe.stopAndWait();

    // The run's left button goes; what the other activity holds stays down, B included.
    QCOMPARE(input.actions(),
        (QList<platform::FakeInput::Action> {
            { platform::FakeInput::Action::Release, QPoint(), MouseButton::Left } }));
    QVERIFY(!input.isHeld(MouseButton::Left));
    QVERIFY(input.isHeld(MouseButton::Right));
    QVERIFY(input.isKeyHeld('A'));
    // B stays down because the other activity still holds it, even though the run pressed it as
    // well.
    QVERIFY(input.isKeyHeld('B'));

    // Releasing by owner frees what only that owner holds.
    input.releaseOwned(&otherActivity);
    QVERIFY(!input.isHeld(MouseButton::Right));
    QVERIFY(!input.isKeyHeld('A'));
    QVERIFY(!input.isKeyHeld('B'));
}

void TestRunner::stopBeforeTheLoopRuns()
{
    MacroProbe probe(StepList { waitStep() });
    probe.start();
    // The stop comes before any step starts, so the trace stays empty.
    const qint64 took = probe.stopAndWait();
    QVERIFY(probe.runner()->isFinished());
    QVERIFY2(took < kStopBoundMs, qPrintable(QString::number(took)));
    QVERIFY(probe.trace().isEmpty());
}

void TestRunner::destroyingARunningRunnerStopsIt()
{
    // Declared before runner, so the steps outlive it; the runner is given a pointer to them.
    StepList steps { waitStep(1, 3) };
    auto runner = std::make_unique<macroThreadWorks>(&steps, QStringLiteral("doomed"));
    runner->setFirstStepDelay(1);
    QSignalSpy started(runner.get(), &macroThreadWorks::stepStarted);
    runner->start();
    QVERIFY(started.wait(5000));
    QElapsedTimer t;
    t.start();
    // The destructor has to stop the thread and return within the bound.
    runner.reset();
    QVERIFY2(t.elapsed() < kStopBoundMs, qPrintable(QString::number(t.elapsed())));
}

void TestRunner::finishedRunnerKeepsNewerRegistration()
{
    auto first = std::make_unique<MacroProbe>(StepList { waitStep() }, 10, QStringLiteral("first"));
    first->start();
    QVERIFY(first->waitForEnd());
    first->stopAndWait();
    QCOMPARE(currentMacroThread(), nullptr);

    MacroProbe second(StepList { waitStep(1, 3) }, 10, QStringLiteral("second"));
    second.start();
    QVERIFY(second.waitForSteps(1));
    // Destroying the finished first probe must not clear the registration of the running second
    // one.
    first.reset();
    QCOMPARE(currentMacroThread(), second.runner());
    QCOMPARE(currentMacroName(), QStringLiteral("second"));
    // A clear request for a runner that is not the registered one is refused and changes nothing.
    QVERIFY(!clearMacroRegistration(nullptr));
    second.stopAndWait();
}

// The name the original gave its nested runs is an ordinary name here: such a run can be seen
// and stopped like any other.
void TestRunner::nestedNameRegistersToo()
{
    // A name with non-ASCII characters registers and reads back unchanged.
    MacroProbe probe(StepList { waitStep(10, 1) }, 10, QStringLiteral("线程调用"));
    QCOMPARE(currentMacroThread(), probe.runner());
    QCOMPARE(currentMacroName(), QStringLiteral("线程调用"));
    probe.start();
    QVERIFY(probe.waitForSteps(1));
    QVERIFY(probe.stopAndWait() < kStopBoundMs);
    QCOMPARE(currentMacroThread(), nullptr);
}

// A GUI-less main is enough here because all input goes to FakeInput.
QTEST_GUILESS_MAIN(TestRunner)
#include "test_runner.moc"
