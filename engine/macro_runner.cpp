#include "engine/macro_runner.h"

#include "engine/engine_log.h"
#include "engine/macro_run.h"
#include "platform/input.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMutex>
#include <QMutexLocker>

namespace {

// Every step notices a stop within milliseconds (sliced sleeps, calls to the GUI thread that
// give up); past this a run is reported as stuck.
constexpr unsigned long kStopWaitMs = 2000;

struct Registration
{
    QMutex mutex;
    QString name;
    macroThreadWorks *runner = nullptr;
};

Registration &registration()
{
    static Registration r;
    return r;
}

void registerRun(macroThreadWorks *runner, const QString &name)
{
    Registration &r = registration();
    QMutexLocker lock(&r.mutex);
    r.name = name;
    r.runner = runner;
}

} // namespace

QString currentMacroName()
{
    Registration &r = registration();
    QMutexLocker lock(&r.mutex);
    return r.name;
}

macroThreadWorks *currentMacroThread()
{
    Registration &r = registration();
    QMutexLocker lock(&r.mutex);
    return r.runner;
}

bool clearMacroRegistration(const macroThreadWorks *runner)
{
    Registration &r = registration();
    QMutexLocker lock(&r.mutex);
    if (!runner || r.runner != runner)
        return false;
    r.name.clear();
    r.runner = nullptr;
    return true;
}

macroThreadWorks::macroThreadWorks(const StepList *steps, const QString &name, QObject *parent)
    : QThread(parent)
    , m_steps(steps)
    , m_name(name)
{
    // Every runner registers, whatever its name: nested macros run inside their parent's
    // thread without a runner of their own, so a name cannot hide a run from the stop keys.
    registerRun(this, name);
}

macroThreadWorks::~macroThreadWorks()
{
    if (isRunning()) {
        requestStop();
        if (!wait(kStopWaitMs)) {
            // Never terminate(): it would leave the thread's locks held for ever. Destroying a
            // running thread would abort the program, so the only way on is to wait.
            qCCritical(lcEngine) << "macro run" << m_name << "did not stop within" << kStopWaitMs
                                 << "ms; still waiting for it";
            wait();
        }
    }
    clearMacroRegistration(this);
}

void macroThreadWorks::requestStop()
{
    requestInterruption();
    quit();
}

void macroThreadWorks::stopAndDelete()
{
    requestStop();
    // Connected before the check, so an end in between is not missed; a second deleteLater
    // is harmless.
    connect(this, &QThread::finished, this, &QObject::deleteLater);
    if (!isRunning())
        deleteLater();
}

void macroThreadWorks::run()
{
    // What this run (nested macros and playbacks in it included) presses is booked for it,
    // so that its end lets go of that and nothing of other activities.
    platform::InputOwnerScope owner(this);
    {
        RunSettings settings;
        settings.firstStepDelayMs = m_firstStepDelayMs;
        settings.onStep = [this](int depth, int index) { emit stepStarted(depth, index); };
        MacroRun run(m_steps, std::move(settings));
        // The run lives on this thread and the runner object on its creator's: emitting the
        // runner's signal here lets its receivers get it queued on their own threads.
        connect(
            &run, &MacroRun::workEndSignalse, this, &macroThreadWorks::workEndSignalse, Qt::DirectConnection);
        run.start();
        QEventLoop loop;
        loop.exec();
    }
    // Step objects handed to deleteLater go now, on the thread they live on.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::input().releaseOwned(this);
    clearMacroRegistration(this);
}
