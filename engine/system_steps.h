#pragma once

// Step runners that act on the system: start or close a program (kind 18), open a web
// address (19), open a file or folder (20), and shut down, restart, hibernate or suspend the
// computer (21). Each acts at its start, on the runner's thread, and reports whether the
// action succeeded; a failure never ends the run.

#include "engine/action_records.h"
#include "engine/step_runner.h"

// Kind 18. Starting runs `path` with `arguments` (no shell), detached. Closing ends every
// process of this user whose program file is named like the file name of `path` (exactly,
// case-sensitive); the result is that of the last one, false when none ran.
class run_exe : public StepRunner
{
    Q_OBJECT
public:
    explicit run_exe(const ExeData &record);
    void start() override;

    // Closes every process of this user running a program called `name`.
    static bool closeProgram(const QString &name);

private:
    const ExeData &m_record;
};

// Kind 19: MyDefine::openUrl.
class run_web : public StepRunner
{
    Q_OBJECT
public:
    explicit run_web(const WebData &record);
    void start() override;

private:
    const WebData &m_record;
};

// Kind 20: opens the file with its program, or the folder in the file manager; false when
// nothing exists at the path.
class run_file : public StepRunner
{
    Q_OBJECT
public:
    explicit run_file(const FileData &record);
    void start() override;

private:
    const FileData &m_record;
};

// Kind 21. No after-step delay. Hibernate and sleep return only once the machine has woken up,
// so the run goes on with its next step after the resume.
class run_computer : public StepRunner
{
    Q_OBJECT
public:
    explicit run_computer(const ComputerData &record);
    void start() override;

private:
    const ComputerData &m_record;
};
