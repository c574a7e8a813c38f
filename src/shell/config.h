// The game's configuration: the 4096-byte _CONFIG.VSK record decoded once at start-up into
// numbered config slots and a few typed values, plus the settings kept in the registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/registry.h"

namespace vesk {

constexpr size_t CONFIG_RECORD_SIZE = 4096;
constexpr int CONFIG_SLOT_COUNT = 257;
constexpr int CONFIG_TEXT_SLOTS = 14;  // slots 0-13 are texts, 14-256 integers
constexpr int UI_RECT_COUNT = 300;

// The largest message glyph size a record may ask for (SLOT_MESSAGE_GLYPH_SIZE). At 96 pixels the
// widest screen a game is made for (1920) holds just 20 full-width characters a line, fewer
// than any message window is laid out for; 96 is also 32, a large message size on a
// 640 x 480 screen, scaled by three to 1920. A larger size only comes from damaged data and
// would make start-up build an atlas and cache file of up to 1.4 GB (at 96, with the larger
// size step and the Meiryo pixel, they are 245 MB); it is held here, with a report.
constexpr int32_t MAX_MESSAGE_GLYPH_SIZE = 96;

// The largest side of a game screen a record may ask for: twice the widest screen a game is
// made for. A larger size only comes from damaged data (at 16384 a side the frame buffers
// alone take over 2 GB) and counts as absent, as a side below 1 does: 640 x 480.
constexpr int32_t MAX_GAME_SIDE = 4096;

// The largest side of a full-screen display mode the registry may ask for; a side beyond
// it, or below 0, reads as 0 (chosen automatically).
constexpr int32_t MAX_DISPLAY_SIDE = 16384;

// A button rectangle in game coordinates, right and bottom exclusive. kind: 0 none,
// 1 button, 2 slider.
struct UiRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t kind = 0;
};

// Every config slot by the record field that fills it; nothing else names a slot. A field
// of several slots (an array, a rectangle's four) is named by its first slot and read at an
// offset from it; where its slots mean different things, each has its own name.
enum ConfigSlot : int {
    // Texts.
    SLOT_CHARACTER_NAME = 0,  // 0-3: current character names
    SLOT_SCRIPT_TEXT = 4,     // 4-9: texts scripts set; 9 is the chapter title
    SLOT_CHAPTER_TITLE = 9,
    SLOT_DEFAULT_CHARACTER_NAME = 10,  // 10-13
    // Integers.
    SLOT_MESSAGE_FONT_FACE = 14,
    SLOT_MESSAGE_FONT_PREFER_MEIRYO = 15,
    SLOT_MESSAGE_GLYPH_SIZE = 16,
    SLOT_WINDOW0_CHAR_WIDTH = 17,
    SLOT_WINDOW0_LINE_HEIGHT = 18,
    SLOT_WINDOW0_CHARS_PER_LINE = 19,
    SLOT_WINDOW0_LINES = 20,
    SLOT_WINDOW0_WIDTH = 21,
    SLOT_WINDOW0_HEIGHT = 22,
    SLOT_WINDOW0_X = 23,
    SLOT_WINDOW0_Y = 24,
    SLOT_WINDOW0_TEXT_WIDTH = 25,
    SLOT_WINDOW0_TEXT_HEIGHT = 26,
    SLOT_WINDOW0_TEXT_X = 27,
    SLOT_WINDOW0_TEXT_Y = 28,
    SLOT_WINDOW1_CHAR_WIDTH = 29,
    SLOT_WINDOW1_LINE_HEIGHT = 30,
    SLOT_WINDOW1_CHARS_PER_LINE = 31,
    SLOT_WINDOW1_LINES = 32,
    SLOT_WINDOW1_TEXT_WIDTH = 37,
    SLOT_WINDOW1_TEXT_HEIGHT = 38,
    SLOT_WINDOW1_TEXT_X = 39,
    SLOT_WINDOW1_TEXT_Y = 40,
    SLOT_NAME_PLATE_MODE = 41,  // nonzero: the name is shown without a plate picture
    SLOT_CENTER_SPEAKER_NAME = 42,
    SLOT_NAME_PLATE_X = 45,
    SLOT_NAME_PLATE_Y = 46,
    SLOT_NAME_PLATE_WIDTH = 47,
    SLOT_NAME_PLATE_HEIGHT = 48,
    SLOT_NAME_TEXT_X = 49,
    SLOT_NAME_TEXT_Y = 50,
    SLOT_BRACKET_NAME_MODE = 51,
    SLOT_QUICK_BUTTONS_IN_GAME_AREA = 52,
    SLOT_QUICK_BUTTON_X = 53,  // 53-68
    SLOT_QUICK_BUTTON_Y = 69,  // 69-84
    SLOT_CLICK_MARK_CELLS = 85,
    SLOT_CLICK_MARK_FRAMES = 86,
    SLOT_CLICK_MARK_X = 87,
    SLOT_CLICK_MARK_Y = 88,
    SLOT_TEXT_INDENT_MODE = 90,
    SLOT_DERIVE_LINE_COUNTS = 91,
    SLOT_CLICK_WAIT_MODE = 92,
    SLOT_WINDOW_POLICY = 94,
    SLOT_ALWAYS_ZERO = 95,
    // backlog_geometry
    SLOT_BACKLOG_BAR_X = 96,
    SLOT_BACKLOG_BAR_Y = 97,
    SLOT_BACKLOG_TRAVEL_TOP = 98,
    SLOT_BACKLOG_TRAVEL_BOTTOM = 99,
    SLOT_BACKLOG_THUMB_X = 100,
    SLOT_BACKLOG_UP_Y = 101,
    SLOT_BACKLOG_DOWN_Y = 102,
    SLOT_BACKLOG_BUTTONS_X = 103,
    SLOT_BACKLOG_TEXT_WIDTH = 104,
    SLOT_BACKLOG_TEXT_HEIGHT = 105,
    SLOT_BACKLOG_TEXT_X = 106,
    SLOT_BACKLOG_TEXT_Y = 107,
    SLOT_BACKLOG_ROW_PITCH = 108,
    SLOT_BACKLOG_VOICE_X = 109,
    SLOT_BACKLOG_OPTION = 110,  // blank lines between entries
    // save_screen_geometry
    SLOT_SAVE_PANEL_WIDTH = 111,
    SLOT_SAVE_PANEL_HEIGHT = 112,
    SLOT_SAVE_PANEL_X = 113,
    SLOT_SAVE_PANEL_Y = 114,
    SLOT_SAVE_COLUMN_STEP = 115,
    SLOT_SAVE_ROW_STEP = 116,
    SLOT_SAVE_TEXT_X = 117,
    SLOT_SAVE_TEXT_Y = 118,
    SLOT_SAVE_TAB_WIDTH = 119,
    SLOT_SAVE_TAB_HEIGHT = 120,
    SLOT_SAVE_TAB_X = 121,
    SLOT_SAVE_TAB_Y = 122,
    SLOT_SAVE_TAB_STEP_X = 123,
    SLOT_SAVE_TAB_STEP_Y = 124,
    SLOT_SAVE_THUMBNAIL_WIDTH = 125,
    SLOT_SAVE_THUMBNAIL_HEIGHT = 126,
    SLOT_SAVE_THUMBNAIL_X = 127,
    SLOT_SAVE_THUMBNAIL_Y = 128,
    SLOT_SAVE_THUMBNAILS_IN_EVERY_PANEL = 129,
    SLOT_SAVE_BACK_BUTTON = 130,    // rectangle: 130-133
    SLOT_SAVE_DELETE_BUTTON = 134,  // 134-137
    // save_screen_button, a rectangle each
    SLOT_SAVE_COPY_BUTTON = 138,
    SLOT_SAVE_MOVE_BUTTON = 142,
    SLOT_SAVE_PREVIOUS_BUTTON = 146,
    SLOT_SAVE_NEXT_BUTTON = 150,
    SLOT_SAVE_SAVING_BUTTON = 154,
    SLOT_SAVE_LOADING_BUTTON = 158,
    SLOT_SAVE_CAPTION_TITLE_X = 162,
    SLOT_SAVE_CAPTION_DATE_X = 163,
    SLOT_SAVE_CAPTION_TIME_X = 164,
    SLOT_SAVE_CAPTION_TITLE_Y = 165,
    SLOT_SAVE_CAPTION_DATE_Y = 166,
    SLOT_SAVE_CAPTION_TIME_Y = 167,
    SLOT_SAVE_CAPTION_TITLE_FONT_SIZE = 168,
    SLOT_SAVE_CAPTION_DATE_FONT_SIZE = 169,
    SLOT_SAVE_CAPTION_TIME_FONT_SIZE = 170,
    SLOT_LATEST_SAVE_MARK_X = 171,
    SLOT_LATEST_SAVE_MARK_Y = 172,
    SLOT_SAVE_FILL_COLUMN_FIRST = 173,
    SLOT_SAVE_CAPTION_WRAP_WIDTH = 174,
    SLOT_SAVE_CAPTION_LINE_PITCH = 175,
    SLOT_SAVE_COLUMNS = 176,
    SLOT_SAVE_ROWS = 177,
    SLOT_SAVE_PAGES = 178,
    SLOT_AUTO_SAVE_PAGE = 179,
    SLOT_QUICK_SAVE_PAGE = 180,
    SLOT_TEXT_COLOUR = 181,  // 181-188
    SLOT_CHOICE_CENTER_Y = 189,
    SLOT_CHOICE_X = 190,
    SLOT_CHOICE_GAP = 191,
    SLOT_PANEL_YES_X = 193,
    SLOT_PANEL_YES_Y = 194,
    SLOT_PANEL_NO_X = 195,
    SLOT_PANEL_NO_Y = 196,
    SLOT_CHOICE_TEXT_Y = 197,
    SLOT_PANEL_TEXT_Y = 199,
    SLOT_SPRITE_ANCHOR_MODE = 200,
    SLOT_SPRITE_ANCHOR_POINT = 201,
    SLOT_SPRITE_ANCHOR_LINE = 202,  // in pixels once decoded
    SLOT_DEFAULT_WINDOW_OPACITY = 203,
    SLOT_DEFAULT_MASTER_VOLUME = 204,  // 204-208 in the order of G90-G94
    SLOT_DEFAULT_MUSIC_VOLUME = 205,
    SLOT_DEFAULT_VOICE_VOLUME = 206,
    SLOT_DEFAULT_SE_VOLUME = 207,
    SLOT_DEFAULT_LOOP_SE_VOLUME = 208,
    SLOT_DEFAULT_CHARACTER_VOICE_VOLUME = 209,  // 209-240
    SLOT_DEFAULT_SCREEN_MODE = 241,
    SLOT_DEFAULT_RIGHT_CLICK_ACTION = 242,
    SLOT_DEFAULT_KEEP_VOICE = 243,
    SLOT_DEFAULT_READ_TEXT_COLOUR = 244,
    SLOT_DEFAULT_SKIP_AFTER_CHOICE = 245,
    SLOT_DEFAULT_WHEEL_OPENS_BACKLOG = 246,
    SLOT_DEFAULT_SOUND_GLOBAL = 247,
    SLOT_DEFAULT_WINDOW_RED = 249,
    SLOT_DEFAULT_WINDOW_GREEN = 250,
    SLOT_DEFAULT_WINDOW_BLUE = 251,
    SLOT_DEFAULT_AUTO_SPEED = 252,
    SLOT_DEFAULT_TEXT_SPEED = 253,
    SLOT_DEFAULT_SKIP_MODE = 254,
};

// Slot i of a field of several slots named by its first.
constexpr ConfigSlot nth_slot(ConfigSlot first, int i) {
    return static_cast<ConfigSlot>(static_cast<int>(first) + i);
}

// Read by slot name everywhere: texts through `text`, integers through [].
struct ConfigSlots {
    // 0-3 current character names, 4-9 texts scripts set (9 the chapter title), 10-13 the
    // default character names.
    std::string text[CONFIG_TEXT_SLOTS];
    int32_t value[CONFIG_SLOT_COUNT] = {};  // entries 0-13 unused

    int32_t& operator[](ConfigSlot slot) { return value[slot]; }
    int32_t operator[](ConfigSlot slot) const { return value[slot]; }
};

struct ConfigState {
    ConfigSlots config_slots;

    std::string game_title;
    std::string window_title;
    // Per-game registry place: key under Software, and its section.
    std::string settings_registry_key;
    std::string settings_registry_section;

    uint32_t bgm_loop_points[32] = {};  // ms; entry i for music i + 1
    int32_t sprite_x_mode = 0;          // 0 built in, 1 percent of the game width, else pixels
    int32_t sprite_x_percent[15] = {};  // already scaled when sprite_x_mode is 1
    int32_t loop_se_follows_se = 0;
    int32_t key_lock_flags[6] = {};  // W; S and L; A; R; Up and Down; PageUp and PageDown

    // Face picture placement.
    int32_t face_anchor_x_mode = 0;  // 0 left, 1 centre, 2 right
    int32_t face_anchor_y_mode = 0;
    int32_t face_anchor_x = 0;
    int32_t face_anchor_y = 0;
    int32_t face_text_shift = 0;  // nonzero: message text moves beside the face

    int32_t quick_button_zoom_limit = 0;  // largest hover zoom in percent, 0 none

    UiRect ui_rects[UI_RECT_COUNT];
    std::string voice_switch_prefixes[16];  // upper-cased; empty when the switch is absent
    int32_t option_mirror_codes[4] = {};    // variable codes mirroring G86-G89
    // Settings sliders: first arrow x, y offset, second arrow x, y offset, box width, height.
    int32_t slider_arrows[6] = {};

    // From the registry.
    int32_t screen_mode = 0;       // the screen mode to enter at start-up
    int32_t fullscreen_width = 0;  // 0: chosen automatically
    int32_t fullscreen_height = 0;
    int32_t font_primitive = 0;  // nonzero: glyphs drawn by plain text output
    std::string font_face_name;  // empty: the configured default face
    int32_t glyph_size = 0;      // message glyph size in pixels
    int32_t names_changed = 0;   // a current character name differs from its default
};
extern ConfigState config;

// A setting G word whose default the record holds, and the slot holding it.
struct SettingDefault {
    int setting;
    ConfigSlot slot;
};
// One entry per such setting: what start-up, a new system file and the settings screen's
// reset take from the record.
std::span<const SettingDefault> setting_defaults();

// Reads the developer registry section, _CONFIG.VSK in the (possibly changed) current
// folder and the per-game registry values. 0 when the record was read, 1 when
// _CONFIG.VSK cannot be opened.
int load_configuration();

// The per-game registry key ("Software\" + settings_registry_key); its section is
// config.settings_registry_section.
RegistryKey open_game_registry();

// Decodes a record (shorter input reads as zero-padded, bytes past 4096 are ignored) into
// `config`, the config slots and the game size in frame_state.
void decode_config_record(std::span<const uint8_t> record);

// The record layout, one entry per field, in record order. Entries of `count` > 1 hold
// elements `stride` bytes apart.
enum class ConfigFieldType : uint8_t { text, u8, i8, u16, i16, u32, rect };

enum class ConfigTarget : uint8_t {
    slot,       // config slot `index` + element (a rect fills four slots per element)
    text_slot,  // text slot `index` + element
    game_title,
    window_title,
    settings_registry_key,
    settings_registry_section,
    game_width,
    game_height,
    size_selector,       // 0-3 pick 640x480, 800x600, 1024x768, 1280x720
    sprite_anchor_line,  // slot `index`, scaled by the game height in percent
    bgm_loop_point,
    face_anchor_x_mode,
    face_anchor_y_mode,
    face_anchor_x,
    face_anchor_y,
    face_text_shift,
    quick_button_zoom_limit,
    sprite_x_mode,
    sprite_x_percent,
    ui_rect,  // ui_rects[index + element]
    voice_switch_prefix,
    option_mirror_code,
    loop_se_follows_se,
    key_lock_flag,
    slider_arrow,
};

struct ConfigField {
    const char* name;
    uint16_t offset;
    ConfigFieldType type;
    uint8_t width;  // bytes of one element
    uint8_t count;
    uint8_t stride;
    ConfigTarget target;
    int16_t index;
};

std::span<const ConfigField> config_fields();
// nullptr when no field has that name.
const ConfigField* find_config_field(std::string_view name);

// Writers for tools that build a record from field names. The record must be
// CONFIG_RECORD_SIZE bytes; an element out of range does nothing. A text is cut at the
// field width; a rect takes values[0..3].
void store_config_value(std::span<uint8_t> record, const ConfigField& field, int element,
                        int64_t value);
void store_config_text(std::span<uint8_t> record, const ConfigField& field, int element,
                       std::string_view text);
void store_config_rect(std::span<uint8_t> record, const ConfigField& field, int element,
                       const int32_t values[4]);

}  // namespace vesk
