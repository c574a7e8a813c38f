/*
 * Reads the fixed-size game configuration record _CONFIG.VSK and the game's registry values into
 * config, frame_state and the player settings G. kFields gives each named field a byte offset,
 * type, element count and stride. decode_config_record walks kFields and uses apply_field to route
 * each element to a string, a UI rectangle, a numeric slot or a DecodeContext value. It then
 * resolves the values that depend on each other and repairs ones out of range. load_configuration
 * must decode before it reads the registry, because the registry key, section and defaults come
 * from the record. config_fields, find_config_field and the store_config functions expose the same
 * table for writing values back into a record.
 */
#include "shell/config.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "script/variables.h"
#include "shell/diagnostics.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"

namespace vesk {

ConfigState config;

namespace {

using T = ConfigFieldType;
using D = ConfigTarget;

// The width comes from the type: a rect is four 16-bit coordinates in 8 bytes, and text gets no
// fixed width here, so text fields go through text() instead. The result has one element whose
// stride equals its width.
constexpr ConfigField one(const char* name, uint16_t offset, T type, D target, int16_t index = 0) {
    uint8_t width = 1;
    switch (type) {
        case T::u8:
        case T::i8:
            width = 1;
            break;
        case T::u16:
        case T::i16:
            width = 2;
            break;
        case T::u32:
            width = 4;
            break;
        case T::rect:
            width = 8;
            break;
        case T::text:
            width = 0;
            break;
    }
    return {name, offset, type, width, 1, width, target, index};
}
// Element e sits at offset + e * stride, and a stride wider than the element interleaves fields.
// For example, quick_button_x at 0x270 and quick_button_y at 0x272, both with stride 4, form x,y
// pairs.
constexpr ConfigField many(const char* name, uint16_t offset, T type, uint8_t count, uint8_t stride,
                           D target, int16_t index = 0) {
    ConfigField f = one(name, offset, type, target, index);
    f.count = count;
    f.stride = stride;
    return f;
}
// A zero stride means packed elements. voice_switch_prefix (4 bytes, stride 12, from 0x400) shares
// each 12-byte entry with the 8-byte voice_switch_rect at 0x404: prefix i sits at 0x400 + 12i and
// its rect at 0x404 + 12i.
constexpr ConfigField text(const char* name, uint16_t offset, uint8_t width, D target,
                           int16_t index = 0, uint8_t count = 1, uint8_t stride = 0) {
    return {name, offset, T::text, width, count, stride ? stride : width, target, index};
}
// Numeric fields whose value goes to the config slot of the given number.
constexpr ConfigField u8_slot(const char* name, uint16_t offset, ConfigSlot slot) {
    return one(name, offset, T::u8, D::slot, slot);
}
constexpr ConfigField i16_slot(const char* name, uint16_t offset, ConfigSlot slot) {
    return one(name, offset, T::i16, D::slot, slot);
}

// Keyed by record offset; bytes no entry covers are never read.
constexpr ConfigField kFields[] = {
    text("game_title", 0x000, 64, D::game_title),
    text("window_title", 0x040, 64, D::window_title),
    text("settings_registry_key", 0x080, 32, D::settings_registry_key),
    text("settings_registry_section", 0x0a0, 32, D::settings_registry_section),
    text("default_character_name", 0x0c0, 16, D::text_slot, SLOT_DEFAULT_CHARACTER_NAME, 4),
    many("bgm_loop_point", 0x180, T::u16, 32, 2, D::bgm_loop_point),
    one("game_width", 0x200, T::i16, D::game_width),
    one("game_height", 0x202, T::i16, D::game_height),
    u8_slot("message_font_face", 0x204, SLOT_MESSAGE_FONT_FACE),
    u8_slot("message_font_prefer_meiryo", 0x205, SLOT_MESSAGE_FONT_PREFER_MEIRYO),
    u8_slot("message_glyph_size", 0x206, SLOT_MESSAGE_GLYPH_SIZE),
    one("screen_size_selector", 0x208, T::u8, D::size_selector),
    u8_slot("text_indent_mode", 0x20a, SLOT_TEXT_INDENT_MODE),
    u8_slot("derive_line_counts", 0x20b, SLOT_DERIVE_LINE_COUNTS),
    u8_slot("click_wait_mode", 0x20c, SLOT_CLICK_WAIT_MODE),
    u8_slot("center_speaker_name", 0x20d, SLOT_CENTER_SPEAKER_NAME),
    u8_slot("bracket_name_mode", 0x20e, SLOT_BRACKET_NAME_MODE),
    u8_slot("window_policy", 0x20f, SLOT_WINDOW_POLICY),
    i16_slot("window0_char_width", 0x210, SLOT_WINDOW0_CHAR_WIDTH),
    i16_slot("window0_line_height", 0x212, SLOT_WINDOW0_LINE_HEIGHT),
    i16_slot("window0_chars_per_line", 0x214, SLOT_WINDOW0_CHARS_PER_LINE),
    i16_slot("window0_lines", 0x216, SLOT_WINDOW0_LINES),
    i16_slot("window0_width", 0x218, SLOT_WINDOW0_WIDTH),
    i16_slot("window0_height", 0x21a, SLOT_WINDOW0_HEIGHT),
    i16_slot("window0_x", 0x21c, SLOT_WINDOW0_X),
    i16_slot("window0_y", 0x21e, SLOT_WINDOW0_Y),
    i16_slot("window0_text_width", 0x220, SLOT_WINDOW0_TEXT_WIDTH),
    i16_slot("window0_text_height", 0x222, SLOT_WINDOW0_TEXT_HEIGHT),
    i16_slot("window0_text_x", 0x224, SLOT_WINDOW0_TEXT_X),
    i16_slot("window0_text_y", 0x226, SLOT_WINDOW0_TEXT_Y),
    u8_slot("sprite_anchor_mode", 0x228, SLOT_SPRITE_ANCHOR_MODE),
    u8_slot("sprite_anchor_point", 0x229, SLOT_SPRITE_ANCHOR_POINT),
    one("sprite_anchor_line", 0x22a, T::u8, D::sprite_anchor_line, SLOT_SPRITE_ANCHOR_LINE),
    one("face_anchor_x_mode", 0x22b, T::u8, D::face_anchor_x_mode),
    one("face_anchor_y_mode", 0x22c, T::u8, D::face_anchor_y_mode),
    one("face_anchor_x", 0x22d, T::i8, D::face_anchor_x),
    one("face_anchor_y", 0x22e, T::i8, D::face_anchor_y),
    one("face_text_shift", 0x22f, T::u8, D::face_text_shift),
    i16_slot("window1_char_width", 0x230, SLOT_WINDOW1_CHAR_WIDTH),
    i16_slot("window1_line_height", 0x232, SLOT_WINDOW1_LINE_HEIGHT),
    i16_slot("window1_chars_per_line", 0x234, SLOT_WINDOW1_CHARS_PER_LINE),
    i16_slot("window1_lines", 0x236, SLOT_WINDOW1_LINES),
    i16_slot("window1_text_width", 0x240, SLOT_WINDOW1_TEXT_WIDTH),
    i16_slot("window1_text_height", 0x242, SLOT_WINDOW1_TEXT_HEIGHT),
    i16_slot("window1_text_x", 0x244, SLOT_WINDOW1_TEXT_X),
    i16_slot("window1_text_y", 0x246, SLOT_WINDOW1_TEXT_Y),
    u8_slot("click_mark_cells", 0x24d, SLOT_CLICK_MARK_CELLS),
    u8_slot("click_mark_frames", 0x24e, SLOT_CLICK_MARK_FRAMES),
    u8_slot("name_plate_mode", 0x24f, SLOT_NAME_PLATE_MODE),
    i16_slot("name_plate_x", 0x254, SLOT_NAME_PLATE_X),
    i16_slot("name_plate_y", 0x256, SLOT_NAME_PLATE_Y),
    i16_slot("name_plate_width", 0x258, SLOT_NAME_PLATE_WIDTH),
    i16_slot("name_plate_height", 0x25a, SLOT_NAME_PLATE_HEIGHT),
    i16_slot("name_text_x", 0x25c, SLOT_NAME_TEXT_X),
    i16_slot("name_text_y", 0x25e, SLOT_NAME_TEXT_Y),
    i16_slot("click_mark_x", 0x268, SLOT_CLICK_MARK_X),
    i16_slot("click_mark_y", 0x26a, SLOT_CLICK_MARK_Y),
    one("quick_button_zoom_limit", 0x26e, T::u8, D::quick_button_zoom_limit),
    u8_slot("quick_buttons_in_game_area", 0x26f, SLOT_QUICK_BUTTONS_IN_GAME_AREA),
    many("quick_button_x", 0x270, T::i16, 16, 4, D::slot, SLOT_QUICK_BUTTON_X),
    many("quick_button_y", 0x272, T::i16, 16, 4, D::slot, SLOT_QUICK_BUTTON_Y),
    one("sprite_x_mode", 0x2c0, T::u8, D::sprite_x_mode),
    many("sprite_x_percent", 0x2c2, T::i16, 15, 2, D::sprite_x_percent),
    one("settings_button_72", 0x2e0, T::rect, D::ui_rect, 72),
    many("settings_button", 0x2f8, T::rect, 32, 8, D::ui_rect, 0),
    one("settings_button_71", 0x3f8, T::rect, D::ui_rect, 71),
    text("voice_switch_prefix", 0x400, 4, D::voice_switch_prefix, 0, 16, 12),
    many("voice_switch_rect", 0x404, T::rect, 16, 12, D::ui_rect, 32),
    many("option_mirror_code", 0x4c0, T::i16, 4, 34, D::option_mirror_code),
    many("option0_rect", 0x4c2, T::rect, 4, 8, D::ui_rect, 48),
    many("option1_rect", 0x4e4, T::rect, 4, 8, D::ui_rect, 52),
    many("option2_rect", 0x506, T::rect, 4, 8, D::ui_rect, 56),
    many("option3_rect", 0x528, T::rect, 4, 8, D::ui_rect, 60),
    many("settings_button_82_88", 0x548, T::rect, 7, 8, D::ui_rect, 82),
    many("settings_button_64_70", 0x580, T::rect, 7, 8, D::ui_rect, 64),
    one("loop_se_follows_se", 0x5b8, T::u8, D::loop_se_follows_se),
    many("save_screen_geometry", 0x5c0, T::i16, 14, 2, D::slot, SLOT_SAVE_PANEL_WIDTH),
    u8_slot("save_thumbnails_in_every_panel", 0x5dc, SLOT_SAVE_THUMBNAILS_IN_EVERY_PANEL),
    i16_slot("save_thumbnail_width", 0x5e0, SLOT_SAVE_THUMBNAIL_WIDTH),
    i16_slot("save_thumbnail_height", 0x5e2, SLOT_SAVE_THUMBNAIL_HEIGHT),
    i16_slot("save_thumbnail_x", 0x5e4, SLOT_SAVE_THUMBNAIL_X),
    i16_slot("save_thumbnail_y", 0x5e6, SLOT_SAVE_THUMBNAIL_Y),
    one("save_back_button", 0x5e8, T::rect, D::slot, SLOT_SAVE_BACK_BUTTON),
    one("save_delete_button", 0x5f0, T::rect, D::slot, SLOT_SAVE_DELETE_BUTTON),
    u8_slot("save_columns", 0x5f8, SLOT_SAVE_COLUMNS),
    u8_slot("save_rows", 0x5f9, SLOT_SAVE_ROWS),
    u8_slot("save_pages", 0x5fa, SLOT_SAVE_PAGES),
    u8_slot("auto_save_page", 0x5fb, SLOT_AUTO_SAVE_PAGE),
    u8_slot("quick_save_page", 0x5fc, SLOT_QUICK_SAVE_PAGE),
    u8_slot("save_fill_column_first", 0x5fd, SLOT_SAVE_FILL_COLUMN_FIRST),
    u8_slot("save_caption_wrap_width", 0x5fe, SLOT_SAVE_CAPTION_WRAP_WIDTH),
    u8_slot("save_caption_line_pitch", 0x5ff, SLOT_SAVE_CAPTION_LINE_PITCH),
    u8_slot("default_window_opacity", 0x608, SLOT_DEFAULT_WINDOW_OPACITY),
    u8_slot("default_master_volume", 0x609, SLOT_DEFAULT_MASTER_VOLUME),
    u8_slot("default_music_volume", 0x60a, SLOT_DEFAULT_MUSIC_VOLUME),
    u8_slot("default_voice_volume", 0x60b, SLOT_DEFAULT_VOICE_VOLUME),
    u8_slot("default_se_volume", 0x60c, SLOT_DEFAULT_SE_VOLUME),
    u8_slot("default_loop_se_volume", 0x60d, SLOT_DEFAULT_LOOP_SE_VOLUME),
    i16_slot("panel_yes_x", 0x610, SLOT_PANEL_YES_X),
    i16_slot("panel_yes_y", 0x612, SLOT_PANEL_YES_Y),
    i16_slot("panel_no_x", 0x614, SLOT_PANEL_NO_X),
    i16_slot("panel_no_y", 0x616, SLOT_PANEL_NO_Y),
    i16_slot("choice_text_y", 0x618, SLOT_CHOICE_TEXT_Y),
    i16_slot("panel_text_y", 0x61c, SLOT_PANEL_TEXT_Y),
    u8_slot("default_screen_mode", 0x620, SLOT_DEFAULT_SCREEN_MODE),
    u8_slot("default_right_click_action", 0x621, SLOT_DEFAULT_RIGHT_CLICK_ACTION),
    u8_slot("default_keep_voice", 0x622, SLOT_DEFAULT_KEEP_VOICE),
    u8_slot("default_read_text_colour", 0x623, SLOT_DEFAULT_READ_TEXT_COLOUR),
    u8_slot("default_skip_after_choice", 0x624, SLOT_DEFAULT_SKIP_AFTER_CHOICE),
    u8_slot("default_wheel_opens_backlog", 0x625, SLOT_DEFAULT_WHEEL_OPENS_BACKLOG),
    u8_slot("default_sound_global", 0x626, SLOT_DEFAULT_SOUND_GLOBAL),
    u8_slot("default_window_red", 0x628, SLOT_DEFAULT_WINDOW_RED),
    u8_slot("default_window_green", 0x629, SLOT_DEFAULT_WINDOW_GREEN),
    u8_slot("default_window_blue", 0x62a, SLOT_DEFAULT_WINDOW_BLUE),
    u8_slot("default_auto_speed", 0x62b, SLOT_DEFAULT_AUTO_SPEED),
    u8_slot("default_text_speed", 0x62c, SLOT_DEFAULT_TEXT_SPEED),
    u8_slot("default_skip_mode", 0x62d, SLOT_DEFAULT_SKIP_MODE),
    many("settings_button_73_81", 0x640, T::rect, 9, 8, D::ui_rect, 73),
    many("slider_arrow", 0x688, T::i16, 6, 2, D::slider_arrow),
    // copy, move, previous page, next page, save, load
    many("save_screen_button", 0x6a0, T::rect, 6, 8, D::slot, SLOT_SAVE_COPY_BUTTON),
    i16_slot("save_caption_title_x", 0x6d0, SLOT_SAVE_CAPTION_TITLE_X),
    i16_slot("save_caption_title_y", 0x6d2, SLOT_SAVE_CAPTION_TITLE_Y),
    i16_slot("save_caption_date_x", 0x6d4, SLOT_SAVE_CAPTION_DATE_X),
    i16_slot("save_caption_date_y", 0x6d6, SLOT_SAVE_CAPTION_DATE_Y),
    i16_slot("save_caption_time_x", 0x6d8, SLOT_SAVE_CAPTION_TIME_X),
    i16_slot("save_caption_time_y", 0x6da, SLOT_SAVE_CAPTION_TIME_Y),
    u8_slot("save_caption_title_font_size", 0x6de, SLOT_SAVE_CAPTION_TITLE_FONT_SIZE),
    // One byte sizes both the date and the time.
    u8_slot("save_caption_date_font_size", 0x6df, SLOT_SAVE_CAPTION_DATE_FONT_SIZE),
    u8_slot("save_caption_time_font_size", 0x6df, SLOT_SAVE_CAPTION_TIME_FONT_SIZE),
    i16_slot("latest_save_mark_x", 0x6e0, SLOT_LATEST_SAVE_MARK_X),
    i16_slot("latest_save_mark_y", 0x6e2, SLOT_LATEST_SAVE_MARK_Y),
    many("backlog_geometry", 0x700, T::i16, 14, 2, D::slot, SLOT_BACKLOG_BAR_X),
    u8_slot("backlog_option", 0x71c, SLOT_BACKLOG_OPTION),
    many("text_colour", 0x720, T::u32, 8, 4, D::slot, SLOT_TEXT_COLOUR),
    many("key_lock_flag", 0x740, T::u8, 6, 1, D::key_lock_flag),
    i16_slot("choice_center_y", 0x750, SLOT_CHOICE_CENTER_Y),
    i16_slot("choice_x", 0x752, SLOT_CHOICE_X),
    u8_slot("choice_gap", 0x754, SLOT_CHOICE_GAP),
    many("default_character_voice_volume", 0x7e0, T::u8, 32, 1, D::slot,
         SLOT_DEFAULT_CHARACTER_VOICE_VOLUME),
};

// Values are little-endian: bytes FE FF read as i16 give -2 and as u16 give 65534. A u32 at or
// above 0x80000000 comes back negative. Text and rect return 0 because apply_field handles them
// itself.
int32_t read_number(const uint8_t* p, ConfigFieldType type) {
    switch (type) {
        case T::u8:
            return p[0];
        case T::i8:
            return static_cast<int8_t>(p[0]);
        case T::u16:
            return static_cast<uint16_t>(p[0] | p[1] << 8);
        case T::i16:
            return static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
        case T::u32:
            return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | uint32_t{p[1]} << 8 |
                                        uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24);
        case T::text:
        case T::rect:
            break;
    }
    return 0;
}

// Up to the first NUL, at most the field width.
std::string read_text(const uint8_t* p, size_t width) {
    // A field that fills its whole width without a NUL yields exactly width characters, and a
    // leading NUL yields an empty string.
    const auto* begin = reinterpret_cast<const char*>(p);
    return std::string(begin, strnlen(begin, width));
}

bool valid_screen_mode(int32_t mode) {
    return mode >= SCREEN_MODE_WINDOW && mode <= SCREEN_MODE_MAXIMIZED;
}

// Every coordinate above 0.
bool rect_valid(const UiRect& r) {
    // A zero coordinate also fails, so an all-zero entry in the record counts as absent.
    return r.left > 0 && r.top > 0 && r.right > 0 && r.bottom > 0;
}

// Holds values that can only be resolved after every field is read: the size selector overrides
// width and height, and the anchor line is a percentage of the final height. A selector of -1, or
// any value above 3, leaves the width and height fields in force.
struct DecodeContext {
    int32_t width = 0;
    int32_t height = 0;
    int32_t size_selector = -1;
    int32_t anchor_line = 0;
    int16_t anchor_slot = SLOT_SPRITE_ANCHOR_LINE;
};

// The record's field table gives slots as numbers.
void set_slot(int slot, int32_t value) {
    // Slots below CONFIG_TEXT_SLOTS hold text and are skipped, as are numbers past the table, so a
    // bad slot number in kFields writes nothing.
    if (slot >= CONFIG_TEXT_SLOTS && slot < CONFIG_SLOT_COUNT)
        config.config_slots[static_cast<ConfigSlot>(slot)] = value;
}

void apply_field(const ConfigField& f, int element, const uint8_t* p, DecodeContext& ctx) {
    ConfigState& c = config;
    // The element index is added to the field's first target index. settings_button element 5 goes
    // to ui_rects[5], and settings_button_82_88 element 2 goes to ui_rects[84].
    const int at = f.index + element;
    if (f.type == T::text) {
        std::string s = read_text(p, f.width);
        switch (f.target) {
            case D::game_title:
                c.game_title = std::move(s);
                break;
            case D::window_title:
                c.window_title = std::move(s);
                break;
            case D::settings_registry_key:
                c.settings_registry_key = std::move(s);
                break;
            case D::settings_registry_section:
                c.settings_registry_section = std::move(s);
                break;
            case D::text_slot:
                if (at >= 0 && at < CONFIG_TEXT_SLOTS) c.config_slots.text[at] = std::move(s);
                break;
            case D::voice_switch_prefix:
                if (at >= 0 && at < 16) c.voice_switch_prefixes[at] = to_upper_sjis(s);
                break;
            default:
                break;
        }
        return;
    }
    if (f.type == T::rect) {
        UiRect r;
        r.left = read_number(p, T::i16);
        r.top = read_number(p + 2, T::i16);
        r.right = read_number(p + 4, T::i16);
        r.bottom = read_number(p + 6, T::i16);
        switch (f.target) {
            case D::ui_rect:
                if (at >= 0 && at < UI_RECT_COUNT) {
                    // kind marks a rectangle as usable. decode_config_record later overrides it
                    // for voice switches, option groups and rects 71 and 72.
                    r.kind = rect_valid(r) ? 1 : 0;
                    c.ui_rects[at] = r;
                }
                break;
            case D::slot: {
                // A rectangle sent to slots fills four consecutive slots, so the step is 4 per
                // element. save_screen_button element 2 writes SLOT_SAVE_COPY_BUTTON + 8 through +
                // 11.
                const int first = f.index + 4 * element;
                set_slot(first, r.left);
                set_slot(first + 1, r.top);
                set_slot(first + 2, r.right);
                set_slot(first + 3, r.bottom);
                break;
            }
            default:
                break;
        }
        return;
    }
    const int32_t v = read_number(p, f.type);
    switch (f.target) {
        case D::slot:
            set_slot(at, v);
            break;
        // Width, height and selector are only collected here, and the game size is chosen after
        // all fields are read.
        case D::game_width:
            ctx.width = v;
            break;
        case D::game_height:
            ctx.height = v;
            break;
        case D::size_selector:
            ctx.size_selector = v;
            break;
        case D::sprite_anchor_line:
            ctx.anchor_line = v;
            // The slot is taken from the field, so the scaled line lands where the table says.
            ctx.anchor_slot = f.index;
            break;
        case D::bgm_loop_point:
            if (at >= 0 && at < 32) c.bgm_loop_points[at] = static_cast<uint32_t>(v);
            break;
        case D::face_anchor_x_mode:
            c.face_anchor_x_mode = v;
            break;
        case D::face_anchor_y_mode:
            c.face_anchor_y_mode = v;
            break;
        case D::face_anchor_x:
            c.face_anchor_x = v;
            break;
        case D::face_anchor_y:
            c.face_anchor_y = v;
            break;
        case D::face_text_shift:
            c.face_text_shift = v;
            break;
        case D::quick_button_zoom_limit:
            c.quick_button_zoom_limit = v;
            break;
        case D::sprite_x_mode:
            c.sprite_x_mode = v;
            break;
        case D::sprite_x_percent:
            if (at >= 0 && at < 15) c.sprite_x_percent[at] = v;
            break;
        case D::option_mirror_code:
            if (at >= 0 && at < 4) c.option_mirror_codes[at] = v;
            break;
        case D::loop_se_follows_se:
            c.loop_se_follows_se = v;
            break;
        case D::key_lock_flag:
            if (at >= 0 && at < 6) c.key_lock_flags[at] = v;
            break;
        case D::slider_arrow:
            if (at >= 0 && at < 6) c.slider_arrows[at] = v;
            break;
        default:
            break;
    }
}

// Byte span of one element, or false when it would leave the record.
bool element_span(const ConfigField& f, int element, size_t& offset, size_t& size) {
    // Example: bgm_loop_point element 31 spans 2 bytes at 0x180 + 31 * 2 = 0x1be. An element that
    // would cross the end of the record is skipped both when decoding and when storing.
    if (element < 0 || element >= f.count) return false;
    offset = f.offset + static_cast<size_t>(element) * f.stride;
    size = f.width;
    return offset + size <= CONFIG_RECORD_SIZE;
}

void put_le(uint8_t* p, size_t width, int64_t value) {
    // Writes the low width bytes, least significant first. Higher bits are dropped, and negatives
    // come out in two's complement, so -2 with width 2 gives FE FF.
    const auto u = static_cast<uint64_t>(value);
    for (size_t i = 0; i < width; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

// The settings the record holds defaults for.
constexpr SettingDefault kSettingDefaults[] = {
    {SETTING_TINT_BLUE, SLOT_DEFAULT_WINDOW_BLUE},
    {SETTING_TINT_GREEN, SLOT_DEFAULT_WINDOW_GREEN},
    {SETTING_TINT_RED, SLOT_DEFAULT_WINDOW_RED},
    {SETTING_READ_TEXT_COLOR, SLOT_DEFAULT_READ_TEXT_COLOUR},
    {SETTING_KEEP_SKIP_AFTER_CHOICE, SLOT_DEFAULT_SKIP_AFTER_CHOICE},
    {SETTING_WHEEL_OPENS_BACKLOG, SLOT_DEFAULT_WHEEL_OPENS_BACKLOG},
    {SETTING_SOUND_WHEN_INACTIVE, SLOT_DEFAULT_SOUND_GLOBAL},
    {SETTING_TEXT_SPEED, SLOT_DEFAULT_TEXT_SPEED},
    {SETTING_KEEP_VOICE_ON_CLICK, SLOT_DEFAULT_KEEP_VOICE},
    {SETTING_SKIP_MODE, SLOT_DEFAULT_SKIP_MODE},
    {SETTING_RIGHT_CLICK_ACTION, SLOT_DEFAULT_RIGHT_CLICK_ACTION},
    {SETTING_WINDOW_OPACITY, SLOT_DEFAULT_WINDOW_OPACITY},
    {SETTING_AUTO_SPEED, SLOT_DEFAULT_AUTO_SPEED},
};

}  // namespace

std::span<const SettingDefault> setting_defaults() {
    return kSettingDefaults;
}

std::span<const ConfigField> config_fields() {
    return kFields;
}

// A linear search by exact name that returns the first match, as a pointer into the static table,
// or null.
const ConfigField* find_config_field(std::string_view name) {
    for (const ConfigField& f : kFields) {
        if (name == f.name) return &f;
    }
    return nullptr;
}

void decode_config_record(std::span<const uint8_t> input) {
    // Uses a zeroed full-size buffer. Missing bytes of a short input decode as zero, and bytes
    // past CONFIG_RECORD_SIZE are ignored.
    uint8_t rec[CONFIG_RECORD_SIZE] = {};
    if (!input.empty()) std::memcpy(rec, input.data(), std::min(input.size(), CONFIG_RECORD_SIZE));

    ConfigState& c = config;
    // Rects 0-199 not set by this decode count as unusable, also on a repeated decode.
    for (int i = 0; i < 200; ++i)
        c.ui_rects[i].kind = 0;

    DecodeContext ctx;
    for (const ConfigField& f : kFields) {
        for (int e = 0; e < f.count; ++e) {
            size_t offset = 0, size = 0;
            if (element_span(f, e, offset, size)) apply_field(f, e, rec + offset, ctx);
        }
    }

    // Selectors 0-3 win over the width and height fields; selector 2 gives 1024 x 768.
    static constexpr int32_t kSizes[4][2] = {{640, 480}, {800, 600}, {1024, 768}, {1280, 720}};
    if (ctx.size_selector >= 0 && ctx.size_selector <= 3) {
        ctx.width = kSizes[ctx.size_selector][0];
        ctx.height = kSizes[ctx.size_selector][1];
    }
    // Oversized sides are reported and zeroed, so the next test falls back to 640 x 480.
    if (ctx.width > MAX_GAME_SIDE || ctx.height > MAX_GAME_SIDE) {
        report_script_error(report_runtime, "_CONFIG.VSK: game size " + std::to_string(ctx.width) +
                                                " x " + std::to_string(ctx.height) +
                                                " is no screen's; 640 x 480 used");
        ctx.width = ctx.height = 0;
    }
    // Everything sized from the game screen divides by it.
    if (ctx.width < 1 || ctx.height < 1) {
        ctx.width = 640;
        ctx.height = 480;
    }
    frame_state.game_width = ctx.width;
    frame_state.game_height = ctx.height;

    // The anchor line is a percentage of the height: 75 with a height of 480 stores 360.
    set_slot(ctx.anchor_slot, ctx.anchor_line * ctx.height / 100);
    // Mode 1 turns the 15 percentages into pixels: 25 with a width of 800 becomes 200.
    if (c.sprite_x_mode == 1) {
        for (int32_t& x : c.sprite_x_percent)
            x = x * ctx.width / 100;
    }

    // A voice switch needs both a prefix and a valid rectangle.
    for (int i = 0; i < 16; ++i) {
        // The voice switches are rects 32-47. Each step clears the other half too, so a prefix and
        // its rect are either both kept or both dropped.
        UiRect& r = c.ui_rects[32 + i];
        if (c.voice_switch_prefixes[i].empty()) r.kind = 0;
        if (r.kind == 0) c.voice_switch_prefixes[i].clear();
    }
    // A four-way option group exists only with its mirror variable.
    for (int g = 0; g < 4; ++g) {
        // The groups use rects 48-63, four per group, and a zero mirror code drops all four.
        if (c.option_mirror_codes[g] != 0) continue;
        for (int j = 0; j < 4; ++j)
            c.ui_rects[48 + 4 * g + j].kind = 0;
    }
    // Rects 71 and 72 count as present whatever their coordinates.
    c.ui_rects[71].kind = 1;
    c.ui_rects[72].kind = 1;

    ConfigSlots& s = c.config_slots;
    if (s[SLOT_MESSAGE_GLYPH_SIZE] > MAX_MESSAGE_GLYPH_SIZE) {
        report_script_error(report_runtime, "_CONFIG.VSK: message glyph size " +
                                                std::to_string(s[SLOT_MESSAGE_GLYPH_SIZE]) +
                                                " held to " +
                                                std::to_string(MAX_MESSAGE_GLYPH_SIZE));
        s[SLOT_MESSAGE_GLYPH_SIZE] = MAX_MESSAGE_GLYPH_SIZE;
    }
    // A thumbnail is stored and shown at its own size: a side below 1 or beyond the largest
    // game side is no size, and the game saves and lists its slots without one.
    int32_t& thumb_width = s[SLOT_SAVE_THUMBNAIL_WIDTH];
    int32_t& thumb_height = s[SLOT_SAVE_THUMBNAIL_HEIGHT];
    // 0 x 0 means no thumbnail and passes silently. One zero side with the other nonzero, such as
    // 160 x 0, is reported and cleared, as is a side beyond MAX_GAME_SIDE.
    if ((thumb_width != 0 || thumb_height != 0) &&
        (thumb_width < 1 || thumb_height < 1 || thumb_width > MAX_GAME_SIDE ||
         thumb_height > MAX_GAME_SIDE)) {
        report_script_error(report_runtime, "_CONFIG.VSK: save thumbnail size " +
                                                std::to_string(thumb_width) + " x " +
                                                std::to_string(thumb_height) +
                                                " is no picture's; saves have no thumbnail");
        thumb_width = thumb_height = 0;
    }
    // This default is also the fallback for the registry's CFG_SCR, so it must be valid before
    // load_configuration reads that value.
    if (!valid_screen_mode(s[SLOT_DEFAULT_SCREEN_MODE])) s[SLOT_DEFAULT_SCREEN_MODE] = 0;
    // Zero columns or rows become 2 columns and 5 rows.
    if (s[SLOT_SAVE_COLUMNS] == 0) s[SLOT_SAVE_COLUMNS] = 2;
    if (s[SLOT_SAVE_ROWS] == 0) s[SLOT_SAVE_ROWS] = 5;
    s[SLOT_ALWAYS_ZERO] = 0;
}

RegistryKey open_game_registry() {
    // Uses settings_registry_key, which load_configuration fills from the game title when the
    // record leaves it empty, so call this only after that step.
    return open_registry_key("Software\\" + config.settings_registry_key);
}

int load_configuration() {
    ConfigState& c = config;
    // The developer key's GAME_SET_DIR can move the working folder before _CONFIG.VSK is opened,
    // so the relative file name resolves inside that folder.
    const RegistryKey developer = open_registry_key("Software\\Orvane");
    std::string work_dir = read_registry_string(developer, "VESK", "GAME_SET_DIR", "");
    if (!work_dir.empty()) {
        if (work_dir == "\x8e\xa9\x93\xae") work_dir = "TAK7UV";  // "automatic"
        set_current_folder(work_dir);  // a folder that does not exist changes nothing
    }

    File file = File::try_open("_CONFIG.VSK", FileMode::read);
    // Without the file, nothing is decoded or read from the game's registry key, config keeps its
    // earlier contents, and the caller gets 1.
    if (!file.is_open()) return 1;
    std::vector<uint8_t> record(CONFIG_RECORD_SIZE, 0);
    size_t got = 0;
    // read_some may return fewer bytes than asked, so the loop reads until the record is full or a
    // read returns 0. A short file leaves the rest of the vector zero.
    while (got < record.size()) {
        const size_t n = file.read_some(record.data() + got, record.size() - got);
        if (n == 0) break;
        got += n;
    }
    file.close();
    decode_config_record(record);

    // Read for the developer tools of old; they change nothing.
    for (const char* name : {"dbg_editor", "dbg_type", "dbg_width", "dbg_height", "dbg_output"}) {
        read_registry_string(developer, "VESK", name, "");
    }

    // Empty registry names fall back to the titles from the record.
    if (c.settings_registry_key.empty()) c.settings_registry_key = c.game_title;
    if (c.settings_registry_section.empty()) c.settings_registry_section = c.window_title;

    ConfigSlots& s = c.config_slots;
    int32_t* g = vars.user_settings.g;
    const RegistryKey game = open_game_registry();
    const std::string& section = c.settings_registry_section;
    // Values another program may have written: one out of its range reads as its default.
    c.screen_mode = read_registry_int(game, section, "CFG_SCR", s[SLOT_DEFAULT_SCREEN_MODE]);
    if (!valid_screen_mode(c.screen_mode)) c.screen_mode = s[SLOT_DEFAULT_SCREEN_MODE];
    const int32_t sound_global =
        read_registry_int(game, section, "SOUND_GLOBAL", s[SLOT_DEFAULT_SOUND_GLOBAL]);
    // Both sides default to 0, and a value below 0 or above MAX_DISPLAY_SIDE is reset to 0.
    c.fullscreen_width = read_registry_int(game, section, "FS_X", 0);
    c.fullscreen_height = read_registry_int(game, section, "FS_Y", 0);
    for (int32_t* side : {&c.fullscreen_width, &c.fullscreen_height})
        if (*side < 0 || *side > MAX_DISPLAY_SIDE) *side = 0;
    c.font_primitive = read_registry_int(game, section, "FONT_PRIMITIVE", 0);
    c.names_changed = 0;
    // S6 is cleared and set together with config.names_changed, so the two agree after loading.
    vars.system_vars[6] = 0;
    // NAME1-NAME4 default to the record's default names, and any one that differs sets both flags.
    for (int i = 0; i < 4; ++i) {
        const std::string name = "NAME" + std::to_string(i + 1);
        std::string& current = s.text[SLOT_CHARACTER_NAME + i];
        const std::string& default_name = s.text[SLOT_DEFAULT_CHARACTER_NAME + i];
        current = read_registry_string(game, section, name, default_name);
        if (current != default_name) {
            c.names_changed = 1;
            vars.system_vars[6] = 1;
        }
    }
    c.font_face_name = read_registry_string(game, section, "FONT_NAME", "");
    g[SETTING_FONT_SIZE_STEP] = read_registry_int(game, section, "FONT_ADJ", 0);
    if (g[SETTING_FONT_SIZE_STEP] < 0 || g[SETTING_FONT_SIZE_STEP] > 2)
        g[SETTING_FONT_SIZE_STEP] = 0;

    const int32_t step = g[SETTING_FONT_SIZE_STEP];
    // Step 1 adds 2 to the record's glyph size and step 2 subtracts 2, so 24 with step 2 gives 22;
    // step 0 leaves it as is.
    c.glyph_size = s[SLOT_MESSAGE_GLYPH_SIZE] + (step == 1 ? 2 : 0) - (step == 2 ? 2 : 0);

    // Stand only until the system save file replaces G0-G99.
    if (s[SLOT_DEFAULT_AUTO_SPEED] == 0) s[SLOT_DEFAULT_AUTO_SPEED] = 127;
    if (s[SLOT_DEFAULT_TEXT_SPEED] == 0) s[SLOT_DEFAULT_TEXT_SPEED] = 100;
    for (const SettingDefault& d : kSettingDefaults)
        g[d.setting] = s[d.slot];
    // Written after the loop, so the registry value replaces the record default copied into G57.
    g[SETTING_SOUND_WHEN_INACTIVE] = sound_global;
    return 0;
}

void store_config_value(std::span<uint8_t> record, const ConfigField& field, int element,
                        int64_t value) {
    size_t offset = 0, size = 0;
    // Writes only numeric fields, and only into a full-size record, because text and rects have
    // their own functions. An element outside the field or the record changes nothing.
    if (record.size() < CONFIG_RECORD_SIZE || field.type == T::text || field.type == T::rect ||
        !element_span(field, element, offset, size)) {
        return;
    }
    put_le(record.data() + offset, size, value);
}

void store_config_text(std::span<uint8_t> record, const ConfigField& field, int element,
                       std::string_view text) {
    size_t offset = 0, size = 0;
    if (record.size() < CONFIG_RECORD_SIZE || field.type != T::text ||
        !element_span(field, element, offset, size)) {
        return;
    }
    // The span is zero-filled first, so a shorter text ends with a NUL. A text of the full width
    // or longer is cut to the width and stored with no NUL, which read_text still reads as width
    // characters.
    std::memset(record.data() + offset, 0, size);
    std::memcpy(record.data() + offset, text.data(), std::min(text.size(), size));
}

void store_config_rect(std::span<uint8_t> record, const ConfigField& field, int element,
                       const int32_t values[4]) {
    size_t offset = 0, size = 0;
    if (record.size() < CONFIG_RECORD_SIZE || field.type != T::rect ||
        !element_span(field, element, offset, size)) {
        return;
    }
    // Each coordinate is stored as 16-bit little-endian at offsets 0, 2, 4 and 6, the layout
    // apply_field reads back. Values outside 16 bits lose their high bits.
    for (int i = 0; i < 4; ++i)
        put_le(record.data() + offset + 2 * i, 2, values[i]);
}

}  // namespace vesk
