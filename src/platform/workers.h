// Background work. Every thread the program starts that reads its state belongs to a
// TaskGroup, whose owner finishes or cancels it before freeing what it reads: the glyph
// atlas's render workers and cache write, the tools' packing workers and the PNG reader's
// stream check. Not so the audio device's thread, which is SDL's: close_sound_output in
// platform/sound.h stops it.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>
#include <vector>

namespace vesk {

// Threads started for one owner, driven from the owner's thread. They end before the group
// does: its destruction cancels and joins them, so a group declared after the state its
// tasks read also guards the end of the program.
class TaskGroup {
  public:
    TaskGroup() = default;
    ~TaskGroup();
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;

    // Runs `task` on a thread of its own; false when no thread can be made (the owner then
    // does the work itself, or with fewer threads).
    bool start(std::function<void()> task);
    // Started tasks not yet waited for.
    size_t size() const { return threads_.size(); }
    // What the tasks read to stop early: set by cancel() until the next wait() returns.
    const std::atomic<bool>& cancelled() const { return cancel_; }
    // Asks the tasks to stop; wait() then joins them.
    void cancel() { cancel_ = true; }
    // Returns once every started task has.
    void wait();

  private:
    std::vector<std::thread> threads_;
    std::atomic<bool> cancel_{false};
};

// Threads the machine runs at once, at least 1.
int worker_count();

// Runs work(i) for every i below `count` on up to `workers` threads, and done(i) on the
// calling thread in order of i, each once its work(i) has returned: what done does is
// independent of the threads' timing. No work starts more than `workers` items ahead of
// the last done, so at most that many results wait at any time. With one worker (or when no
// thread can be made) all runs on the calling thread. An exception from work(i) is thrown
// again where done(i) would run; one from done stops the workers and goes on to the caller.
void run_in_order(size_t count, int workers, const std::function<void(size_t)>& work,
                  const std::function<void(size_t)>& done);

}  // namespace vesk
