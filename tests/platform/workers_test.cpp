/*
 * Tests run_in_order and TaskGroup. run_in_order(count, workers, work, done) must call done for
 * indices 0 to count-1 in ascending order, each after its own work. It must never start work for
 * an index `workers` or more past the last done item. An exception from work or done must reach
 * the caller once every earlier item is done. A TaskGroup must cancel and join its tasks when
 * destroyed, and after cancel and wait it must hold no tasks and have a cleared cancel flag, so it
 * can start more.
 */
#include "platform/workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vesk {
namespace {

TEST(Workers, DoneRunsInOrderAndWorkStaysWithinReach) {
    for (int workers : {1, 2, 8}) {
        const size_t count = 200;
        // -1 marks an item whose work has not run; done checks for i * 3, so it must see the
        // work's write.
        std::vector<int> results(count, -1);
        std::vector<size_t> order;
        std::atomic<size_t> done_count{0};
        std::atomic<bool> too_far{false};
        run_in_order(
            count, workers,
            [&](size_t i) {
                // Never more than `workers` items ahead of the last done.
                if (i >= done_count.load() + static_cast<size_t>(workers)) too_far = true;
                results[i] = static_cast<int>(i * 3);
            },
            [&](size_t i) {
                EXPECT_EQ(results[i], static_cast<int>(i * 3));
                // order is pushed without a lock, so done calls must not overlap.
                order.push_back(i);
                ++done_count;
            });
        std::vector<size_t> expected(count);
        for (size_t i = 0; i < count; ++i)
            expected[i] = i;
        EXPECT_EQ(order, expected) << workers;
        EXPECT_FALSE(too_far) << workers;
    }
    // With zero items neither callback may run.
    run_in_order(
        0, 4, [](size_t) { FAIL(); }, [](size_t) { FAIL(); });
    EXPECT_GE(worker_count(), 1);
}

TEST(Workers, ExceptionsReachTheCallerInOrder) {
    for (int workers : {1, 4}) {
        std::vector<size_t> done;
        EXPECT_THROW(run_in_order(
                         50, workers,
                         [](size_t i) {
                             if (i == 7) throw std::runtime_error("work");
                         },
                         [&](size_t i) { done.push_back(i); }),
                     std::runtime_error);
        EXPECT_EQ(done.size(), 7u) << workers;  // every item before the failed one

        done.clear();
        EXPECT_THROW(run_in_order(
                         50, workers, [](size_t) {},
                         [&](size_t i) {
                             // The throw comes before the push, so only items 0, 1 and 2 are
                             // recorded.
                             if (i == 3) throw std::logic_error("done");
                             done.push_back(i);
                         }),
                     std::logic_error);
        EXPECT_EQ(done.size(), 3u) << workers;
    }
}

// A group's tasks end before the group does, cancelled; after a wait the group serves again
// with its cancel flag cleared.
TEST(TaskGroup, EndsItsTasksBeforeItGoesAndServesAgainAfterAWait) {
    std::atomic<int> ended{0};
    {
        TaskGroup group;
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(group.start([&] {
                while (!group.cancelled())
                    std::this_thread::yield();
                ++ended;
            }));
        EXPECT_EQ(group.size(), 3u);
    }
    EXPECT_EQ(ended, 3);

    TaskGroup group;
    ASSERT_TRUE(group.start([&] {
        while (!group.cancelled())
            std::this_thread::yield();
    }));
    // Cancel has to come first: the task loops until it is cancelled, so wait alone would never
    // return.
    group.cancel();
    group.wait();
    EXPECT_EQ(group.size(), 0u);
    EXPECT_FALSE(group.cancelled());
    bool ran = false;
    ASSERT_TRUE(group.start([&] { ran = !group.cancelled(); }));
    group.wait();
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace vesk
