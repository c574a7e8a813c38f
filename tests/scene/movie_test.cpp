/*
 * Runs a script whose only command plays a movie, then steps the virtual clock 16 ms per drawn
 * frame and checks each picture's centre colour against the expected movie colour. Once the
 * renderer drops the movie graph, it checks that the effect has ended, the screen is black, the
 * extracted file is gone and nothing was reported.
 */
#include <gtest/gtest.h>

#include "data/media.h"
#include "movie_fixture.h"
#include "scene_fixture.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/slots.h"

namespace vesk {
namespace {

using MovieCommandTest = test::SceneTest;

// The script's movie plays in the renderer picture by picture as the clock passes, then
// is let go with its extracted file.
TEST_F(MovieCommandTest, AnimPlaysTheArchivedMovieToItsEnd) {
    ASSERT_TRUE(make_folder(source.file("movies")));
    test::write_movie(source.file("movies/OP.mpg"), kW, kH, true);
    source.write("scripts/_start.S", std::string("@ANIM OP\r\n@END\r\n"));
    source.write("scripts/_DEF.S", std::string());
    open_game();
    test::TempDir temp;
    // Set before the script runs so the extracted copy lands where the test later looks for it.
    media_state.temp_folder = temp.path() + "/";
    ASSERT_EQ(jump_to_script("_START", 0), 0);
    run_script_step(0);
    ASSERT_GE(renderer.movie_graph, 0);
    EXPECT_EQ(transitions.effect_running, 1);
    EXPECT_TRUE(file_exists(temp.file("OP.mpg")));

    int shown = 0;
    // The 1000 ms cap stops the loop if the movie never ends.
    for (int t = 0; renderer.movie_graph != -1 && t < 1000; t += 16) {
        draw_screen();
        if (renderer.movie_graph == -1) break;
        // Each colour lasts 40 ms, so t = 96 expects colour 2; the clamp holds the last colour.
        const uint32_t want = test::kMovieColours[std::min(t / 40, test::kMovieFrames - 1)];
        const uint32_t got = at(kW / 2, kH / 2);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 12)
                << "at " << t << " ms: " << std::hex << got << " vs " << want;
        ++shown;
        // The clock advances only after the check, so the first picture is compared at t = 0.
        kit_state.virtual_now += 16;
    }
    EXPECT_EQ(shown, 15);  // 240 ms of pictures, one frame each 16 ms
    EXPECT_EQ(renderer.movie_graph, -1);
    EXPECT_EQ(transitions.effect_running, 0);
    EXPECT_EQ(at(kW / 2, kH / 2), 0u);
    EXPECT_FALSE(file_exists(temp.file("OP.mpg")));
    EXPECT_TRUE(reports.empty());
}

}  // namespace
}  // namespace vesk
