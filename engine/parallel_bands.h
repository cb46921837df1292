#pragma once

#include <functional>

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

// Starts the threads that runInParallel shares now rather than on its first call.
void startParallelWorkers();
