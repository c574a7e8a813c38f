/*
 * Starts and joins background threads, and runs numbered work items on several threads while the
 * calling thread receives each result in item order. run_in_order keeps a ring of slots, one per
 * worker. Workers fill the slots and the caller empties them in order of i. The counters next_work
 * and next_done, guarded by one mutex, keep any worker from running more than `workers` items
 * ahead, so no slot is filled again before it is read.
 */
#include "platform/workers.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>

namespace vesk {

// Cancelling before joining lets tasks that poll cancelled() end early instead of running to
// completion.
TaskGroup::~TaskGroup() {
    cancel();
    wait();
}

// A failed thread creation throws std::system_error; it becomes false so the caller can fall back.
bool TaskGroup::start(std::function<void()> task) {
    try {
        threads_.emplace_back(std::move(task));
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

void TaskGroup::wait() {
    for (std::thread& thread : threads_)
        thread.join();
    threads_.clear();
    // The flag is reset only after every thread has joined, so a later round of tasks starts
    // uncancelled.
    cancel_ = false;
}

int worker_count() {
    const unsigned n = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown; one thread is then assumed.
    return n == 0 ? 1 : static_cast<int>(n);
}

void run_in_order(size_t count, int workers, const std::function<void(size_t)>& work,
                  const std::function<void(size_t)>& done) {
    const auto one_by_one = [&] {
        for (size_t i = 0; i < count; ++i) {
            work(i);
            done(i);
        }
    };
    if (workers <= 1 || count <= 1) return one_by_one();
    const size_t ahead = static_cast<size_t>(workers);
    struct Slot {
        bool ready = false;
        std::exception_ptr error;
    };
    std::vector<Slot> slots(ahead);  // item i in slot i % ahead
    std::mutex mutex;
    std::condition_variable may_work;
    std::condition_variable finished;
    size_t next_work = 0;
    size_t next_done = 0;
    bool stop = false;

    auto worker = [&] {
        for (;;) {
            size_t i = 0;
            {
                std::unique_lock lock(mutex);
                may_work.wait(lock, [&] {
                    // Item i is claimed only while i < next_done + ahead. With 4 workers, item 5
                    // waits until items 0 and 1 are done, which also frees slot 5 % 4 = 1 for it.
                    return stop || next_work >= count || next_work < next_done + ahead;
                });
                if (stop || next_work >= count) return;
                i = next_work++;
            }
            std::exception_ptr error;
            try {
                work(i);
            } catch (...) {
                error = std::current_exception();
            }
            {
                std::lock_guard lock(mutex);
                slots[i % ahead] = {true, error};
            }
            finished.notify_one();
        }
    };
    TaskGroup threads;
    // Declared after the group, so it ends first: the workers waiting for work are woken to
    // stop before the group joins them.
    struct Stopper {
        std::mutex& mutex;
        bool& stop;
        std::condition_variable& may_work;
        ~Stopper() {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            may_work.notify_all();
        }
    } stopper{mutex, stop, may_work};
    for (size_t t = 0; t < std::min(ahead, count); ++t)
        if (!threads.start(worker)) break;  // fewer threads do the same work
    if (threads.size() == 0) return one_by_one();

    for (size_t i = 0; i < count; ++i) {
        std::exception_ptr error;
        {
            std::unique_lock lock(mutex);
            Slot& slot = slots[i % ahead];
            finished.wait(lock, [&] { return slot.ready; });
            error = slot.error;
            // Cleared so the next item that uses this slot is waited for afresh.
            slot = {};
        }
        if (error) std::rethrow_exception(error);
        done(i);
        {
            std::lock_guard lock(mutex);
            ++next_done;
        }
        may_work.notify_all();
    }
}

}  // namespace vesk
