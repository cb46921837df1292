#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace platform {

// One running process: its id and the file name of its program (without folder).
struct ProcessEntry
{
    qint64 pid = 0;
    QString name;
};

// Starting programs and closing running ones. Closing is limited to the processes of the
// user this program runs as: a macro must never reach into other users' programs.
class Processes
{
public:
    virtual ~Processes() = default;

    // The current user's processes, in the system's order; empty when they cannot be read.
    virtual QList<ProcessEntry> list() = 0;
    // Starts program with arguments (never through a shell), detached from us, in our own
    // working folder. pid receives the new process's id when given.
    virtual bool start(const QString &program, const QStringList &arguments, qint64 *pid = nullptr) = 0;
    // Asks the process to end and, if it has not after a short grace, ends it. Refuses
    // (false) a process of another user. True once the process has gone.
    virtual bool terminate(qint64 pid) = 0;
};

Processes &processes();
std::unique_ptr<Processes> setProcesses(std::unique_ptr<Processes> replacement);

} // namespace platform
