#include "macro_harness.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMutexLocker>
#include <QtTest>

namespace testsupport {

MacroDialogNode waitStep(qint32 value, quint8 unit)
{
    StopData d;
    d.timed = unit == 6 ? 0 : 1;
    d.value = value;
    d.unit = unit;
    return makeActionNode(d);
}

MacroDialogNode loopStep(qint32 loopStart, qint32 passes, bool endless, quint8 afterLoop, qint32 afterStep)
{
    CycleData d;
    d.loopStart = loopStart;
    d.passes = passes;
    d.loopForever = endless;
    d.afterLoop = afterLoop;
    d.afterStep = afterStep;
    return makeActionNode(d);
}

MacroDialogNode jumpStep(
    qint32 target, qint32 maxJumps, bool returnBack, qint32 returnSteps, quint8 afterMax, qint32 afterStep)
{
    JumpIndexData d;
    d.target = target;
    d.maxJumps = maxJumps;
    d.returnBack = returnBack;
    d.returnSteps = returnSteps;
    d.afterMax = afterMax;
    d.afterStep = afterStep;
    return makeActionNode(d);
}

MacroDialogNode ifJumpStep(qint32 judgeStep, bool okJump, qint32 okStep, bool failJump, qint32 failStep)
{
    IfjumpIndexData d;
    d.judgeStep = judgeStep;
    d.okJump = okJump;
    d.okStep = okStep;
    d.failJump = failJump;
    d.failStep = failStep;
    return makeActionNode(d);
}

MacroDialogNode stopMacroStep(quint8 scope)
{
    StopMacroData d;
    d.scope = scope;
    return makeActionNode(d);
}

MacroDialogNode insertMacroStep(const QString &path)
{
    InsertMacroData d;
    d.path = path;
    return makeActionNode(d);
}

MacroDialogNode brokenStep()
{
    MacroDialogNode node;
    node.kind = 99;
    return node;
}

MacroProbe::MacroProbe(StepList steps, int firstStepDelayMs, const QString &name)
    : m_steps(std::move(steps))
    , m_runner(std::make_unique<macroThreadWorks>(&m_steps, name))
{
    m_runner->setFirstStepDelay(firstStepDelayMs);
    // Stamped on the runner's thread as the step starts, not when the test thread gets to it.
    connect(
        m_runner.get(), &macroThreadWorks::stepStarted, this,
        [this](int depth, int index) {
            QMutexLocker lock(&m_mutex);
            m_started.append({ depth, index, m_clock.elapsed() });
        },
        Qt::DirectConnection);
    connect(
        m_runner.get(), &macroThreadWorks::workEndSignalse, this, [this](int n) { m_endCodes.append(n); });
}

MacroProbe::~MacroProbe() = default;

void MacroProbe::start()
{
    m_clock.start();
    m_runner->start();
}

bool MacroProbe::waitForEnd(int timeoutMs)
{
    return QTest::qWaitFor([this] { return !m_endCodes.isEmpty(); }, timeoutMs);
}

bool MacroProbe::waitForSteps(int count, int timeoutMs)
{
    return QTest::qWaitFor([this, count] { return started().size() >= count; }, timeoutMs);
}

QList<MacroProbe::Step> MacroProbe::started() const
{
    QMutexLocker lock(&m_mutex);
    return m_started;
}

qint64 MacroProbe::stopAndWait(int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    m_runner->requestStop();
    m_runner->wait(QDeadlineTimer(timeoutMs));
    const qint64 took = t.elapsed();
    // Let the queued signals of the thread's last moments arrive.
    QCoreApplication::processEvents();
    return took;
}

QString MacroProbe::trace() const
{
    QStringList parts;
    for (const Step &s : started())
        parts << QString(s.depth, QLatin1Char('>')) + QString::number(s.index + 1);
    return parts.join(QLatin1Char(' '));
}

} // namespace testsupport
