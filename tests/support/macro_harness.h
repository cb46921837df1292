#pragma once

#include "engine/action_records.h"
#include "engine/macro_runner.h"

#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QStringList>

#include <memory>

namespace testsupport {

// Step builders for flow steps (step numbers count from 1, as in the records).
MacroDialogNode waitStep(qint32 value = 0, quint8 unit = 0);
MacroDialogNode loopStep(
    qint32 loopStart, qint32 passes, bool endless = false, quint8 afterLoop = 0, qint32 afterStep = 0);
MacroDialogNode jumpStep(qint32 target, qint32 maxJumps, bool returnBack = false, qint32 returnSteps = 0,
    quint8 afterMax = 0, qint32 afterStep = 0);
MacroDialogNode ifJumpStep(qint32 judgeStep, bool okJump, qint32 okStep, bool failJump, qint32 failStep);
MacroDialogNode stopMacroStep(quint8 scope);
MacroDialogNode insertMacroStep(const QString &path);
// A node as a damaged file leaves it: a kind outside 0..21 and no record.
MacroDialogNode brokenStep();

// Runs a step list on a macroThreadWorks and records what happened.
class MacroProbe : public QObject
{
    Q_OBJECT
public:
    struct Step
    {
        int depth;
        int index;
        qint64 msecs; // since start()
    };

    // Takes the list; the runner is named `name` and registers as the current run.
    explicit MacroProbe(
        StepList steps, int firstStepDelayMs = 10, const QString &name = QStringLiteral("probe"));
    ~MacroProbe() override;

    void start();
    // Waits (serving events) for the first workEndSignalse; false on time-out.
    bool waitForEnd(int timeoutMs = 20000);
    // Waits until `count` steps have started.
    bool waitForSteps(int count, int timeoutMs = 20000);
    // requestStop() and waits for the thread; returns the milliseconds it took.
    qint64 stopAndWait(int timeoutMs = 10000);

    macroThreadWorks *runner() const { return m_runner.get(); }
    StepList &steps() { return m_steps; }
    QList<Step> started() const;
    // Step numbers from 1, nested ones prefixed by one ">" per level: "1 2 >1 >2 3".
    QString trace() const;
    QList<int> endCodes() const { return m_endCodes; }
    qint64 elapsed() const { return m_clock.elapsed(); }

private:
    StepList m_steps;
    std::unique_ptr<macroThreadWorks> m_runner;
    mutable QMutex m_mutex;
    QList<Step> m_started;
    QList<int> m_endCodes;
    QElapsedTimer m_clock;
};

} // namespace testsupport
