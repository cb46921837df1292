#include "engine/parallel_bands.h"

#include <QThread>

#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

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

} // namespace

int parallelSlots(int count)
{
    static const int cores = usableCores();
    return qMax(1, qMin(count, cores));
}

void runInParallelSlots(int count, const std::function<void(int index, int slot)> &work)
{
    const int threads = parallelSlots(count);
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            work(i, 0);
        return;
    }
    std::atomic<int> next{0};
    auto drain = [&](int slot) {
        for (int i = next++; i < count; i = next++)
            work(i, slot);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int slot = 1; slot < threads; ++slot)
        helpers.emplace_back(drain, slot);
    drain(0);
    for (std::thread &h : helpers)
        h.join();
}

void runInParallel(int count, const std::function<void(int index)> &work)
{
    runInParallelSlots(count, [&work](int index, int) { work(index); });
}
