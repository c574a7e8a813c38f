#include "platform/signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "platform/signals_internal.h"

namespace vesk {
namespace {

// The clean-up on a stop signal waits for a temporary being made on another thread, but not
// for ever: should that thread never end its making (stuck on a lock the interrupted thread
// holds), the program still ends, by the signal, soon.
TEST(StopSignalsDeathTest, AMakingThatNeverEndsHoldsTheEndOnlyAWhile) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ::alarm(10);  // a wait without end: SIGALRM instead
            clean_up_on_stop_signals();
            std::atomic<bool> making(false);
            std::thread([&making] {
                const MakingTemporary stuck;
                making = true;
                for (;;)
                    ::pause();
            }).detach();
            while (!making)
                std::this_thread::yield();
            std::raise(SIGTERM);
            for (;;)
                ::pause();
        },
        testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace vesk
