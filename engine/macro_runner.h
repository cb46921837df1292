#pragma once

#include "engine/action_records.h"

#include <QString>
#include <QThread>

// Runs a macro on a thread of its own: the steps of the list one after another through a
// MacroRun in the thread's event loop, from start() until the thread is asked to stop.
//
// Calling order: construct (registers the run, see below); connect workEndSignalse; start();
// on workEndSignalse, or to stop, stopAndDelete() (or requestStop() and a bounded wait()). The
// run ends by itself only as far as workEndSignalse: the thread keeps its loop until asked to
// stop.
//
// Stopping is cooperative: requestStop() quits the loop and interrupts the blocking waits of
// the step that runs (sleepUnlessStopped, calls to the GUI thread), so the thread ends within a
// few milliseconds even in a long wait, a clipboard paste, a nested macro or a playback. When
// the thread ends it destroys every step object of the run, releases the buttons and keys this
// run pressed and still holds (those of other activities stay down) and clears the
// registration if it still names this runner.
class macroThreadWorks : public QThread
{
    Q_OBJECT
public:
    // steps: borrowed, must outlive the thread.
    macroThreadWorks(const StepList *steps, const QString &name, QObject *parent = nullptr);
    // Stops the thread and waits for it; never leaves a running thread behind. The GUI thread
    // should rather use stopAndDelete(), which never waits.
    ~macroThreadWorks() override;

    QString name() const { return m_name; }
    // From any thread.
    void requestStop();
    // requestStop(), and the object deletes itself (on its own thread's event loop) once the
    // run's thread has ended, at once if it is not running. The caller gives up ownership.
    void stopAndDelete();
    // The wait before the first step of this run and of its nested macros; 1000 ms unless a
    // test shortens it. Set it before start().
    void setFirstStepDelay(int ms) { m_firstStepDelayMs = ms; }

signals:
    // The run asks to end: 0 past its last step (or a step ended the macro), 1 a stop step
    // ended the whole run, 2 a stop step ended this macro, 3 a step ended without its result.
    void workEndSignalse(int n);
    // A step is about to run: depth 0 for this macro's own steps, more inside nested macros;
    // index counts from 0. Emitted on the runner's thread.
    void stepStarted(int depth, int index);

protected:
    void run() override;

private:
    const StepList *m_steps;
    const QString m_name;
    int m_firstStepDelayMs = 1000;
};

// The process-wide registration of the running top-level macro, read by the pages and the
// hot-key dispatcher to know whether a macro runs. Safe from any thread.
QString currentMacroName();
macroThreadWorks *currentMacroThread();
// Clears the registration when it names `runner` (a caller that gave up a stuck run);
// a newer run's registration stays. Returns whether it was cleared.
bool clearMacroRegistration(const macroThreadWorks *runner);
