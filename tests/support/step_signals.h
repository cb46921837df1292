#pragma once

#include "engine/action_records.h"
#include "engine/step_runner.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

#include <memory>

namespace testsupport {

// Runs one step object of the runner's factory on the calling thread, as the runner would,
// and records the signals it sends.
class StepSignals : public QObject
{
    Q_OBJECT
public:
    struct Signal
    {
        enum Kind { Work, Delayed } kind;
        bool ok = false; // Work only
        qint64 msecs = 0; // since start()
    };

    explicit StepSignals(const MacroDialogNode &node);
    ~StepSignals() override;

    bool created() const { return m_step != nullptr; }
    // Calls the step's start(); returns how long it took.
    qint64 start();
    bool waitForDelayed(int timeoutMs = 10000);

    const QList<Signal> &received() const { return m_signals; }
    // Signals that arrived while start() ran (the contract wants none).
    int duringStart() const { return m_duringStart; }
    // The contract: one Work with `ok`, then one Delayed, both after start() returned.
    bool keptContract(bool ok) const;

private:
    StepState m_state;
    std::unique_ptr<StepRunner> m_step;
    QList<Signal> m_signals;
    QElapsedTimer m_clock;
    bool m_starting = false;
    int m_duringStart = 0;
};

} // namespace testsupport
