/*
 * Holds the shared run state of a macro's steps and the signal helpers of step runners. StepState
 * stores per-step results by zero-based index, maps follow-up choices to the next index, and lists
 * live loop runners. StepRunner reports the once-only workSignalse, then delayedSignalse.
 */
#include "engine/step_runner.h"

#include "engine/my_stop.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <climits>

bool StepState::stepSucceeded(int stepNumber) const
{
    // Step numbers count from 1, so step 1 reads stepResults[0]. Numbers outside the list read as
    // not succeeded.
    const int index = stepNumber - 1;
    return index >= 0 && index < stepResults.size() && stepResults.at(index) != 0;
}

void StepState::setResult(int index, bool ok)
{
    if (index >= 0 && index < stepResults.size())
        stepResults[index] = ok ? 1 : 0;
}

int StepState::indexOfStep(qint64 stepNumber)
{
    // Clamping keeps a huge 64-bit number from overflowing int: 0 gives -1, and 5 gives 4.
    return stepNumber < 1 ? -1 : int(std::min<qint64>(stepNumber - 1, INT_MAX));
}

int StepState::followUp(quint8 nextStep, int stepNumber, int ownIndex)
{
    // 1 gives -1, 2 gives the first step, 3 gives the numbered step, and any other value gives the
    // step after this one.
    switch (nextStep) {
    case 1: return -1;
    case 2: return 0;
    case 3: return indexOfStep(stepNumber);
    default: return ownIndex + 1;
    }
}

int StepState::loopAt(int index) const
{
    for (int i = 0; i < loops.size(); ++i)
        if (loops.at(i).step == index)
            return i;
    return -1;
}

bool StepState::isRegistered(const StepRunner *object) const
{
    return std::any_of(loops.cbegin(), loops.cend(),
        [object](const LoopEntry &e) { return static_cast<const StepRunner *>(e.object) == object; });
}

void StepState::removeLoop(const LoopStepRunner *object)
{
    loops.erase(std::remove_if(
                    loops.begin(), loops.end(), [object](const LoopEntry &e) { return e.object == object; }),
        loops.end());
}

StepRunner::~StepRunner() = default;

void StepRunner::reportWork(bool ok)
{
    if (m_workReported)
        return;
    m_workReported = true;
    emit workSignalse(ok);
}

void StepRunner::reportEnd(bool ok)
{
    reportWork(ok);
    emit delayedSignalse();
}

void StepRunner::finishSoon(bool ok)
{
    // The timer fires after the caller returns. With this as its context, it is dropped if the
    // runner is destroyed first.
    QTimer::singleShot(1, this, [this, ok] { reportEnd(ok); });
}

void StepRunner::finishWhen(MyStop *wait, bool ok)
{
    connect(wait, &MyStop::delayedSignalse, this, [this, wait, ok] {
        wait->deleteLater();
        reportEnd(ok);
    });
}

void StepRunner::finishAfterDelay(bool ok, quint8 unit, qint32 value)
{
    QTimer::singleShot(1, this, [this, ok] { reportWork(ok); });
    finishWhen(new MyStop(unit, value, this), ok);
}

LoopStepRunner::LoopStepRunner(StepState &state)
    : m_state(state)
    , m_ownIndex(state.currentIndex)
{
    // The runner registers under state.currentIndex at construction, so it must be built while
    // that index points at its own step.
    m_state.loops.append({ m_ownIndex, m_state.currentKind, this });
}

void LoopStepRunner::start()
{
    QTimer::singleShot(1, this, [this] {
        tick();
        decide();
        firstVisitDone();
    });
}

void LoopStepRunner::finishLoop(quint8 nextStep, qint32 stepNumber)
{
    m_state.removeLoop(this);
    m_state.nextIndex = StepState::followUp(nextStep, stepNumber, m_ownIndex);
    // A later visit ends here too, so no once-only report.
    emit workSignalse(true);
    emit delayedSignalse();
}

bool stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

bool sleepUnlessStopped(int ms)
{
    constexpr int kSliceMs = 10;
    // Sleeps in 10 ms slices, checking for a stop before each one: a 25 ms wait sleeps 10, 10 and
    // 5.
    for (int left = ms; left > 0; left -= kSliceMs) {
        if (stopRequested())
            return false;
        QThread::msleep(ulong(std::min(left, kSliceMs)));
    }
    return !stopRequested();
}
