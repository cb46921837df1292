/*
 * Carries out the four system step kinds. Each start() acts at once on the runner's thread and
 * turns the platform call's result into ok. It then ends through finishAfterDelay with the
 * record's delay pair, or through finishSoon for the power step. Each runner keeps only a
 * reference to its record, which holdRecord keeps alive as long as the step.
 */
#include "engine/system_steps.h"

#include "engine/engine_log.h"
#include "engine/my_define_input.h"
#include "platform/power.h"
#include "platform/processes.h"
#include "platform/shell.h"

#include <QFileInfo>

run_exe::run_exe(const ExeData &record)
    : m_record(record)
{
}

bool run_exe::closeProgram(const QString &name)
{
    if (name.isEmpty())
        return false;
    auto &processes = platform::processes();
    bool ok = false;
    bool matched = false;
    // Every matching process is ended, not just the first. ok is overwritten on each match, so the
    // last terminate call decides the result.
    for (const platform::ProcessEntry &entry : processes.list()) {
        if (entry.name != name)
            continue;
        matched = true;
        ok = processes.terminate(entry.pid);
    }
    if (!matched)
        qCInfo(lcEngine) << "close program: nothing of ours runs" << name;
    return ok;
}

void run_exe::start()
{
    const bool ok = m_record.start ? platform::processes().start(m_record.path, m_record.arguments)
                                   : closeProgram(QFileInfo(m_record.path).fileName());
    finishAfterDelay(ok, m_record.delayUnit, m_record.delayValue);
}

run_web::run_web(const WebData &record)
    : m_record(record)
{
}

void run_web::start()
{
    finishAfterDelay(MyDefine::openUrl(m_record.url), m_record.delayUnit, m_record.delayValue);
}

run_file::run_file(const FileData &record)
    : m_record(record)
{
}

void run_file::start()
{
    finishAfterDelay(platform::shell().openPath(m_record.path), m_record.delayUnit, m_record.delayValue);
}

run_computer::run_computer(const ComputerData &record)
    : m_record(record)
{
}

void run_computer::start()
{
    using platform::PowerAction;
    static const PowerAction actions[]
        = { PowerAction::PowerOff, PowerAction::Reboot, PowerAction::Hibernate, PowerAction::Suspend };
    bool ok = false;
    // Indices 0 to 3 pick the actions in the order of the array. Any other value is logged and
    // reported as failure.
    if (m_record.action < std::size(actions))
        ok = platform::power().perform(actions[m_record.action]);
    else
        qCWarning(lcEngine) << "computer step: unknown action" << m_record.action;
    finishSoon(ok);
}
