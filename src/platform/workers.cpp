#include "platform/workers.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vesk {

int worker_count() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}

void run_in_order(size_t count, int workers, const std::function<void(size_t)>& work,
                  const std::function<void(size_t)>& done) {
    if (workers <= 1 || count <= 1) {
        for (size_t i = 0; i < count; ++i) {
            work(i);
            done(i);
        }
        return;
    }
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
    std::vector<std::thread> threads;
    struct Joiner {
        std::vector<std::thread>& threads;
        std::mutex& mutex;
        bool& stop;
        std::condition_variable& may_work;
        ~Joiner() {
            {
                std::lock_guard lock(mutex);
                stop = true;
            }
            may_work.notify_all();
            for (std::thread& t : threads)
                t.join();
        }
    } joiner{threads, mutex, stop, may_work};
    for (size_t t = 0; t < std::min(ahead, count); ++t)
        threads.emplace_back(worker);

    for (size_t i = 0; i < count; ++i) {
        std::exception_ptr error;
        {
            std::unique_lock lock(mutex);
            Slot& slot = slots[i % ahead];
            finished.wait(lock, [&] { return slot.ready; });
            error = slot.error;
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
