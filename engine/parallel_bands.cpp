#include "engine/parallel_bands.h"

#include <QThread>

#include <sched.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// The cores this process may use (taskset, cgroups' cpusets), not all the machine has.
int usableCores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return qMax(1, QThread::idealThreadCount());
}

int cores()
{
    static const int count = usableCores();
    return count;
}

std::atomic<int> coresForTests { 0 };

// The thread whose stop ends the runInParallel calls made on this thread; pieces run on other
// threads, so each call captures it when it starts.
thread_local QThread *t_watched = nullptr;

// One runInParallelSlots call: its calls are taken in order by the caller (slot 0) and by
// whichever helpers join it, each under a slot of its own.
struct Job
{
    const std::function<void(int, int)> &work;
    const int count;
    const int slotCount;
    std::atomic<int> next { 0 };
    int slotsTaken = 1; // the caller's; guarded by the pool's mutex, as are the two below
    int helpersInside = 0;
    bool open = true;
    // The first exception of any call, for the caller to rethrow once the job is withdrawn:
    // one escaping a helper would end the program.
    std::atomic<bool> failed { false };
    std::exception_ptr error {};

    bool wantsHelp() const { return open && slotsTaken < slotCount && next.load() < count; }

    void drain(int slot) noexcept
    {
        try {
            for (int i = next++; i < count; i = next++)
                work(i, slot);
        } catch (...) {
            if (!failed.exchange(true))
                error = std::current_exception();
            next = count; // the calls not yet begun are left out
        }
    }
};

// Helper threads made once and kept: a search runs many short parallel passes, and new
// threads for each cost about a millisecond, several the first time. The caller always works
// on its own job too, so a job finishes even when every helper is busy elsewhere.
class WorkerPool
{
public:
    // A thread that cannot start (memory runs out) throws here and is tried again next time.
    void start()
    {
        if (m_started.load() == cores() - 1)
            return;
        std::lock_guard<std::mutex> lock(m_startMutex);
        for (int i = m_started.load(); i < cores() - 1; m_started.store(++i))
            std::thread([this] { serve(); }).detach();
    }

    void run(Job &job)
    {
        start();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_jobs.push_back(&job);
        }
        m_wake.notify_all();
        job.drain(0);
        {
            // Helpers must be done with the job before it goes.
            std::unique_lock<std::mutex> lock(m_mutex);
            job.open = false;
            m_jobs.remove(&job);
            m_left.wait(lock, [&job] { return job.helpersInside == 0; });
        }
        if (job.error)
            std::rethrow_exception(job.error);
    }

private:
    Job *jobWantingHelp()
    {
        for (Job *job : m_jobs)
            if (job->wantsHelp())
                return job;
        return nullptr;
    }

    void serve()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            Job *job = nullptr;
            m_wake.wait(lock, [&] { return (job = jobWantingHelp()) != nullptr; });
            const int slot = job->slotsTaken++;
            ++job->helpersInside;
            lock.unlock();
            job->drain(slot);
            lock.lock();
            if (--job->helpersInside == 0 && !job->open)
                m_left.notify_all();
        }
    }

    std::atomic<int> m_started { 0 }; // threads
    std::mutex m_startMutex;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_left;
    std::list<Job *> m_jobs;
};

// Never destroyed: its threads wait on it until the process ends.
WorkerPool &pool()
{
    static auto *instance = new WorkerPool;
    return *instance;
}

} // namespace

int parallelSlots(int count)
{
    const int forced = coresForTests.load();
    return qMax(1, qMin(count, forced > 0 ? forced : cores()));
}

void setParallelCoresForTests(int cores)
{
    coresForTests.store(cores);
}

void startParallelWorkers()
{
    pool().start();
}

const char *SearchStopped::what() const noexcept
{
    return "the search was stopped";
}

StopWatchScope::StopWatchScope()
    : m_previous(std::exchange(t_watched, QThread::currentThread()))
{
}

StopWatchScope::~StopWatchScope()
{
    t_watched = m_previous;
}

bool stopIsWatched()
{
    return t_watched != nullptr;
}

bool watchedStopRequested()
{
    return t_watched && t_watched->isInterruptionRequested();
}

namespace {

// Makes the calling thread's calls watch `thread` for the object's life.
class Watching
{
public:
    explicit Watching(QThread *thread)
        : m_previous(std::exchange(t_watched, thread))
    {
    }
    ~Watching() { t_watched = m_previous; }

private:
    QThread *const m_previous;
};

void runPieces(int count, const std::function<void(int index, int slot)> &work)
{
    const int slotCount = parallelSlots(count);
    if (slotCount <= 1) {
        for (int i = 0; i < count; ++i)
            work(i, 0);
        return;
    }
    Job job { work, count, slotCount };
    pool().run(job);
}

} // namespace

void runInParallelSlots(int count, const std::function<void(int index, int slot)> &work)
{
    QThread *const watched = t_watched;
    if (!watched) {
        runPieces(count, work);
        return;
    }
    runPieces(count, [&work, watched](int index, int slot) {
        // Calls nested in the piece, on whatever thread it runs, watch the same thread.
        const Watching nested(watched);
        if (watchedStopRequested())
            throw SearchStopped();
        work(index, slot);
    });
}

void runInParallel(int count, const std::function<void(int index)> &work)
{
    runInParallelSlots(count, [&work](int index, int) { work(index); });
}
