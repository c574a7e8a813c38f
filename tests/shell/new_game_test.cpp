/*
 * Checks reset_game_state, which starts a new play-through: it clears the per-play variables and
 * config text, and rebuilds system words from the configuration, the game width and the archives
 * present. Global flags, user settings, read flags and the kept text slots survive it. Each test
 * fills the shared vars, config, archive_state and frame_state globals, resets, and then reads
 * system words through s.
 */
#include "shell/new_game.h"

#include <gtest/gtest.h>

#include "data/archives.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/engine_state.h"
#include "shell/frame_state.h"

namespace vesk {
namespace {

struct NewGameTest : ::testing::Test {
    void SetUp() override { reset_engine_state(); }
    // s reads system_vars by raw index.
    int32_t s(int n) { return vars.system_vars[n]; }
};

TEST_F(NewGameTest, ClearsThePlayThroughAndKeepsTheGlobals) {
    vars.v_vars[9999] = 1;
    vars.b_vars[19999] = 2;
    // b_vars is cleared at 19999 but kept at 20000, so these two indices test each side of the
    // boundary.
    vars.b_vars[20000] = 3;
    vars.f_flags[0] = 4;
    // Byte 124 with 0x80 set must read back as global flag 999 after the reset.
    vars.e_flags[124] = 0x80;
    vars.d_vars[5] = vars.r_vars[5] = vars.system_vars[999] = 6;
    vars.l_vars[9][99] = 7;
    vars.user_settings.g[0] = 8;
    vars.read_flags[3] = 9;
    config.config_slots.text[SLOT_CHAPTER_TITLE] = "TITLE";
    config.config_slots.text[nth_slot(SLOT_SCRIPT_TEXT, 4)] = "KEPT";

    reset_game_state();
    EXPECT_EQ(vars.v_vars[9999], 0);
    EXPECT_EQ(vars.b_vars[19999], 0);
    EXPECT_EQ(vars.b_vars[20000], 3);
    EXPECT_EQ(vars.f_flags[0], 0);
    EXPECT_TRUE(test_global_flag(999));
    EXPECT_EQ(vars.d_vars[5], 0);
    EXPECT_EQ(vars.r_vars[5], 0);
    EXPECT_EQ(s(999), 0);
    EXPECT_EQ(vars.l_vars[9][99], 0);
    EXPECT_EQ(vars.user_settings.g[0], 8);
    EXPECT_EQ(vars.read_flags[3], 9);
    EXPECT_EQ(config.config_slots.text[SLOT_CHAPTER_TITLE], "");
    EXPECT_EQ(config.config_slots.text[nth_slot(SLOT_SCRIPT_TEXT, 4)], "KEPT");
    // The reset also marks the new game in S_NEW_GAME.
    EXPECT_EQ(s(S_NEW_GAME), 1);
}

TEST_F(NewGameTest, SystemWordsFromTheConfiguration) {
    ConfigSlots& slots = config.config_slots;
    // Colours are stored without alpha, and the reset writes them with alpha 0xFF, so 0x00FFFFFF
    // becomes 0xFFFFFFFF and slot 7's 0x00102037 becomes 0xFF102037 in s(37).
    slots[SLOT_TEXT_COLOUR] = 0x00FFFFFF;
    for (int i = 1; i < 8; ++i)
        slots[nth_slot(SLOT_TEXT_COLOUR, i)] = 0x00102030 + i;
    const ConfigSlot layout_slots[12] = {SLOT_WINDOW0_X,
                                         SLOT_WINDOW0_Y,
                                         SLOT_WINDOW0_TEXT_X,
                                         SLOT_WINDOW0_TEXT_Y,
                                         SLOT_WINDOW0_TEXT_WIDTH,
                                         SLOT_WINDOW0_TEXT_HEIGHT,
                                         SLOT_WINDOW0_CHARS_PER_LINE,
                                         SLOT_WINDOW0_LINES,
                                         SLOT_WINDOW0_CHAR_WIDTH,
                                         SLOT_WINDOW0_LINE_HEIGHT,
                                         SLOT_NAME_PLATE_X,
                                         SLOT_NAME_PLATE_Y};
    for (int i = 0; i < 12; ++i)
        slots[layout_slots[i]] = 100 + i;
    config.names_changed = 1;
    // Each code names where user_settings.g[86 + i] is mirrored: 50 and 0 are V variables and
    // 53100 is S100, while 55100 is refused, so the value 4 is written nowhere.
    config.option_mirror_codes[0] = 50;     // V50
    config.option_mirror_codes[1] = 0;      // V0
    config.option_mirror_codes[2] = 53100;  // S100
    config.option_mirror_codes[3] = 55100;  // a constant: refused
    for (int i = 0; i < 4; ++i)
        vars.user_settings.g[86 + i] = i + 1;
    // With archive index 3 present, s(43) reads 1 and s(42) stays 0.
    archive_state.append_archive_present[3] = 1;
    // Width 1024 picks the wide sprite table centred on 512, with offsets 0, ±200, −320/0/+320,
    // ±150 and ±450, then −500 to +500 in steps of 250.
    frame_state.game_width = 1024;

    reset_game_state();
    EXPECT_EQ(static_cast<uint32_t>(s(30)), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<uint32_t>(s(37)), 0xFF102037u);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(s(184 + i), 100 + i) << i;
    EXPECT_EQ(s(S_NAMES_CHANGED), 1);
    EXPECT_EQ(s(43), 1);
    EXPECT_EQ(s(42), 0);
    EXPECT_EQ(s(S_REFRESH_RATE), 60);
    EXPECT_EQ(vars.v_vars[50], 1);
    EXPECT_EQ(vars.v_vars[0], 2);
    EXPECT_EQ(s(100), 3);
    const int32_t wide[15] = {512, 312, 712, 192, 512, 832, 62,  362,
                              662, 962, 12,  262, 512, 762, 1012};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(s(70 + i), wide[i]) << i;
}

TEST_F(NewGameTest, DefaultColoursAndSpriteLayouts) {
    // Alpha alone does not count as a colour, so this slot falls back to its default of
    // 0xFFFFFFFF.
    config.config_slots[SLOT_TEXT_COLOUR] = 0x7F000000;  // no red, green or blue
    config.config_slots[nth_slot(SLOT_TEXT_COLOUR, 1)] = 0x123456;
    // At width 800 the narrow table applies, centred on 400, with offsets 0, ±150, −250/0/+250,
    // ±100 and ±250, then −300 to +300 in steps of 150.
    frame_state.game_width = 800;
    reset_game_state();
    const uint32_t defaults[8] = {0xFFFFFFFF, 0xFFC0C0C0, 0xFFFFFFFF, 0xFFFFFF00,
                                  0xFFFFFFFF, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFF00};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(static_cast<uint32_t>(s(30 + i)), defaults[i]) << i;
    const int32_t narrow[15] = {400, 250, 550, 150, 400, 650, 150, 300,
                                500, 650, 100, 250, 400, 550, 700};
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(s(70 + i), narrow[i]) << i;

    frame_state.game_width = 801;  // odd width: the centre is truncated, the wide table applies
    reset_game_state();
    EXPECT_EQ(s(70), 400);
    // 200 is 400 − 200, the second offset of the wide table.
    EXPECT_EQ(s(71), 200);

    // With sprite_x_mode 1, the percentages go into s(70..84) as given, negative ones included,
    // with no scaling by the width.
    config.sprite_x_mode = 1;
    for (int i = 0; i < 15; ++i)
        config.sprite_x_percent[i] = -80 + i;
    reset_game_state();
    EXPECT_EQ(s(70), -80);
    EXPECT_EQ(s(84), -66);
}

}  // namespace
}  // namespace vesk
