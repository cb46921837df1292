#pragma once

// What every step runner object shares: the signals through which the macro runner learns
// that a step's work is done and that its after-step delay has passed, the runner's step
// state that flow and recognition steps read and steer, and the stop-aware sleep that
// blocking steps use. How a kind joins the runner: see step_factory.h.

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <memory>

class LoopStepRunner;
class MyStop;
class StepRunner;

// One live loop (kind 14) or jump (kind 15) object, registered from its first visit until it
// finishes. The run owns the object.
struct LoopEntry
{
    int step = 0; // 0-based index of its step
    int kind = 0;
    LoopStepRunner *object = nullptr;
};

// What a run hands down to the macros nested in it.
struct RunSettings
{
    int depth = 0; // 0 for a top-level run, one more for each nested macro
    int firstStepDelayMs = 1000; // before the first step of every run, nested ones included
    // Told of every step just before it runs (diagnostics and tests); may be empty.
    std::function<void(int depth, int index)> onStep;
};

// The runner's step state. Indices count from 0; step numbers stored in records count from 1.
struct StepState
{
    int stepCount = 0;
    int currentIndex = 0; // the step being run
    int nextIndex = 0; // the step to run next; -1 (or any index outside the list) ends the run
    int currentKind = 0;
    QList<LoopEntry> loops; // the newest last
    QByteArray stepResults; // per step: 1 success, 0 failure or not run yet
    RunSettings run;

    // The last result of the step numbered from 1; a step outside the list reads as failure.
    bool stepSucceeded(int stepNumber) const;
    // Records a result; an index outside the list is ignored.
    void setResult(int index, bool ok);
    // The index of a step numbered from 1; -1 (the end) for a number below 1.
    static int indexOfStep(qint64 stepNumber);
    // The index that a `NextStep` code chooses for the step at ownIndex: 0 the next step,
    // 1 the end of the macro (-1), 2 step 1, 3 `stepNumber` (counted from 1). Another code
    // goes on with the next step.
    static int followUp(quint8 nextStep, int stepNumber, int ownIndex);
    // Position in `loops` of the entry for the step at `index`, or -1.
    int loopAt(int index) const;
    bool isRegistered(const StepRunner *object) const;
    void removeLoop(const LoopStepRunner *object);
};

// Base of every step runner object. The runner creates one per step on its own thread (no
// parent), connects the signals and calls start(). The object then reports, from its own
// timers or directly inside start():
//   workSignalse(ok)   the step's action is done, ok is its result (what a conditional jump judges);
//   delayedSignalse()  the step is over, its after-step delay included: the runner goes on
//                      pauseAfterMs() later with the step that nextIndex names.
// A step that emits delayedSignalse() without workSignalse() first ends the run with code 3.
// The runner deletes the object (later) after delayedSignalse(), or when the run stops: a
// destructor must release what the step holds (timers, players, pressed keys).
class StepRunner : public QObject
{
    Q_OBJECT
public:
    ~StepRunner() override;

    // Called once, after the runner has connected the signals.
    virtual void start() { }
    // Pause between delayedSignalse() and the next step.
    virtual int pauseAfterMs() const { return 1; }
    // Keeps the step's record alive as long as the step (the factory does this).
    void holdRecord(std::shared_ptr<void> record) { m_record = std::move(record); }

signals:
    void workSignalse(bool ok);
    void delayedSignalse();
    // Asks the run to end with code n (1 the whole run, 2 this macro only).
    void workEndSignalse(int n);

protected:
    StepRunner() = default;

    // The usual tail of a step whose action is done: workSignalse(ok) on the next pass of the
    // event loop, then delayedSignalse() when the delay pair (unit, value) has passed, counted
    // from this call.
    void finishAfterDelay(bool ok, quint8 unit, qint32 value);
    // workSignalse(ok) and delayedSignalse() on the next pass of the event loop (1 ms).
    void finishSoon(bool ok);
    // workSignalse(ok) and delayedSignalse() when `wait` (a child of this object) ends.
    void finishWhen(MyStop *wait, bool ok);
    // workSignalse(ok) unless already sent; then delayedSignalse().
    void reportEnd(bool ok);
    void reportWork(bool ok);

private:
    std::shared_ptr<void> m_record;
    bool m_workReported = false;
};

// Loop and jump objects outlive their step: registered in StepState::loops from their first
// visit until they finish, they are asked again (decide) each time the run reaches their step,
// and the newest of them is ticked before every dispatch, while the index of the step that
// just ended is still current. The first visit ticks and decides 1 ms after start().
class LoopStepRunner : public StepRunner
{
    Q_OBJECT
public:
    void start() override;
    virtual void tick() = 0;
    virtual void decide() = 0;

signals:
    // Go on at the index the object has set, without finishing it.
    void indexSignalse();

protected:
    explicit LoopStepRunner(StepState &state);
    // After the first tick and decision.
    virtual void firstVisitDone() { }
    // Leaves the registry, goes on where the `NextStep` code says and reports the step done.
    void finishLoop(quint8 nextStep, qint32 stepNumber);

    StepState &m_state;
    const int m_ownIndex;
};

// Sleeps up to ms on the calling thread in short slices and returns false as soon as the
// thread was asked to stop (QThread::requestInterruption, what macroThreadWorks::requestStop
// sends). Steps that must block (a held click, a screen search) wait with it, so a stop takes
// effect promptly.
bool sleepUnlessStopped(int ms);
// Whether the calling thread was asked to stop.
bool stopRequested();
