/*
 * Checks that overlay_screen_handlers and game_mode_handlers map each value of the shared globals
 * screen_state.overlay_screen and frame_loop.game_mode to its own handler set, and that values
 * with no row yield nullptr. Each test writes those globals directly and then reads back the
 * lookup, so the fixture resets the engine state after every test.
 */
#include "screens/screen_handlers.h"

#include <gtest/gtest.h>

#include "scene/choices.h"
#include "scene/message_window.h"
#include "screens/backlog.h"
#include "screens/dictionary.h"
#include "screens/gallery_viewer.h"
#include "screens/map_screen.h"
#include "screens/save_load.h"
#include "screens/settings.h"
#include "screens/staff_roll.h"
#include "screens/system_menu.h"
#include "shell/adventure_mode.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"

namespace vesk {
namespace {

// Other tests of a binary find the engine as it starts, not as this test left it.
struct ScreenHandlersTest : ::testing::Test {
    void TearDown() override { reset_engine_state(); }
};

TEST_F(ScreenHandlersTest, EachOverlayScreenSelectsItsOwnRow) {
    // The rows 8 and -1 check that values past the last overlay and below zero select no handler
    // set.
    const std::pair<int32_t, const ScreenHandlerSet*> rows[] = {
        {OVERLAY_NONE, nullptr},
        {OVERLAY_WINDOW_HIDDEN, &kWindowHiddenScreen},
        {OVERLAY_BACKLOG, &kBacklogScreen},
        {OVERLAY_HISTORY_REWIND, &kHistoryRewindScreen},
        {OVERLAY_SETTINGS, &kSettingsScreen},
        {OVERLAY_SAVE_LOAD, &kSaveLoadScreen},
        {OVERLAY_DICTIONARY, &kDictionaryScreen},
        {OVERLAY_PANIC_PICTURE, &kPanicPictureScreen},
        {8, nullptr},
        {-1, nullptr},
    };
    for (const auto& [overlay, row] : rows) {
        screen_state.overlay_screen = overlay;
        // Streaming the overlay value names the failing row in the message.
        EXPECT_EQ(overlay_screen_handlers(), row) << overlay;
        // An open overlay screen takes every press.
        if (row != nullptr) {
            EXPECT_NE(row->click, nullptr) << overlay;
        }
    }
}

TEST_F(ScreenHandlersTest, EachGameModeSelectsItsOwnRow) {
    // The unnamed value 6 has no handler set, so a gap inside the range is checked as well as 8
    // and -1 outside it.
    const std::pair<int32_t, const ScreenHandlerSet*> rows[] = {
        {GAME_MODE_STOPPED, &kStoppedMode},
        {GAME_MODE_ADVENTURE, &kAdventureMode},
        {GAME_MODE_CHOICE, &kChoiceMode},
        {GAME_MODE_CLICK_MAP, &kClickMapMode},
        {GAME_MODE_MAP, &kMapScreen},
        {GAME_MODE_VIEWER, &kViewerScreen},
        {6, nullptr},
        {GAME_MODE_ROLL, &kStaffRollScreen},
        {8, nullptr},
        {-1, nullptr},
    };
    for (const auto& [mode, row] : rows) {
        frame_loop.game_mode = mode;
        EXPECT_EQ(game_mode_handlers(), row) << mode;
    }
}

}  // namespace
}  // namespace vesk
