#include "engine/parallel_bands.h"

#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

void runInParallel(int count, const std::function<void(int)> &work)
{
    const int threads = qMin(count, qMax(1, QThread::idealThreadCount()));
    if (threads <= 1) {
        for (int i = 0; i < count; ++i)
            work(i);
        return;
    }
    std::atomic<int> next{0};
    auto drain = [&] {
        for (int i = next++; i < count; i = next++)
            work(i);
    };
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (int t = 1; t < threads; ++t)
        helpers.emplace_back(drain);
    drain();
    for (std::thread &h : helpers)
        h.join();
}
