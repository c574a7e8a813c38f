/*
 * Puts the script variables and engine system words into their new-game state. Per-game variable
 * banks are zeroed, apart from the b-variables from FIRST_GLOBAL_B on. The system words are then
 * filled from the configuration, the append archives and the game width. Finally the layout,
 * refresh rate, option mirrors, text speed and backlog are refreshed.
 */
#include "shell/new_game.h"

#include <cstring>

#include "data/archives.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "screens/backlog.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"

namespace vesk {

namespace {

// The text colours when the first configured colour has no red, green or blue.
constexpr uint32_t kDefaultColours[8] = {0xFFFFFFFF, 0xFFC0C0C0, 0xFFFFFFFF, 0xFFFFFF00,
                                         0xFFFFFFFF, 0xFFFFFF00, 0xFFFFFFFF, 0xFFFFFF00};

// Built-in x offsets of the 15 sprite layout positions from the screen centre: the layouts
// of one to five characters side by side.
constexpr int32_t kSpriteOffsets800[15] = {0,   -150, 150,  -250, 0, 250, -250, -100,
                                           100, 250,  -300, -150, 0, 150, 300};
// Used for every game width other than 800; at 1280 the centre is 640, so position 6 lands at 640
// - 450 = 190.
constexpr int32_t kSpriteOffsetsOther[15] = {0,   -200, 200,  -320, 0, 320, -450, -150,
                                             150, 450,  -500, -250, 0, 250, 500};

}  // namespace

void reset_game_state() {
    std::memset(vars.v_vars, 0, sizeof vars.v_vars);
    // Only the first FIRST_GLOBAL_B b-variables are cleared; the rest keep their values across new
    // games.
    std::memset(vars.b_vars, 0, FIRST_GLOBAL_B);
    std::memset(vars.f_flags, 0, sizeof vars.f_flags);
    std::memset(vars.system_vars, 0, sizeof vars.system_vars);
    std::memset(vars.r_vars, 0, sizeof vars.r_vars);
    std::memset(vars.d_vars, 0, sizeof vars.d_vars);
    std::memset(vars.l_vars, 0, sizeof vars.l_vars);

    ConfigSlots& slots = config.config_slots;
    slots.text[SLOT_CHAPTER_TITLE].clear();
    system_word(S_NAMES_CHANGED) = config.names_changed;
    for (int i = 0; i < 10; ++i) {
        system_word(S_APPEND_PRESENT + i) = archive_state.append_archive_present[i];
    }
    for (int i = 0; i < 8; ++i) {
        // ORing in 0xFF000000 makes every colour fully opaque, whatever alpha the slot held.
        system_word(S_TEXT_COLOUR + i) = static_cast<int32_t>(
            static_cast<uint32_t>(slots[nth_slot(SLOT_TEXT_COLOUR, i)]) | 0xFF000000u);
    }
    system_word(S_NEW_GAME) = 1;

    // At width 800 the centre is 400, so layout position 1 sits at 400 - 150 = 250.
    const int32_t centre = frame_state.game_width / 2;
    const int32_t* offsets =
        frame_state.game_width == 800 ? kSpriteOffsets800 : kSpriteOffsetsOther;
    for (int i = 0; i < 15; ++i) {
        system_word(S_SPRITE_X + i) =
            config.sprite_x_mode != 0 ? config.sprite_x_percent[i] : centre + offsets[i];
    }

    // After the OR, 0xFF000000 means the first colour's red, green and blue were all zero; then
    // all eight colours go back to the defaults.
    if (static_cast<uint32_t>(system_word(S_TEXT_COLOUR)) == 0xFF000000u) {
        for (int i = 0; i < 8; ++i)
            system_word(S_TEXT_COLOUR + i) = static_cast<int32_t>(kDefaultColours[i]);
    }
    set_normal_layout_words();

    read_refresh_rate();

    for (int i = 0; i < 4; ++i) {
        // Copies the four script option settings into the variables named by the configured mirror
        // codes.
        write_variable(config.option_mirror_codes[i], setting(SETTING_SCRIPT_OPTION + i));
    }
    compute_text_speed();
    clear_backlog();
}

}  // namespace vesk
