/*
 * Runs the macro's flow steps. Waits hand a MyStop to finishWhen; loop steps set StepState's
 * nextIndex in tick, then in decide either emit indexSignalse or call finishLoop; the conditional
 * jump and the macro stop do their work on a one-millisecond timer, after start has returned.
 */
#include "engine/flow_steps.h"

#include "engine/engine_log.h"
#include "engine/my_stop.h"

#include <QRandomGenerator>
#include <QTimer>

#include <algorithm>
#include <random>

namespace {

// The length of a random-wait bound; a pause bound counts as the month that its deadline is.
qint64 boundMs(quint8 unit, qint32 value)
{
    // delayLength gives the span when it has one; otherwise the span runs from now to the bound's
    // deadline.
    return delayLength(unit, value).value_or(msecsUntil(delayDeadline(unit, value)));
}

} // namespace

run_stop::run_stop(const StopData &record)
    : m_record(record)
{
}

void run_stop::start()
{
    finishWhen(new MyStop(m_record.unit, m_record.value, this), true);
}

run_randomStop::run_randomStop(const RandomStopData &record)
    : m_record(record)
{
}

void run_randomStop::start()
{
    const qint64 first = boundMs(m_record.firstUnit, m_record.firstValue);
    const qint64 second = boundMs(m_record.secondUnit, m_record.secondValue);
    // One draw over the whole range: drawing days and time of day apart would leave the range
    // when the bounds lie on either side of midnight.
    std::uniform_int_distribution<qint64> draw(std::min(first, second), std::max(first, second));
    m_drawnMs = draw(*QRandomGenerator::global());
    qCDebug(lcEngine) << "random wait between" << first << "and" << second << "ms:" << m_drawnMs;
    finishWhen(MyStop::after(m_drawnMs, this), true);
}

run_cycle::run_cycle(const CycleData &record, StepState &state)
    : LoopStepRunner(state)
    , m_record(record)
{
}

void run_cycle::tick()
{
    if (m_state.currentIndex != m_ownIndex)
        return;
    m_passCount += 1;
    // A single pass without loopForever never jumps back; any other setting sends the next step to
    // the loop's start.
    if (!(m_record.passes == 1 && !m_record.loopForever))
        m_state.nextIndex = StepState::indexOfStep(m_record.loopStart);
}

void run_cycle::decide()
{
    // With passes 3, the third tick makes m_passCount 3, so decide ends the loop instead of
    // signalling.
    if (m_record.loopForever || m_passCount < m_record.passes)
        emit indexSignalse();
    else
        finishLoop(m_record.afterLoop, m_record.afterStep);
}

run_jumpIndex::run_jumpIndex(const JumpIndexData &record, StepState &state)
    : LoopStepRunner(state)
    , m_record(record)
{
}

void run_jumpIndex::firstVisitDone()
{
    // The first visit counts as done even while the jump goes on.
    if (m_state.isRegistered(this))
        reportEnd(true);
}

void run_jumpIndex::tick()
{
    if (m_state.currentIndex == m_ownIndex) {
        m_stepsSinceJump = 1;
        m_jumpCount += 1;
        // With maxJumps 0 the visit is counted but no jump target is set.
        if (m_record.maxJumps == 0)
            return;
        m_state.nextIndex = StepState::indexOfStep(m_record.target);
    } else {
        m_stepsSinceJump += 1;
    }
    // With returnSteps 2, the jump's own tick sets the counter to 1 and two later ticks bring it
    // to 3, which sends the next step back here.
    if (m_record.returnBack && qint64(m_record.returnSteps) + 1 == m_stepsSinceJump)
        m_state.nextIndex = m_ownIndex;
}

void run_jumpIndex::decide()
{
    // -1 sets no limit; otherwise the jump goes on while the count is at most maxJumps.
    if (m_record.maxJumps == -1 || m_jumpCount <= m_record.maxJumps)
        emit indexSignalse();
    else
        finishLoop(m_record.afterMax, m_record.afterStep);
}

run_IfjumpIndex::run_IfjumpIndex(const IfjumpIndexData &record, StepState &state)
    : m_record(record)
    , m_state(state)
{
}

void run_IfjumpIndex::start()
{
    QTimer::singleShot(1, this, [this] {
        const bool ok = m_state.stepSucceeded(m_record.judgeStep);
        // The judged step's result picks which jump, if enabled, replaces nextIndex; with neither,
        // nextIndex stays as it was.
        if (ok && m_record.okJump)
            m_state.nextIndex = StepState::indexOfStep(m_record.okStep);
        else if (!ok && m_record.failJump)
            m_state.nextIndex = StepState::indexOfStep(m_record.failStep);
        reportEnd(true);
    });
}

run_stopMacro::run_stopMacro(const StopMacroData &record, StepState &state)
    : m_record(record)
    , m_state(state)
{
}

void run_stopMacro::start()
{
    QTimer::singleShot(1, this, [this] {
        m_state.nextIndex = -1;
        reportWork(true);
        emit workEndSignalse(m_record.scope == 0 ? 1 : 2);
        emit delayedSignalse();
    });
}
