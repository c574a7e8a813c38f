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

// The largest message glyph size a record may ask for (config slot 16). At 96 pixels the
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

// A button rectangle in game coordinates, right and bottom exclusive. kind: 0 none,
// 1 button, 2 slider.
struct UiRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t kind = 0;
};

// Read by slot number everywhere: texts through `text`, integers through [].
struct ConfigSlots {
    // 0-3 current character names, 4-9 texts scripts set (9 the chapter title), 10-13 the
    // default character names.
    std::string text[CONFIG_TEXT_SLOTS];
    int32_t value[CONFIG_SLOT_COUNT] = {};  // entries 0-13 unused

    int32_t& operator[](int slot) { return value[slot]; }
    int32_t operator[](int slot) const { return value[slot]; }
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
