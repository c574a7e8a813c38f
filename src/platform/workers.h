// Work spread over threads for the tools; the engine itself runs on one thread.
#pragma once

#include <cstddef>
#include <functional>

namespace vesk {

// Threads the machine runs at once, at least 1.
int worker_count();

// Runs work(i) for every i below `count` on up to `workers` threads, and done(i) on the
// calling thread in order of i, each once its work(i) has returned: what done does is
// independent of the threads' timing. No work starts more than `workers` items ahead of
// the last done, so at most that many results wait at any time. With one worker all runs
// on the calling thread. An exception from work(i) is thrown again where done(i) would
// run; one from done stops the workers and goes on to the caller.
void run_in_order(size_t count, int workers, const std::function<void(size_t)>& work,
                  const std::function<void(size_t)>& done);

}  // namespace vesk
