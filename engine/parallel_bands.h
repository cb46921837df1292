#pragma once

#include <functional>

// Runs work(i) for i in [0, count) on up to one thread per core (the calling thread is one of
// them) and returns when every call has returned. Small counts run inline.
void runInParallel(int count, const std::function<void(int)> &work);
