/*
 * Reads the two definition texts at start-up through script slot 1. `_sys_mes` lines replace the
 * built-in confirmation texts by key. `_system` lines are upper-cased and dispatched on their
 * first field, filling SystemDefinitions and settings-screen rectangles in config.ui_rects.
 * FILTER_BUTTON, FILTER_VOLUME and FILTER_TEST lines must come before the FLTnn lines, because
 * each character's buttons are placed from the geometry known when its own line is read. After all
 * lines, stored text and auto speeds are fitted to the option counts and the text speed is
 * computed again.
 */
#include "screens/system_definitions.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "platform/sjis.h"
#include "scene/message_text.h"
#include "script/fields.h"
#include "script/slots.h"
#include "script/variables.h"

namespace vesk {

SystemDefinitions system_definitions;

namespace {

// Both texts are loaded into this one slot in turn, so each is read right after its own load.
constexpr int kDefinitionSlot = 1;

struct ConfirmDefault {
    const char* key;
    const char* text;
};
// Defaults by ConfirmText index; each key is the text of the matching enum name.
constexpr ConfirmDefault kConfirmDefaults[CONFIRM_TEXT_COUNT] = {
    {"CONFIRM_SAVED", "\x83Z\x81[\x83u\x82\xb5\x82\xdc\x82\xb5\x82\xbd"},
    {"CONFIRM_EXIT",
     "\x83Q\x81[\x83\x80\x82\xf0\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H"},
    {"CONFIRM_KAISO", "\x89\xf1\x91z\x82\xf0\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H"},
    {"CONFIRM_TITLE",
     "\x83^\x83\x43\x83g\x83\x8b\x82\xd6\x96\xdf\x82\xe8\x82\xdc\x82\xb7\x82\xa9\x81H"},
    {"CONFIRM_LOAD", "\x83\x8d\x81[\x83h\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H"},
    {"CONFIRM_DELETE", "\x8d\xed\x8f\x9c\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H"},
    {"CONFIRM_OVERCOPY",
     "\x8f\xe3\x8f\x91\x82\xab\x83R\x83s\x81[\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H"},
    {"CONFIRM_OVERSAVE", "\x8f\xe3\x8f\x91\x82\xab\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H"},
    {"CONFIRM_CHANGE_NAME",
     "\x96\xbc\x91O\x82\xf0\x95\xcf\x8dX\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H"},
    {"CONFIRM_CANTSAVE",
     "\x92\xca\x8f\xed\x83Z\x81[\x83u\x95s\x89\xc2\x83y\x81[\x83W\x82\xc5\x82\xb7"},
};

// Positions from the text may be anything; a sum that leaves 32 bits is held at the edge.
int32_t add_clamped(int64_t a, int64_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// right and bottom are the far edges, left + width and top + height. The callers pass kind 1 for
// buttons and 2 for sliders.
void set_button(int id, int64_t left, int64_t top, int64_t width, int64_t height, int kind) {
    UiRect& r = config.ui_rects[id];
    r.left = add_clamped(left, 0);
    r.top = add_clamped(top, 0);
    r.right = add_clamped(left, width);
    r.bottom = add_clamped(top, height);
    r.kind = kind;
}

// The lines of the definition text in slot 1, in pool order.
const StringList& definition_lines() {
    return script_slot(kDefinitionSlot)->string_pool;
}

// Field 0 is the key and field 1 the text. A later line with the same key wins, and unknown keys
// are ignored. These lines are not upper-cased.
void read_confirm_texts() {
    for (const std::string& line : definition_lines().items) {
        if (line.empty()) continue;
        const std::string key = get_list_field(line, 0);
        for (int i = 0; i < CONFIRM_TEXT_COUNT; ++i)
            if (key == kConfirmDefaults[i].key)
                system_definitions.confirm_texts[i] = get_list_field(line, 1);
    }
}

// TEXT_SPD and AUTO_SPD: n, default index, w, h, then x, y, value for each option.
void read_speed_options(std::string_view line, int32_t& options_on, int32_t* options,
                        ConfigSlot default_slot, int first_button) {
    // Room for five options; more would run into the next set of buttons.
    const int n = std::clamp(get_list_field_int(line, 1), 0, SPEED_OPTION_COUNT);
    options_on = n;
    // The default index is clamped to 0-4 only when options exist; with none, the raw value is
    // stored.
    int32_t default_option = get_list_field_int(line, 2);
    config.config_slots[default_slot] =
        n > 0 ? std::clamp(default_option, 0, SPEED_OPTION_COUNT - 1) : default_option;
    const int32_t w = get_list_field_int(line, 3), h = get_list_field_int(line, 4);
    // Example: fields n 3, default 1, w 60, h 20, then 100, 200, 10 put option 0's button at
    // (100,200)-(160,220) with value 10. Option j reads fields 3j+5 to 3j+7.
    for (int j = 0; j < n; ++j) {
        set_button(first_button + j, get_list_field_int(line, 3 * j + 5),
                   get_list_field_int(line, 3 * j + 6), w, h, 1);
        options[j] = std::clamp(get_list_field_int(line, 3 * j + 7), 0, 255);
    }
}

// Fields 1-4 are width, height, dx and dy. Voice switches also read fields 5-6 as the second
// button's offset.
void read_geometry(std::string_view line, VoiceControlGeometry& g, bool two_buttons) {
    g.width = get_list_field_int(line, 1);
    g.height = get_list_field_int(line, 2);
    g.dx = get_list_field_int(line, 3);
    g.dy = get_list_field_int(line, 4);
    if (two_buttons) {
        g.dx2 = get_list_field_int(line, 5);
        g.dy2 = get_list_field_int(line, 6);
    }
}

// Fields: 1 prefix, 2 x, 3 y, 4 default volume clamped to 0-255. The player's volume takes that
// default only while it is 0.
void read_voice_character(std::string_view line, int nn) {
    SystemDefinitions& d = system_definitions;
    VoiceCharacter& c = d.voice_characters[nn];
    c.link = 0;
    c.prefix = get_list_field(line, 1);
    c.x = get_list_field_int(line, 2);
    c.y = get_list_field_int(line, 3);
    const int32_t volume = std::clamp(get_list_field_int(line, 4), 0, 255);
    config.config_slots[nth_slot(SLOT_DEFAULT_CHARACTER_VOICE_VOLUME, nn)] = volume;
    int32_t& setting = vars.user_settings.g[SETTING_CHARACTER_VOLUME + nn];
    if (setting == 0) setting = volume;

    const VoiceControlGeometry& sw = d.voice_switch_geometry;
    // For character 3 at x 100 with a switch dx of 10, the on/off buttons are ids 170 and 171 with
    // the on button's left edge at 110. The 64-bit sums go through add_clamped.
    if (sw.width != 0) {
        set_button(BUTTON_VOICE_ON + 2 * nn, int64_t(c.x) + sw.dx, int64_t(c.y) + sw.dy, sw.width,
                   sw.height, 1);
        set_button(BUTTON_VOICE_ON + 2 * nn + 1, int64_t(c.x) + sw.dx2, int64_t(c.y) + sw.dy2,
                   sw.width, sw.height, 1);
    }
    const VoiceControlGeometry& sl = d.voice_slider_geometry;
    if (sl.width != 0)
        set_button(BUTTON_VOICE_SLIDER + nn, int64_t(c.x) + sl.dx, int64_t(c.y) + sl.dy, sl.width,
                   sl.height, 2);
    const VoiceControlGeometry& te = d.voice_test_geometry;
    if (te.width != 0)
        set_button(BUTTON_VOICE_TEST + nn, int64_t(c.x) + te.dx, int64_t(c.y) + te.dy, te.width,
                   te.height, 1);

    // x -1 turns off the buttons just placed (kind 0) and reuses y as the link to another
    // character.
    if (c.x == -1) {
        for (int id : {BUTTON_VOICE_SLIDER + nn, BUTTON_VOICE_TEST + nn, BUTTON_VOICE_ON + 2 * nn,
                       BUTTON_VOICE_ON + 2 * nn + 1})
            config.ui_rects[id].kind = 0;
        c.link = c.y;
    }
}

// Keys are already upper-case. SAVE_DEL_RECT reads pixel fields, while FILTER_PAGE takes plain
// integers as its four edges. Unknown keys are ignored.
void read_system_line(const std::string& line) {
    SystemDefinitions& d = system_definitions;
    const std::string key = get_list_field(line, 0);
    if (key == "VOLUME_KNOB") {
        d.volume_knob_step = get_list_field_int(line, 1);
    } else if (key == "TW_SAMPLE_TYPE") {
        d.tw_sample_type = get_list_field_int(line, 1);
    } else if (key == "SAVE_DEL_RECT") {
        // The save screen draws it by its corner and its width and height.
        d.save_delete_rect.left = get_list_field_pixels(line, 1);
        d.save_delete_rect.top = get_list_field_pixels(line, 2);
        d.save_delete_rect.right = get_list_field_pixels(line, 3);
        d.save_delete_rect.bottom = get_list_field_pixels(line, 4);
    } else if (key == "TEXT_SPD") {
        read_speed_options(line, d.text_speed_options_on, d.text_speed_options,
                           SLOT_DEFAULT_TEXT_SPEED, BUTTON_TEXT_SPEED_OPTION);
        compute_text_speed();
    } else if (key == "AUTO_SPD") {
        read_speed_options(line, d.auto_speed_options_on, d.auto_speed_options,
                           SLOT_DEFAULT_AUTO_SPEED, BUTTON_AUTO_SPEED_OPTION);
    } else if (key == "FILTER_PAGE") {
        UiRect& r = config.ui_rects[BUTTON_FILTER_PAGE];
        r.left = get_list_field_int(line, 1);
        r.top = get_list_field_int(line, 2);
        r.right = get_list_field_int(line, 3);
        r.bottom = get_list_field_int(line, 4);
        r.kind = 1;
    } else if (key == "FILTER_BUTTON") {
        read_geometry(line, d.voice_switch_geometry, true);
    } else if (key == "FILTER_VOLUME") {
        read_geometry(line, d.voice_slider_geometry, false);
    } else if (key == "FILTER_TEST") {
        read_geometry(line, d.voice_test_geometry, false);
    } else if (key.starts_with("FLT")) {
        // A number that does not read ends start-up, as a bad integer does everywhere.
        const int32_t nn = parse_int(std::string_view(key).substr(3, 2));
        if (nn >= 0 && nn < VOICE_CHARACTER_COUNT) read_voice_character(line, nn);
    }
}

// With options defined, a stored speed must be an option index: a plain speed (a new
// player's default, or a setting kept from before the game had options) takes the
// definition's default option.
void fit_speed_to_options(int32_t& speed, int32_t options_on, ConfigSlot default_slot) {
    if (options_on > 0 && (speed < 0 || speed >= options_on))
        speed = config.config_slots[default_slot];
}

}  // namespace

void load_system_definitions() {
    SystemDefinitions& d = system_definitions;
    // Defaults go in first, so a missing `_sys_mes`, or one without some keys, leaves the built-in
    // texts.
    for (int i = 0; i < CONFIRM_TEXT_COUNT; ++i)
        d.confirm_texts[i] = kConfirmDefaults[i].text;
    if (load_script_slot("_sys_mes", kDefinitionSlot) == 0) read_confirm_texts();

    // Cleared before `_system` loads; if it does not load, there are no options and the return
    // skips the fitting and compute_text_speed.
    d.text_speed_options_on = 0;
    d.auto_speed_options_on = 0;
    if (load_script_slot("_system", kDefinitionSlot) != 0) return;
    for (const std::string& raw : definition_lines().items) {
        // Upper-casing is SJIS-aware and covers values too, such as voice prefixes, not only keys.
        const std::string line = to_upper_sjis(raw);
        if (line.empty()) continue;
        read_system_line(line);
    }
    fit_speed_to_options(setting(SETTING_TEXT_SPEED), d.text_speed_options_on,
                         SLOT_DEFAULT_TEXT_SPEED);
    fit_speed_to_options(setting(SETTING_AUTO_SPEED), d.auto_speed_options_on,
                         SLOT_DEFAULT_AUTO_SPEED);
    compute_text_speed();
}

}  // namespace vesk
