#pragma once

#include <functional>

namespace testsupport {

// The median of `runs` timings, in milliseconds, of work alone; prepare (untimed) runs
// before each of them.
double medianMs(int runs, const std::function<void()> &prepare, const std::function<void()> &work);

} // namespace testsupport
