#include <gtest/gtest.h>

#include <tuple>

#include "platform/graphs.h"
#include "platform/kit.h"
#include "test_support.h"

namespace vesk {
namespace {

class HeadlessKit : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_EQ(test::start_headless_kit(320, 180), 0); }
    void TearDown() override { dxlib_end(); }
};

TEST_F(HeadlessKit, ClockAdvancesSixteenMillisecondsAFlipAndBySleeps) {
    int t0 = dxlib_get_now_count();
    dxlib_screen_flip();
    EXPECT_EQ(dxlib_get_now_count() - t0, 16);
    for (int i = 0; i < 59; ++i)
        dxlib_screen_flip();
    EXPECT_EQ(dxlib_get_now_count() - t0, 960);
    dxlib_sleep(100);
    EXPECT_EQ(dxlib_get_now_count() - t0, 1060);
    // The clock wraps at 31 bits.
    kit_state.virtual_now = 0x7FFFFFF8u;
    dxlib_screen_flip();
    EXPECT_EQ(dxlib_get_now_count(), 8);
    DateTime dt;
    kit_state.virtual_now = 61000;
    ASSERT_EQ(dxlib_get_date_time(&dt), 0);
    EXPECT_EQ(dt.year, 2000);
    EXPECT_EQ(dt.minute, 1);
    EXPECT_EQ(dt.second, 1);
}

TEST_F(HeadlessKit, ClockMovesForALoopThatOnlyWatchesIt) {
    // A time slice that never ends by itself must still run out headless.
    int t0 = dxlib_get_now_count();
    int reads = 0;
    while (dxlib_get_now_count() - t0 < 10 && reads < 1000000)
        ++reads;
    EXPECT_LT(reads, 1000000);
    // Fewer reads a millisecond (the fuzz game's setting) end the slice after fewer reads;
    // 0 counts as 1.
    kit_state.headless_reads_per_ms = 1;
    t0 = dxlib_get_now_count();
    reads = 0;
    while (dxlib_get_now_count() - t0 < 10 && reads < 1000000)
        ++reads;
    EXPECT_EQ(reads, 9);
    kit_state.headless_reads_per_ms = 0;
    t0 = dxlib_get_now_count();
    EXPECT_EQ(dxlib_get_now_count() - t0, 1);
    kit_state.headless_reads_per_ms = kHeadlessReadsPerMs;
    // A flip starts counting afresh: ordinary frames read the clock a few times and see
    // exactly 16 ms a flip.
    dxlib_screen_flip();
    int t1 = dxlib_get_now_count();
    dxlib_screen_flip();
    EXPECT_EQ(dxlib_get_now_count() - t1, 16);
}

TEST_F(HeadlessKit, GraphModeMakesTheBackBufferAndRefusesBadRequests) {
    int w = 0, h = 0;
    dxlib_get_draw_screen_size(&w, &h);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 180);
    EXPECT_EQ(dxlib_set_graph_mode(640, 360, 16, 60), 0);
    dxlib_get_draw_screen_size(&w, &h);
    EXPECT_EQ(w, 640);
    for (auto [gw, gh, bits] : {std::tuple{0, 100, 32}, {100, 16385, 32}, {100, 100, 24}})
        EXPECT_EQ(dxlib_set_graph_mode(gw, gh, bits, 60), -1);
    dxlib_get_draw_screen_size(&w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    EXPECT_EQ(dxlib_set_headless(false), -1);  // only before the start
    EXPECT_EQ(dxlib_set_draw_screen(kDrawScreenBack), 0);
    EXPECT_EQ(dxlib_set_draw_screen(0), -1);
}

TEST_F(HeadlessKit, StretchRateReadsBackExactlyUntilThePlayerResizes) {
    const double rate = 1040.0 / (180 + 64);
    EXPECT_EQ(dxlib_set_window_extend_rate(rate, -1.0), 0);
    EXPECT_EQ(dxlib_get_window_extend_rate(), rate);
    EXPECT_EQ(dxlib_set_window_extend_rate(0.0, -1.0), -1);
    EXPECT_EQ(dxlib_get_window_extend_rate(), rate);

    dxlib_change_window_mode(0);
    EXPECT_EQ(dxlib_get_window_extend_rate(), 1.0);
    dxlib_change_window_mode(1);
    EXPECT_EQ(dxlib_get_window_extend_rate(), rate);

    dxlib_set_window_extend_rate(1.0, -1.0);
    simulate_window_resize(640, 400);  // taller than 2x: the width decides
    EXPECT_EQ(dxlib_get_window_extend_rate(), 2.0);
    // Mouse positions come back in back-buffer units; the bars are outside.
    int x = 0, y = 0;
    EXPECT_TRUE(window_to_draw_screen(0, 20, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(window_to_draw_screen(639, 379, &x, &y));
    EXPECT_EQ(x, 319);
    EXPECT_EQ(y, 179);
    EXPECT_FALSE(window_to_draw_screen(10, 5, &x, &y));
    EXPECT_LT(y, 0);
    simulate_window_resize(320, 180);  // back at the size the kit asked for
    EXPECT_EQ(dxlib_get_window_extend_rate(), 1.0);
    simulate_window_resize(400, 400);
    dxlib_set_window_extend_rate(1.0, -1.0);  // setting it undoes the player's size
    EXPECT_EQ(dxlib_get_window_extend_rate(), 1.0);
}

TEST_F(HeadlessKit, DisplayQueries) {
    int w = 0, h = 0;
    dxlib_get_desktop_size(&w, &h);
    EXPECT_EQ(w, 1920);
    int count = dxlib_get_display_mode_count();
    ASSERT_GT(count, 0);
    DisplayMode m;
    EXPECT_EQ(dxlib_get_display_mode(0, &m), 0);
    EXPECT_EQ(dxlib_get_display_mode(count, &m), -1);
    EXPECT_EQ(dxlib_get_refresh_rate(), 60);
    EXPECT_EQ(dxlib_get_dpi(), 96);
    EXPECT_EQ(dxlib_get_active_flag(), 1);
    EXPECT_EQ(dxlib_process_messages(), 0);
    request_kit_close();
    EXPECT_EQ(dxlib_process_messages(), -1);
}

}  // namespace
}  // namespace vesk
