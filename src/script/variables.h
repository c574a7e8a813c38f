// The variable store: every value a script can name, in fixed global tables addressed by
// one 16-bit operand code (V, B, F, E, D, R, S, L, G). Bit arrays hold bit n in byte n / 8
// at bit n % 8.
#pragma once

#include <cstdint>

namespace vesk {

// G0-G99: the player's settings.
struct SettingsBlock {
    int32_t g[100] = {};
};

struct VariableTables {
    int16_t v_vars[10000] = {};
    uint8_t b_vars[30000] = {};
    uint8_t f_flags[10000 / 8] = {};
    uint8_t e_flags[1000 / 8] = {};
    int32_t d_vars[1000] = {};
    int32_t r_vars[1000] = {};
    int32_t system_vars[1000] = {};
    int16_t l_vars[10][100] = {};
    SettingsBlock user_settings;
    // Global arrays kept in the system save file.
    uint8_t read_flags[65536] = {};
    uint8_t cg_seen_flags[2048] = {};
};
extern VariableTables vars;

constexpr int32_t GLOBAL_FLAG_COUNT = 1000;
constexpr int32_t SEEN_FLAG_COUNT = 2048 * 8;
constexpr int32_t READ_FLAG_COUNT = 65536 * 8;
// B20000-B29999 are global (kept in the system save file).
constexpr int32_t FIRST_GLOBAL_B = 20000;

// What the already-read test remembers between lines.
struct ReadCheckState {
    int32_t last_line_read = 0;  // S809 as the previous skip-policy test left it
};
extern ReadCheckState read_check_state;

// System words (S): engine state shared with the scripts and saved with a game.
enum SystemWord : int {
    S_MENU_LOCK = 0,             // 0 all, 1 no saving, 2 no saving or loading, 3 no menu
    S_SAVING_MODE = 1,           // 0 off, 1 story, 2 scene recollection
    S_LOOP_SE_DUCKING = 2,       // loop sounds at (10 - S2) / 10 while a voice plays
    S_FULL_EFFECTS = 3,          // transitions and waits run in full
    S_MOUSE_BUTTONS = 5,         // buttons of the last input poll
    S_NAMES_CHANGED = 6,         // a player name differs from its default
    S_NEW_GAME = 7,              // set by the new-game reset
    S_RECORD_A_FRAME = 10,       // every record that ends normally yields
    S_WIPE_SPEED = 11,           // 0-4
    S_EFFECT_WAIT_MODE = 12,     // what effects hold the interpreter
    S_WINDOW_SHOWN = 14,         // message window shown
    S_COLOUR_FILTER = 15,        // picture colour filter
    S_REFRESH_RATE = 16,         // display refresh rate in Hz
    S_MUSIC_ONCE = 17,           // music plays once instead of looping
    S_OVERLAY_ORDER = 18,        // 0 over the sprites, 1 under them, 2 over the window
    S_TRANSITION_CUT = 19,       // a click cut the last transition
    S_FORCED_AUTO_SPEED = 20,    // forced auto-advance speed
    S_MARK_READ_FIRST = 22,      // every text line counts as read
    S_TEXT_COLOUR = 30,          // S30-S37: text, read text, choices (2), backlog,
    S_READ_TEXT_COLOUR = 31,     //   history rewind, save screen (2)
    S_APPEND_PRESENT = 40,       // S41 + i - 1: append archive i is present
    S_SPRITE_ORDER = 50,         // character-sprite drawing order
    S_BRING_COUNT = 52,          // sprite count of the last BRING
    S_SPRITE_Y = 55,             // S55-S69 sprite layout y
    S_SPRITE_X = 70,             // S70-S84 sprite layout x
    S_SPRITE_MOTION = 90,        // S90-S109
    S_BACKGROUND_ZOOM = 150,     // S150-S161
    S_CLICK_MARK_X = 182,        // click-wait icon position
    S_CLICK_MARK_Y = 183,        //
    S_WINDOW_X = 184,            // S184-S195: message window layout
    S_WINDOW_Y = 185,            //
    S_TEXT_X = 186,              // text origin inside the window
    S_TEXT_Y = 187,              //
    S_TEXT_WIDTH = 188,          // text area
    S_TEXT_HEIGHT = 189,         //
    S_LINE_CHARS = 190,          // characters a line
    S_LINES = 191,               // lines a page
    S_CHAR_WIDTH = 192,          // full-width character width
    S_LINE_HEIGHT = 193,         //
    S_NAME_PLATE_X = 194,        //
    S_NAME_PLATE_Y = 195,        //
    S_SAVED_TEXT_COLUMN = 196,   // kept with a saved game
    S_SAVED_TEXT_LINE = 197,     //
    S_OBJECT_MODE = 199,         // written by record kind 58
    S_OBJECTS = 200,             // S200-S455: 32 scene objects of 8 words
    S_CALL_DEPTH = 800,          // kept current by calls
    S_BLOCK_DEPTH = 801,         // kept current by the interpreter
    S_RESUME_POSITION = 802,     // record being run, or the record after the last text
    S_WINDOW_LAYOUT = 803,       // 0 window, 1 full-screen text, 2 alternative picture
    S_SAVED_NAME_PLATE = 804,    // S804-S807 copied at saving
    S_SAVED_GAME_MODE = 805,     //
    S_SAVED_WAIT_STATE = 806,    //
    S_SAVED_SPRITE_COUNT = 807,  //
    S_MUSIC_NUMBER = 808,        // the music playing
    S_LINE_READ = 809,           // the current text line had already been read
    S_SAVED_BLOCK_WORDS = 810,   // S810-S819
    S_SAVED_RETURN_PCS = 820,    // S820-S829
    S_SAVED_BLOCK_DEPTHS = 830,  // S830-S839
    S_SAVED_BLOCK_ENDS = 840,    // S840-S849
    S_RESUME_LINE = 850,         // source line of the resume position
};

// Every S word the engine reads or writes, as spans of the words above; all others are the
// scripts' own. The game maker's guide lists exactly these.
struct SystemWordSpan {
    int first;
    int last;
};
inline constexpr SystemWordSpan ENGINE_SYSTEM_WORDS[] = {
    {S_MENU_LOCK, S_FULL_EFFECTS},
    {S_MOUSE_BUTTONS, S_NEW_GAME},
    {S_RECORD_A_FRAME, S_EFFECT_WAIT_MODE},
    {S_WINDOW_SHOWN, S_FORCED_AUTO_SPEED},
    {S_MARK_READ_FIRST, S_MARK_READ_FIRST},
    {S_TEXT_COLOUR, S_TEXT_COLOUR + 7},
    {S_APPEND_PRESENT, S_APPEND_PRESENT + 9},
    {S_SPRITE_ORDER, S_SPRITE_ORDER},
    {S_BRING_COUNT, S_BRING_COUNT},
    {S_SPRITE_Y, S_SPRITE_X + 14},
    {S_SPRITE_MOTION, S_SPRITE_MOTION + 19},
    {S_BACKGROUND_ZOOM, S_BACKGROUND_ZOOM + 11},
    {S_CLICK_MARK_X, S_SAVED_TEXT_LINE},
    {S_OBJECT_MODE, S_OBJECTS + 8 * 32 - 1},
    {S_CALL_DEPTH, S_RESUME_LINE},
};

// Settings words (G) the engine reads.
enum SettingWord : int {
    SETTING_CHARACTER_VOLUME = 10,  // G10-G41
    SETTING_CHARACTER_VOICE_OFF_MASK = 45,
    SETTING_TINT_BLUE = 46,
    SETTING_TINT_GREEN = 47,
    SETTING_TINT_RED = 48,
    SETTING_TINT_ON = 49,
    SETTING_FONT_BOLD = 52,
    SETTING_FONT_SIZE_STEP = 53,
    SETTING_READ_TEXT_COLOR = 54,
    SETTING_KEEP_SKIP_AFTER_CHOICE = 55,
    SETTING_WHEEL_OPENS_BACKLOG = 56,
    SETTING_SOUND_WHEN_INACTIVE = 57,
    SETTING_TEXT_SPEED = 58,
    SETTING_SKIP_SECOND_VOICE_ARCHIVE = 59,
    SETTING_INSTANT_TEXT = 61,
    SETTING_FAST_EFFECTS = 62,
    SETTING_KEEP_VOICE_ON_CLICK = 63,
    SETTING_SMALL_PICTURE_CACHE = 64,
    SETTING_SKIP_MODE = 65,
    SETTING_RIGHT_CLICK_ACTION = 66,
    SETTING_WINDOW_OPACITY = 67,
    SETTING_SCRIPT_SWITCH = 68,
    SETTING_AUTO_SPEED = 69,
    SETTING_NAMED_VOICE_OFF = 70,  // G70-G85
    SETTING_SCRIPT_OPTION = 86,    // G86-G89
    SETTING_MASTER_VOLUME = 90,
    SETTING_BGM_VOLUME = 91,
    SETTING_VOICE_VOLUME = 92,
    SETTING_SE_VOLUME = 93,
    SETTING_LOOP_SE_VOLUME = 94,
    SETTING_BGM_OFF = 95,
    SETTING_VOICE_OFF = 96,
    SETTING_SE_OFF = 97,
    SETTING_LOOP_SE_OFF = 98,
};

// Holds every setting the engine computes with (volumes, colours, opacity, speeds, choice
// indexes) to the range the settings screen gives it. A value beyond it only comes from a
// damaged or edited file; switches, read as zero or not, and the words the engine leaves to
// the scripts keep any value.
void clamp_settings(SettingsBlock& settings);

// Game words the engine itself reads or writes.
constexpr int V_SCREEN_RESULT = 100;    // results of screens for the script
constexpr int V_COURSE_WORDS = 200;     // V200-V204: course select and map
constexpr int V_MARK_SEEN_NAMES = 900;  // a trailing '_' marks pictures seen
constexpr int E_DICTIONARY_SEEN = 500;  // entry n is E(500 + n), E501-E998
constexpr int E_GAME_CLEARED = 999;

// Shorthands for the engine's own words.
inline int32_t& system_word(int n) {
    return vars.system_vars[n];
}
inline int32_t& setting(int n) {
    return vars.user_settings.g[n];
}

// Value of a code as a command operand: V-G, or a constant 55100-65099 (code - 55100). Any
// other code is reported and reads 0.
int32_t read_variable(int32_t code);
// Value of a code inside an expression: V-G, or a random number 0 .. code - 55101 for codes
// 55101-56999. Any other code is reported and reads 0.
int32_t read_variable_or_random(int32_t code);
// Writes V-G (B writes and E clears are ignored): 0. Any other code is reported and
// changes nothing: 1.
int32_t write_variable(int32_t code, int32_t value);

// E0-E999. Indexes outside the table change nothing and test false.
void set_global_flag(int32_t n);
bool test_global_flag(int32_t n);
// CG-seen bits 0-16383. Indexes outside the table change nothing and test false.
void set_seen_flag(int32_t n);
void clear_seen_flag(int32_t n);
bool test_seen_flag(int32_t n);
// Already-read bits 0-524287. Indexes outside the table change nothing and test as read.
void set_read_flag(int64_t n);
void clear_read_flag(int64_t n);
bool test_read_flag(int64_t n);

// The already-read test of a text or speaker line of a slot: marks the line read, applies
// the skip policy and returns the colour to type it in.
int32_t check_line_read(int32_t slot);

}  // namespace vesk
