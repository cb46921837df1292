#pragma once

#include <exception>
#include <functional>

class QThread;

// How many threads runInParallel uses for count pieces of work: at most one per core that this
// process may run on, the calling thread included.
int parallelSlots(int count);

// Makes parallelSlots count as if this process could run on `cores` cores (0: as it can), so
// that tests see what another machine's searches would; the shared threads stay as they are.
void setParallelCoresForTests(int cores);

// Runs work(i) for i in [0, count) on parallelSlots(count) threads (the calling thread is one of
// them) and returns when every call has returned. One slot runs inline.
// When a call throws, calls not yet begun are left out and the first exception thrown, on
// whichever thread, is rethrown to the caller once every call begun has returned.
void runInParallel(int count, const std::function<void(int index)> &work);
// The same, telling each call its thread's slot (0 .. parallelSlots(count) - 1): calls on the
// same slot never overlap, so they can share that slot's scratch memory.
void runInParallelSlots(int count, const std::function<void(int index, int slot)> &work);

// What runInParallel throws when the thread watched for a stop (StopWatchScope) was asked to
// stop: the calls not yet begun are left out, and the search that made it ends early.
class SearchStopped : public std::exception
{
public:
    const char *what() const noexcept override;
};

// While it lives, runInParallel calls made on the calling thread (and the calls nested in their
// pieces) look before each piece whether this thread was asked to stop
// (QThread::requestInterruption, a macro run's stop) and then throw SearchStopped. A long search
// sets one on the thread it runs for, and catches SearchStopped: nothing else ever sees it.
// Scopes nest.
class StopWatchScope
{
public:
    StopWatchScope();
    ~StopWatchScope();
    StopWatchScope(const StopWatchScope &) = delete;
    StopWatchScope &operator=(const StopWatchScope &) = delete;

private:
    QThread *m_previous;
};

// Whether the calling thread is inside a StopWatchScope (or a piece of a watched run).
bool stopIsWatched();
// Whether the thread that the calling thread's calls watch (see StopWatchScope) was asked to
// stop; false outside every scope. For long work of a search outside runInParallel.
bool watchedStopRequested();

// Starts the threads that runInParallel shares now rather than on its first call.
void startParallelWorkers();
