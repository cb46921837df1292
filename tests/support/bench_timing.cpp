/*
 * Times work alone over several runs, with untimed preparation before each, and returns the median
 * in milliseconds.
 */
#include "support/bench_timing.h"

#include <QElapsedTimer>

#include <algorithm>
#include <vector>

namespace testsupport {

double medianMs(int runs, const std::function<void()> &prepare, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        prepare();
        QElapsedTimer t;
        t.start();
        work();
        times.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    // With 4 runs this picks index 2, the upper of the two middle times.
    return times[times.size() / 2];
}

} // namespace testsupport
