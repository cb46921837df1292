/*
 * Builds one step through the factory with a single-step state and records each Work and Delayed
 * signal with its time on a clock that start() starts. m_starting marks the span of the step's own
 * start(), so signals sent inside it are counted apart.
 */
#include "step_signals.h"

#include "engine/step_factory.h"

#include <QTest>

namespace testsupport {

StepSignals::StepSignals(const MacroDialogNode &node)
{
    m_state.stepCount = 1;
    m_state.stepResults = QByteArray(1, 0);
    m_step = createStepRunner(node, m_state);
    if (!m_step)
        return;
    // Connections exist only when creation succeeded; start() needs created() to be true.
    connect(m_step.get(), &StepRunner::workSignalse, this, [this](bool ok) {
        m_duringStart += m_starting ? 1 : 0;
        m_signals.append({ Signal::Work, ok, m_clock.elapsed() });
    });
    connect(m_step.get(), &StepRunner::delayedSignalse, this, [this] {
        m_duringStart += m_starting ? 1 : 0;
        m_signals.append({ Signal::Delayed, false, m_clock.elapsed() });
    });
}

StepSignals::~StepSignals() = default;

qint64 StepSignals::start()
{
    m_clock.start();
    m_starting = true;
    m_step->start();
    m_starting = false;
    return m_clock.elapsed();
}

bool StepSignals::waitForDelayed(int timeoutMs)
{
    return QTest::qWaitFor(
        [this] {
            for (const Signal &s : m_signals)
                if (s.kind == Signal::Delayed)
                    return true;
            return false;
        },
        timeoutMs);
}

bool StepSignals::keptContract(bool ok) const
{
    // Exactly two signals, Work then Delayed, with Delayed not earlier than Work, and none during
    // start().
    return m_duringStart == 0 && m_signals.size() == 2 && m_signals[0].kind == Signal::Work
        && m_signals[0].ok == ok && m_signals[1].kind == Signal::Delayed
        && m_signals[1].msecs >= m_signals[0].msecs;
}

} // namespace testsupport
