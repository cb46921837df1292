#include "engine/macro_run.h"

#include "engine/engine_log.h"
#include "engine/step_factory.h"

#include <QThread>

MacroRun::MacroRun(const StepList *steps, RunSettings settings, QObject *parent)
    : QObject(parent)
    , m_steps(steps)
{
    m_state.run = std::move(settings);
    m_state.stepCount = m_steps ? m_steps->size() : 0;
    m_state.stepResults = QByteArray(m_state.stepCount, 0);
    m_stepTimer.setSingleShot(true);
    // The first step must never come before its second is up; a coarse timer may fire early.
    m_stepTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_stepTimer, &QTimer::timeout, this, &MacroRun::onStepTimer);
}

MacroRun::~MacroRun()
{
    m_stepTimer.stop();
    releaseCurrent();
    // Loop and jump objects still registered belong to the run.
    const QList<LoopEntry> loops = std::exchange(m_state.loops, {});
    for (const LoopEntry &e : loops)
        delete e.object;
}

void MacroRun::releaseCurrent()
{
    // A registered loop or jump object lives on for its next visit; the registry owns it.
    StepRunner *step = std::exchange(m_current, nullptr);
    if (step && !m_state.isRegistered(step))
        delete step;
}

void MacroRun::start()
{
    m_state.currentIndex = 0;
    m_state.nextIndex = 0;
    scheduleNext(m_state.run.firstStepDelayMs);
}

void MacroRun::scheduleNext(int ms)
{
    if (!m_ended)
        m_stepTimer.start(ms);
}

void MacroRun::onStepTimer()
{
    m_stepTimer.stop();
    if (m_ended || stopRequested())
        return;
    if (m_workDone)
        runNextStep();
    else
        endRun(3);
}

void MacroRun::runNextStep()
{
    qCDebug(lcEngine) << QThread::currentThreadId() << "执行步骤：" << m_state.currentIndex << m_lastOk;
    tickCounters();
    if (!m_steps || m_state.nextIndex < 0 || m_state.nextIndex >= m_state.stepCount
        || m_state.nextIndex >= m_steps->size()) {
        m_state.nextIndex = -1;
        endRun(0);
        return;
    }
    forgetCurrent();
    m_state.currentIndex = m_state.nextIndex;
    m_state.nextIndex += 1;
    const MacroDialogNode node = m_steps->at(m_state.currentIndex);
    m_state.currentKind = node.kind;
    m_workDone = false;
    m_lastOk = false;
    if (m_state.run.onStep)
        m_state.run.onStep(m_state.run.depth, m_state.currentIndex);
    runStep(node);
}

void MacroRun::tickCounters()
{
    // Only the newest live loop or jump counts; it still sees the index of the step that ended.
    if (!m_state.loops.isEmpty())
        m_state.loops.constLast().object->tick();
}

void MacroRun::runStep(const MacroDialogNode &node)
{
    const int registered = m_state.loopAt(m_state.currentIndex);
    if (registered >= 0) {
        // A later visit of a loop or jump step: the object already connected decides again.
        m_current = m_state.loops.at(registered).object;
        m_state.loops.at(registered).object->decide();
        return;
    }
    if (!node.hasRecord()) {
        skipStep("has no record");
        return;
    }
    std::unique_ptr<StepRunner> step = createStepRunner(node, m_state);
    if (!step) {
        skipStep("is of a kind without a runner");
        return;
    }
    m_current = step.release();
    connectStep(m_current);
    m_current->start();
}

void MacroRun::connectStep(StepRunner *step)
{
    connect(step, &StepRunner::workSignalse, this, &MacroRun::onStepWork, Qt::DirectConnection);
    connect(step, &StepRunner::delayedSignalse, this, &MacroRun::onStepDelayed, Qt::DirectConnection);
    connect(step, &StepRunner::workEndSignalse, this, &MacroRun::onStepEnd, Qt::DirectConnection);
    if (auto *loop = qobject_cast<LoopStepRunner *>(step))
        connect(loop, &LoopStepRunner::indexSignalse, this, &MacroRun::onLoopIndex, Qt::DirectConnection);
}

void MacroRun::skipStep(const char *why)
{
    // A damaged file must not stall the run: the step fails and the next one follows.
    qCWarning(lcEngine) << "step" << m_state.currentIndex + 1 << "of kind" << m_state.currentKind << why
                        << "and is skipped";
    recordResult(false);
    scheduleNext(1);
}

void MacroRun::forgetCurrent()
{
    StepRunner *step = std::exchange(m_current, nullptr);
    if (step && !m_state.isRegistered(step))
        step->deleteLater();
}

void MacroRun::recordResult(bool ok)
{
    m_workDone = true;
    m_lastOk = ok;
    m_state.setResult(m_state.currentIndex, ok);
}

// The handlers below hear only the object of the current step: a late signal of an object
// whose step is over must not move the run on a second time.
void MacroRun::onStepWork(bool ok)
{
    if (m_current && sender() == m_current)
        recordResult(ok);
}

void MacroRun::onStepDelayed()
{
    if (!m_current || sender() != m_current)
        return;
    const int pause = m_current->pauseAfterMs();
    forgetCurrent();
    scheduleNext(pause);
}

void MacroRun::onLoopIndex()
{
    if (!m_current || sender() != m_current)
        return;
    m_workDone = true;
    m_lastOk = true;
    scheduleNext(1);
}

void MacroRun::onStepEnd(int n)
{
    if (m_current && sender() == m_current)
        endRun(n);
}

void MacroRun::endRun(int n)
{
    if (m_ended)
        return;
    m_ended = true;
    m_stepTimer.stop();
    emit workEndSignalse(n);
}
