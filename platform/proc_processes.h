#pragma once

#include "platform/processes.h"

namespace platform {

// Processes through /proc and signals sent over a pidfd (so a recycled process id can never
// receive them).
class ProcProcesses : public Processes
{
public:
    explicit ProcProcesses(int graceMs = 1000);

    QList<ProcessEntry> list() override;
    bool start(const QString &program, const QStringList &arguments, qint64 *pid = nullptr) override;
    bool terminate(qint64 pid) override;

    // Does /proc say that pid runs with our real and effective user id?
    static bool ownedByUs(qint64 pid);
    // The program's file name as /proc/<pid>/exe names it; empty when unreadable.
    static QString programName(qint64 pid);

private:
    int m_graceMs;
};

} // namespace platform
