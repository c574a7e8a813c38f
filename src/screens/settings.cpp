/*
 * Runs the settings screen, which edits the setting words through buttons and sliders drawn from
 * the base, lit, hover, knob and sample pictures. open_config loads the pictures, snapshots the
 * settings and screen mode, and marks the overlay open. From then on, hover_config tracks which
 * button is under the mouse (and drags sliders), click_config dispatches presses through
 * click_button, and draw_config paints the base with the lit and hover parts copied over it.
 * close_config either restores the snapshot or keeps the edits, then writes the results out and
 * saves. switch_page swaps only the page pictures between the first page and the voice page.
 */
#include "screens/settings.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "data/archive_images.h"
#include "data/archives.h"
#include "data/saves.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/soft_image.h"
#include "scene/glyph_atlas.h"
#include "scene/image_ops.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "screens/font_chooser.h"
#include "screens/panels.h"
#include "screens/screen_openers.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "script/held_int.h"
#include "shell/config.h"
#include "shell/font_setup.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"

namespace vesk {

ConfigScreenState config_screen;

namespace {

// One arrow press moves a 0-255 slider by 16, so about 16 presses span the full range.
constexpr int32_t kArrowStep = 16;

// Fixed button ids. click_button's range chain relies on their order, and the ranges between them
// name further buttons (0-2 screen modes, 3-10 pairs, 11-13, 14-18, 19-22, 23-27 and 84-86
// sliders).
enum : int32_t {
    ID_VOICE_TEST = 28,
    ID_WINDOW_OPACITY = 29,
    ID_FONT = 30,
    ID_SCRIPT_SWITCH = 31,
    ID_NAMED_VOICE = 32,
    ID_OPTION = 48,
    ID_OK = 64,
    ID_CANCEL = 65,
    ID_DEFAULTS = 66,
    ID_TO_TITLE = 67,
    ID_EXIT = 68,
    ID_AUTO_SPEED = 71,
    ID_SECOND_ARCHIVE = 72,
    ID_TEXT_SPEED = 81,
    ID_SAMPLE = 82,
    ID_TINT = 83,
    ID_SE_TEST = 87,
    ID_LOOP_SE_TEST = 88,
};

// Returns a reference to setting word n, so callers both read and assign through it.
int32_t& g(int n) {
    return setting(n);
}
int32_t& slot(ConfigSlot n) {
    return config.config_slots[n];
}
const UiRect& rect(int32_t id) {
    return config.ui_rects[id];
}
// A button exists when its id is within CONFIG_BUTTON_COUNT and its rectangle has a nonzero kind.
// Kind 2 marks a slider that has arrow boxes.
bool exists(int32_t id) {
    return id >= 0 && id < CONFIG_BUTTON_COUNT && rect(id).kind != 0;
}
// The test is half-open: the left and top edges are inside, the right and bottom edges are not.
bool holds(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x, int32_t y) {
    return x >= x0 && x < x1 && y >= y0 && y < y1;
}
bool holds(const UiRect& r, int32_t x, int32_t y) {
    return holds(r.left, r.top, r.right, r.bottom, x, y);
}
// The filter-page button defines whether a voice page exists. Without it, the character controls
// sit on the first page.
bool second_page_defined() {
    return exists(BUTTON_FILTER_PAGE);
}
void toggle(int n) {
    g(n) = g(n) == 0 ? 1 : 0;
}

// Arrow box `which` (1 left, 2 right) of a slider.
UiRect arrow_box(const UiRect& r, int32_t which) {
    // slider_arrows holds the left box offset in [0..1], the right box offset in [2..3], and the
    // shared box size in [4..5]. The box is computed in 64 bits before held_to_int32 narrows it.
    const int32_t* a = config.slider_arrows;
    const int64_t x = int64_t(r.left) + (which == 1 ? a[0] : a[2]);
    const int64_t y = int64_t(r.top) + (which == 1 ? a[1] : a[3]);
    return {held_to_int32(x), held_to_int32(y), held_to_int32(x + a[4]), held_to_int32(y + a[5]),
            1};
}

void free_pictures() {
    for (int32_t i = 0; i < CONFIG_PICTURE_COUNT; ++i) {
        free_graph(config_screen.graphs[i]);
        free_image(config_screen.pictures[i]);
    }
}

int32_t load_optional(std::string_view name) {
    // Returns -1 when the archive lacks the picture, so an optional picture may be absent.
    return archive_image_exists(name) ? load_archive_image(name) : -1;
}
// The hover picture, or a copy of the lit one.
int32_t load_hover(std::string_view name, int32_t lit) {
    const int32_t hover = load_optional(name);
    // Falls back to duplicating the lit picture, so hover drawing has a graph whenever a lit
    // picture exists. It stays -1 only when both are missing.
    if (hover != -1 || lit == -1) return hover;
    return duplicate_image(lit);
}

// The base, lit and hover pictures of the current page.
void load_page_pictures() {
    int32_t* p = config_screen.pictures;
    // Page 1 uses the pv picture set and page 0 uses the cfg set. The knob and sample pictures are
    // shared and are not loaded here.
    const bool voices = config_screen.page == 1;
    p[CONFIG_PICTURE_BASE] = load_archive_image_flagged(voices ? "sys_pv1" : "sys_cfg1");
    p[CONFIG_PICTURE_LIT] = load_archive_image_flagged(voices ? "sys_pv2" : "sys_cfg2");
    p[CONFIG_PICTURE_HOVER] = load_hover(voices ? "sys_pv4" : "sys_cfg4", p[CONFIG_PICTURE_LIT]);
}

void switch_page() {
    // Only the three page pictures are replaced; the knob and sample survive a page switch.
    // create_config_graphs then rebuilds every graph and closes the font chooser.
    for (int32_t i : {CONFIG_PICTURE_BASE, CONFIG_PICTURE_LIT, CONFIG_PICTURE_HOVER}) {
        free_graph(config_screen.graphs[i]);
        free_image(config_screen.pictures[i]);
    }
    config_screen.page = config_screen.page == 0 ? 1 : 0;
    load_page_pictures();
    create_config_graphs();
}

int32_t knob_width() {
    // A nonzero knob step means bar sliders are drawn. This latches knob_ignored, and from then on
    // the knob width counts as 0 in value mapping even if a knob picture exists.
    if (system_definitions.volume_knob_step != 0) config_screen.knob_ignored = 1;
    if (config_screen.knob_ignored) return 0;
    int32_t w = 0, h = 0;
    const int32_t knob = config_screen.pictures[CONFIG_PICTURE_KNOB];
    if (knob == -1 || dxlib_get_soft_image_size(knob, &w, &h) != 0) return 0;
    return std::max(w, 0);
}

// Copies a rectangle of `graph` to the same place on the screen.
void copy_rect(int32_t graph, const UiRect& r, int32_t width, int32_t height) {
    // The source rectangle and the destination are at the same coordinates, with the destination
    // shifted by the letterbox offset. This is how the lit and hover pictures overlay the base
    // exactly.
    if (graph == -1 || width <= 0 || height <= 0) return;
    dxlib_draw_rect_graph(held_to_int32(int64_t(r.left) + frame_state.letterbox_x),
                          held_to_int32(int64_t(r.top) + frame_state.letterbox_y), r.left, r.top,
                          width, height, graph, 1);
}
void copy_rect(int32_t graph, const UiRect& r) {
    copy_rect(graph, r, held_to_int32(int64_t(r.right) - r.left),
              held_to_int32(int64_t(r.bottom) - r.top));
}

void draw_button_from(int32_t graph, int32_t id) {
    if (!exists(id)) return;
    const UiRect& r = rect(id);
    copy_rect(graph, r);
    // On a hovered slider whose arrow is under the mouse, the arrow box is also copied, so the
    // arrow lights along with the bar.
    if (id == config_screen.hovered - 1 && r.kind == 2 && config_screen.arrow != 0)
        copy_rect(graph, arrow_box(r, config_screen.arrow));
}

void draw_config_button_lit(int32_t id) {
    draw_button_from(config_screen.graphs[CONFIG_PICTURE_LIT], id);
}
void draw_config_button_hover(int32_t id) {
    draw_button_from(config_screen.graphs[CONFIG_PICTURE_HOVER], id);
}
// Lights `first` + value when the value names one of `count` buttons.
void draw_choice(int32_t first, int32_t value, int32_t count) {
    // Out-of-range values light nothing. For example, right-click action 5 with count 5 shows no
    // lit button.
    if (value >= 0 && value < count) draw_config_button_lit(first + value);
}

void draw_config_slider(int32_t id, int32_t value) {
    if (!exists(id)) return;
    const UiRect& r = rect(id);
    const int64_t width = int64_t(r.right) - r.left;
    // Values are clamped to 0-255 and mapped across the rectangle width as value*width/256.
    const int64_t v = std::clamp(value, 0, 255);
    int32_t step = system_definitions.volume_knob_step;
    if (step != 0) {
        step = std::max(step, 1);
        // Bar mode rounds the lit width down to a multiple of the step. With step 8, width 200 and
        // v 100, this gives 20000/256 = 78, then 78/8 = 9, then 72 pixels. With v 1 the result is
        // 0, so it is raised to 1 to keep a nonzero value visible.
        int64_t bar = step * ((v * width / 256) / step);
        if (v != 0 && bar < 1) bar = 1;
        copy_rect(config_screen.graphs[CONFIG_PICTURE_LIT], r, held_to_int32(bar),
                  held_to_int32(int64_t(r.bottom) - r.top));
        return;
    }
    const int32_t knob = config_screen.graphs[CONFIG_PICTURE_KNOB];
    if (knob == -1) return;
    // Knob mode places the knob's left edge over width minus the knob width, so at 255 the knob
    // ends near the right edge instead of past it.
    const int64_t x = r.left + v * (width - knob_width()) / 256;
    dxlib_draw_graph(held_to_int32(x + frame_state.letterbox_x),
                     held_to_int32(int64_t(r.top) + frame_state.letterbox_y), knob, 1);
}

void draw_character_controls() {
    for (int32_t n = 0; n < VOICE_CHARACTER_COUNT; ++n) {
        draw_config_slider(BUTTON_VOICE_SLIDER + n, g(SETTING_CHARACTER_VOLUME + n));
        if (exists(BUTTON_VOICE_ON + 2 * n)) {
            // Bit n of the off mask selects the second button of character n's on/off pair. For
            // example, mask 0b100 lights the off button for character 2.
            const uint32_t off = (uint32_t(g(SETTING_CHARACTER_VOICE_OFF_MASK)) >> n) & 1;
            draw_config_button_lit(BUTTON_VOICE_ON + 2 * n + int32_t(off));
        }
    }
}

void draw_text_window_sample() {
    const UiRect& r = rect(ID_SAMPLE);
    const int32_t x = held_to_int32(int64_t(r.left) + frame_state.letterbox_x);
    const int32_t y = held_to_int32(int64_t(r.top) + frame_state.letterbox_y);
    const int32_t opacity = std::clamp(g(SETTING_WINDOW_OPACITY), 0, 255);
    // Sample type 1 lights the lit picture's sample rectangle at the window opacity. Type 0
    // composes a sample picture (or a background region), then the window and the text layer over
    // it. Other types draw nothing.
    switch (system_definitions.tw_sample_type) {
        case 1:
            dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
            copy_rect(config_screen.graphs[CONFIG_PICTURE_LIT], r);
            // The blend mode goes back to none after every alpha draw, so later draws in the frame
            // are not faded.
            dxlib_set_draw_blend_mode(kBlendNone, 255);
            break;
        case 0: {
            const int32_t sample = config_screen.graphs[CONFIG_PICTURE_SAMPLE];
            if (sample != -1)
                dxlib_draw_graph(x, y, sample, 0);
            else if (layers.background.graph != -1)
                dxlib_draw_rect_graph(x, y, system_word(184), system_word(185), r.right, r.bottom,
                                      layers.background.graph, 0);
            if (window_graphs.window != -1) {
                dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
                dxlib_draw_rect_graph(x, y, 0, 0, r.right, r.bottom, window_graphs.window, 1);
                dxlib_set_draw_blend_mode(kBlendNone, 255);
            }
            const int32_t dx = system_word(186), dy = system_word(187);
            // The text layer is offset by the two system words. Its width and height shrink by the
            // same amounts, so the layer stays within the sample rectangle's right and bottom.
            if (window_graphs.text_layer_graph != -1)
                dxlib_draw_rect_graph(
                    held_to_int32(int64_t(x) + dx), held_to_int32(int64_t(y) + dy), 0, 0,
                    held_to_int32(int64_t(r.right) - dx), held_to_int32(int64_t(r.bottom) - dy),
                    window_graphs.text_layer_graph, 1);
            break;
        }
        default:
            break;
    }
}

// Sets every character that follows character n (n not 0) like n.
template <typename Apply>
void for_linked(int32_t n, Apply apply) {
    // Character 0 is never a link target, so characters whose link is 0 follow no one.
    if (n == 0) return;
    for (int32_t c = 0; c < VOICE_CHARACTER_COUNT; ++c)
        if (system_definitions.voice_characters[c].link == n) apply(c);
}

void set_voice_off_bit(int32_t n, bool off) {
    uint32_t mask = uint32_t(g(SETTING_CHARACTER_VOICE_OFF_MASK));
    const auto set = [&](int32_t c) {
        if (off)
            mask |= 1u << c;
        else
            mask &= ~(1u << c);
    };
    set(n);
    // Linked characters get the same off bit as n, so muting a character also mutes every
    // character linked to it.
    for_linked(n, set);
    g(SETTING_CHARACTER_VOICE_OFF_MASK) = int32_t(mask);
}

void play_voice_test(int32_t n) {
    play_voice(system_definitions.voice_characters[n].prefix + "_TEST");
}

void open_panel(ConfirmText text, int32_t kind) {
    open_system_panel(system_definitions.confirm_texts[text], kind);
}

// A slider's word, or -1 for other buttons.
int32_t slider_word(int32_t id) {
    // Ids 23-27 map upward from the master volume. Ids 84-86 count down from the red tint word, so
    // 86 gives SETTING_TINT_RED - 2. Ids from BUTTON_VOICE_SLIDER map to per-character volumes.
    if (id >= 23 && id <= 27) return SETTING_MASTER_VOLUME + id - 23;
    if (id >= 84 && id <= 86) return SETTING_TINT_RED - (id - 84);
    if (id >= BUTTON_VOICE_SLIDER && id < BUTTON_VOICE_SLIDER + VOICE_CHARACTER_COUNT)
        return SETTING_CHARACTER_VOLUME + id - BUTTON_VOICE_SLIDER;
    switch (id) {
        case ID_WINDOW_OPACITY:
            return SETTING_WINDOW_OPACITY;
        case ID_AUTO_SPEED:
            return SETTING_AUTO_SPEED;
        case ID_TEXT_SPEED:
            return SETTING_TEXT_SPEED;
        default:
            return -1;
    }
}

// What follows a slider's new value: volumes heard, or the window tinted again.
void after_slider(int32_t id) {
    // Volume sliders make the new volumes heard at once, and tint sliders rebuild the text window
    // image so the sample shows the new tint.
    if ((id >= 23 && id <= 27) || id >= BUTTON_VOICE_SLIDER) apply_sound_volumes();
    if (id >= 84 && id <= 86) load_text_window_image(true);
}

void click_button(int32_t id) {
    // The input lock keeps presses and hovers out for CONFIG_LOCK_FRAMES frames while the mode
    // change settles.
    if (id <= 2) {
        set_screen_mode(id);
        config_screen.input_lock = CONFIG_LOCK_FRAMES;
    } else if (id <= 10) {
        // Ids 3-10 are four on/off pairs: (id-3)/2 picks the word and (id-3)%2 the value. For
        // example, id 6 sets SETTING_INSTANT_TEXT+1 to 1.
        g(SETTING_INSTANT_TEXT + (id - 3) / 2) = (id - 3) % 2;
    } else if (id <= 13) {
        g(SETTING_SKIP_MODE) = id - 11;
    } else if (id <= 18) {
        g(SETTING_RIGHT_CLICK_ACTION) = id - 14;
    } else if (id <= 22) {
        toggle(SETTING_BGM_OFF + id - 19);
        if (id == 19) {
            // Stopping clears the music number, so the one playing is kept first.
            const int32_t music = system_word(S_MUSIC_NUMBER);
            play_bgm(0);
            play_bgm(music);
        }
    } else if (slider_word(id) != -1) {
        const int32_t word = slider_word(id);
        const int32_t value = slider_value_at_mouse(id, g(word));
        g(word) = value;
        if (id >= BUTTON_VOICE_SLIDER) {
            const int32_t n = id - BUTTON_VOICE_SLIDER;
            // A character's linked followers take the same volume as the character.
            for_linked(n, [&](int32_t c) { g(SETTING_CHARACTER_VOLUME + c) = value; });
        }
        after_slider(id);
    } else if (id == ID_VOICE_TEST) {
        const std::string& prefix = system_definitions.voice_characters[0].prefix;
        // Without a prefix for character 0, the test voice falls back to CV_TEST.
        play_voice(prefix.empty() ? std::string("CV_TEST") : prefix + "_TEST");
    } else if (id == ID_FONT) {
        open_font_chooser();
    } else if (id == ID_SCRIPT_SWITCH) {
        toggle(SETTING_SCRIPT_SWITCH);
    } else if (id < ID_OPTION) {
        toggle(SETTING_NAMED_VOICE_OFF + id - ID_NAMED_VOICE);
    } else if (id < ID_OK) {
        // Ids 48-63 are four groups of four: id 53 sets option 1 to value 1.
        g(SETTING_SCRIPT_OPTION + (id - ID_OPTION) / 4) = (id - ID_OPTION) % 4;
    } else if (id == ID_CANCEL) {
        close_config(CONFIG_CANCEL);
    } else if (id == ID_DEFAULTS) {
        reset_config_defaults();
    } else if (id <= 70) {
        close_config(CONFIG_KEEP);
        if (id == ID_TO_TITLE) open_panel(CONFIRM_TITLE, PANEL_TITLE);
        if (id == ID_EXIT) open_panel(CONFIRM_EXIT, PANEL_EXIT);
    } else if (id == ID_SECOND_ARCHIVE) {
        toggle(SETTING_SKIP_SECOND_VOICE_ARCHIVE);
    } else if (id <= 80) {
        // Ids 73-80 are four pairs of the read-text-colour words, in the same pattern as ids 3-10.
        g(SETTING_READ_TEXT_COLOR + (id - 73) / 2) = (id - 73) % 2;
    } else if (id == ID_TINT) {
        toggle(SETTING_TINT_ON);
        load_text_window_image(true);
    } else if (id == ID_SE_TEST) {
        play_se("SE_TEST");
    } else if (id == ID_LOOP_SE_TEST) {
        // The loop SE volume is lent to the SE word for the single play_se call, and the SE word
        // is then put back.
        const int32_t se = g(SETTING_SE_VOLUME);
        g(SETTING_SE_VOLUME) = g(SETTING_LOOP_SE_VOLUME);
        play_se("LPSE_TEST");
        g(SETTING_SE_VOLUME) = se;
    } else if (id == BUTTON_FILTER_PAGE) {
        switch_page();
    } else if (id < BUTTON_AUTO_SPEED_OPTION) {
        g(SETTING_TEXT_SPEED) = id - BUTTON_TEXT_SPEED_OPTION;
    } else if (id < BUTTON_VOICE_SLIDER) {
        g(SETTING_AUTO_SPEED) = id - BUTTON_AUTO_SPEED_OPTION;
    } else if (id < BUTTON_VOICE_ON) {
        play_voice_test(id - BUTTON_VOICE_TEST);
    } else if (id < CONFIG_BUTTON_COUNT) {
        const int32_t k = id - BUTTON_VOICE_ON;
        // Ids come in on/off pairs per character: an even offset turns the voice on and an odd
        // offset turns it off.
        set_voice_off_bit(k / 2, k % 2 == 1);
    }
}

}  // namespace

void open_config(int32_t no_transition) {
    ConfigScreenState& cs = config_screen;
    // A window hidden by its own overlay is faded back in and that overlay is cleared, since
    // settings replace it.
    if (screen_state.overlay_screen == OVERLAY_WINDOW_HIDDEN) {
        start_window_fade_in(0);
        screen_state.overlay_screen = OVERLAY_NONE;
    }
    update_window_menu(MENU_GREY_ALL);
    finish_text_at_once();
    if (!no_transition) start_transition(TRANSITION_FADE_QUICK);
    play_system_se(SYSTEM_SOUND_OPEN);

    free_pictures();
    load_page_pictures();
    cs.pictures[CONFIG_PICTURE_KNOB] = load_archive_image_flagged("sys_cfg3");
    cs.pictures[CONFIG_PICTURE_SAMPLE] = load_optional("sys_cfg_sample");
    create_config_graphs();

    // Options mirrored to script variables are read in first, so the screen shows the variables'
    // current values.
    for (int32_t k = 0; k < 4; ++k)
        if (config.option_mirror_codes[k] != 0)
            g(SETTING_SCRIPT_OPTION + k) = read_variable(config.option_mirror_codes[k]);
    // These copies are what a cancel restores.
    cs.saved_settings = vars.user_settings;
    cs.saved_screen_mode = config.screen_mode;

    // A nonzero arrow box width turns the listed sliders into kind 2, so hovering and clicking
    // test their arrow boxes as well.
    if (config.slider_arrows[4] != 0)
        for (int32_t id : {23, 24, 25, 26, 27, 29, 71, 81})
            if (exists(id)) config.ui_rects[id].kind = 2;
    cs.hovered = 0, cs.arrow = 0;
    screen_state.overlay_screen = OVERLAY_SETTINGS;
}

void create_config_graphs() {
    ConfigScreenState& cs = config_screen;
    for (int32_t i = 0; i < CONFIG_PICTURE_COUNT; ++i) {
        free_graph(cs.graphs[i]);
        // Existing graphs are freed before recreating, and a picture of -1 leaves its graph freed.
        if (cs.pictures[i] != -1) cs.graphs[i] = dxlib_create_graph_from_soft_image(cs.pictures[i]);
    }
    // Its own graph is gone with the device.
    font_chooser.open = 0;
}

void draw_config() {
    ConfigScreenState& cs = config_screen;
    const int32_t lx = frame_state.letterbox_x, ly = frame_state.letterbox_y;
    int32_t& base = cs.graphs[CONFIG_PICTURE_BASE];
    // The base graph is recreated here if it is missing while its picture remains.
    if (base == -1 && cs.pictures[CONFIG_PICTURE_BASE] != -1)
        base = dxlib_create_graph_from_soft_image(cs.pictures[CONFIG_PICTURE_BASE]);
    // While the font chooser is open, only the base and the chooser are drawn, and the other
    // controls are hidden.
    if (font_chooser.open) {
        if (base != -1) dxlib_draw_graph(lx, ly, base, 0);
        if (font_chooser.graph != -1)
            dxlib_draw_graph(font_chooser.x + lx, font_chooser.y + ly, font_chooser.graph, 1);
        return;
    }
    if (base != -1) dxlib_draw_graph(lx, ly, base, 1);

    // hovered is stored as id + 1, so -1 here means nothing is hovered and exists() rejects it.
    const int32_t hovered = cs.hovered - 1;
    if (cs.graphs[CONFIG_PICTURE_HOVER] != -1) {
        draw_config_button_hover(hovered);
    } else {
        dxlib_set_draw_blend_mode(kBlendAlpha, 128);
        draw_config_button_lit(hovered);
        dxlib_set_draw_blend_mode(kBlendNone, 255);
    }
    if (cs.page == 1) {
        draw_character_controls();
        return;
    }

    draw_choice(0, config.screen_mode, 3);
    for (int32_t k = 0; k < 4; ++k)
        draw_choice(3 + 2 * k, g(SETTING_INSTANT_TEXT + k), 2);
    draw_choice(11, g(SETTING_SKIP_MODE), 3);
    draw_choice(14, g(SETTING_RIGHT_CLICK_ACTION), 5);
    for (int32_t k = 0; k < 4; ++k)
        if (g(SETTING_BGM_OFF + k) == 0) draw_config_button_lit(19 + k);
    if (g(SETTING_SCRIPT_SWITCH) == 1) draw_config_button_lit(ID_SCRIPT_SWITCH);
    for (int32_t k = 0; k < 16; ++k)
        if (g(SETTING_NAMED_VOICE_OFF + k) == 0) draw_config_button_lit(ID_NAMED_VOICE + k);
    for (int32_t k = 0; k < 4; ++k)
        draw_choice(ID_OPTION + 4 * k, g(SETTING_SCRIPT_OPTION + k), 4);
    if (g(SETTING_SKIP_SECOND_VOICE_ARCHIVE) == 0) draw_config_button_lit(ID_SECOND_ARCHIVE);
    for (int32_t k = 0; k < 4; ++k)
        draw_choice(73 + 2 * k, g(SETTING_READ_TEXT_COLOR + k), 2);

    for (int32_t k = 0; k < 5; ++k)
        draw_config_slider(23 + k, g(SETTING_MASTER_VOLUME + k));
    // Without a voice page, the character sliders and switches share the first page.
    if (!second_page_defined()) draw_character_controls();
    draw_config_slider(ID_WINDOW_OPACITY, g(SETTING_WINDOW_OPACITY));
    if (system_definitions.auto_speed_options_on)
        draw_choice(BUTTON_AUTO_SPEED_OPTION, g(SETTING_AUTO_SPEED), SPEED_OPTION_COUNT);
    else
        draw_config_slider(ID_AUTO_SPEED, g(SETTING_AUTO_SPEED));
    if (system_definitions.text_speed_options_on)
        draw_choice(BUTTON_TEXT_SPEED_OPTION, g(SETTING_TEXT_SPEED), SPEED_OPTION_COUNT);
    else
        draw_config_slider(ID_TEXT_SPEED, g(SETTING_TEXT_SPEED));
    draw_choice(ID_TINT, g(SETTING_TINT_ON), 2);
    if (exists(ID_TINT)) {
        draw_config_slider(84, g(SETTING_TINT_RED));
        draw_config_slider(85, g(SETTING_TINT_GREEN));
        draw_config_slider(86, g(SETTING_TINT_BLUE));
    }
    // The sample is drawn when it has a rectangle, or when a nonzero sample type asks for it
    // anyway.
    if (exists(ID_SAMPLE) || system_definitions.tw_sample_type != 0) draw_text_window_sample();
}

void hover_config() {
    ConfigScreenState& cs = config_screen;
    // While the lock counts down, hovering changes nothing, including slider drags.
    if (cs.input_lock > 0) return;
    if (font_chooser.open) {
        hover_font_chooser();
        return;
    }
    const int32_t mx = frame_state.mouse_x, my = frame_state.mouse_y;
    int32_t start = 0;
    // On the voice page, the page button is tested first, and the scan then starts at the voice
    // controls so first-page buttons under the mouse are skipped.
    if (cs.page == 1) {
        if (exists(BUTTON_FILTER_PAGE) && holds(rect(BUTTON_FILTER_PAGE), mx, my)) {
            cs.hovered = BUTTON_FILTER_PAGE + 1;
            return;
        }
        start = BUTTON_VOICE_SLIDER;
    }
    cs.hovered = 0;
    for (int32_t id = start; id < CONFIG_BUTTON_COUNT; ++id) {
        const UiRect& r = rect(id);
        if (r.kind == 0) continue;
        // The first matching id wins. The body is tested before the arrow boxes, and arrow is
        // reset to 0 for a body hit.
        if (holds(r, mx, my)) {
            cs.hovered = id + 1, cs.arrow = 0;
            break;
        }
        if (r.kind != 2) continue;
        if (holds(arrow_box(r, 1), mx, my)) {
            cs.hovered = id + 1, cs.arrow = 1;
            break;
        }
        if (holds(arrow_box(r, 2), mx, my)) {
            cs.hovered = id + 1, cs.arrow = 2;
            break;
        }
    }
    // Controls of the page not shown take no input (nor drags) while a second page exists.
    if (second_page_defined() && cs.hovered != 0) {
        const int32_t id = cs.hovered - 1;
        if ((cs.page == 1 && id < BUTTON_VOICE_SLIDER) ||
            (cs.page == 0 && id >= BUTTON_VOICE_SLIDER))
            cs.hovered = 0;
    }
    // Holding the left button while a slider is hovered drags it on each hover call, which comes
    // on a mouse move or every 8th frame.
    if (cs.hovered == 0 || !(frame_state.mouse_buttons & kMouseLeft)) return;
    const int32_t id = cs.hovered - 1;
    const int32_t word = slider_word(id);
    if (word == -1) return;
    g(word) = slider_value_at_mouse(id, g(word));
    after_slider(id);
}

void click_config(int32_t flags) {
    ConfigScreenState& cs = config_screen;
    if (cs.input_lock > 0) return;
    if (font_chooser.open) {
        click_font_chooser(flags);
        return;
    }
    // Right click backs out one level: from the voice page to the first page, or from the first
    // page by cancelling.
    if (flags & kMouseRight) {
        if (cs.page == 1)
            switch_page();
        else
            close_config(CONFIG_CANCEL);
        return;
    }
    if (!(flags & kMouseLeft) || cs.hovered == 0) return;
    const int32_t id = cs.hovered - 1;
    // Voice test, OK and cancel are left out because they play their own sounds (a voice, or
    // close_config's decide and cancel sounds). Ids from the SE tests upward get no click sound.
    if (id < ID_SE_TEST && id != ID_VOICE_TEST && id != ID_OK && id != ID_CANCEL)
        play_system_se(SYSTEM_SOUND_CLICK);
    click_button(id);
}

int32_t slider_value_at_mouse(int32_t id, int32_t value) {
    if (id < 0 || id >= CONFIG_BUTTON_COUNT) return 0;
    const UiRect& r = rect(id);
    if (r.kind == 0) return 0;
    // On an arrow, the current value steps by 16 regardless of where the mouse sits in the box.
    if (r.kind == 2 && config_screen.arrow != 0) {
        const int32_t v = std::clamp(value, 0, 255);
        return config_screen.arrow == 1 ? std::max(v - kArrowStep, 0)
                                        : std::min(v + kArrowStep, 255);
    }
    const int64_t knob = knob_width(), x = frame_state.mouse_x;
    // The outer half-knob on each side snaps to 0 or 255. For example, with left 100, right 356
    // and knob 16, x 228 gives (228-100-8)*255/240 = 127.
    if (x < r.left + knob / 2) return 0;
    if (x >= r.right - knob / 2) return 255;
    const int64_t span = int64_t(r.right) - r.left - knob;
    // A slider no wider than its knob yields 0 instead of dividing by zero or by a negative span.
    if (span < 1) return 0;
    return static_cast<int32_t>(std::clamp<int64_t>((x - r.left - knob / 2) * 255 / span, 0, 255));
}

void reset_config_defaults() {
    // The font atlas is rebuilt only when face, bold or size actually differ, since the rebuild is
    // the costly step.
    if (config.font_face_name != font_setup.default_face || g(SETTING_FONT_BOLD) != 0 ||
        g(SETTING_FONT_SIZE_STEP) != 0) {
        config.font_face_name = font_setup.default_face;
        g(SETTING_FONT_BOLD) = 0, g(SETTING_FONT_SIZE_STEP) = 0;
        config.glyph_size = slot(SLOT_MESSAGE_GLYPH_SIZE);
        build_font_atlas();
    }
    for (int32_t n = 0; n < VOICE_CHARACTER_COUNT; ++n)
        g(SETTING_CHARACTER_VOLUME + n) = slot(nth_slot(SLOT_DEFAULT_CHARACTER_VOICE_VOLUME, n));
    for (const SettingDefault& d : setting_defaults())
        g(d.setting) = slot(d.slot);
    // In slider mode, a speed of 0 from the defaults is replaced by a usable middle value.
    if (!system_definitions.text_speed_options_on && g(SETTING_TEXT_SPEED) == 0)
        g(SETTING_TEXT_SPEED) = 100;
    if (!system_definitions.auto_speed_options_on && g(SETTING_AUTO_SPEED) == 0)
        g(SETTING_AUTO_SPEED) = 127;
    for (int32_t k = 0; k < 5; ++k)
        g(SETTING_MASTER_VOLUME + k) = slot(nth_slot(SLOT_DEFAULT_MASTER_VOLUME, k));
    for (int n : {SETTING_INSTANT_TEXT, SETTING_FAST_EFFECTS, SETTING_SMALL_PICTURE_CACHE,
                  SETTING_SCRIPT_SWITCH, SETTING_CHARACTER_VOICE_OFF_MASK})
        g(n) = 0;
    for (int32_t k = 0; k < 4; ++k)
        g(SETTING_BGM_OFF + k) = 0, g(SETTING_SCRIPT_OPTION + k) = 0;
    for (int32_t k = 0; k < 16; ++k)
        g(SETTING_NAMED_VOICE_OFF + k) = 0;
    apply_sound_volumes();
}

void tick_config_lock() {
    if (config_screen.input_lock > 0) --config_screen.input_lock;
}

void close_config(int32_t cancel) {
    ConfigScreenState& cs = config_screen;
    // Pictures are freed and the overlay is cleared before anything else, so nothing is drawn from
    // freed graphs.
    free_pictures();
    font_chooser.open = 0;
    screen_state.overlay_screen = OVERLAY_NONE;
    update_window_menu(MENU_GREY_NONE);
    // The sound-when-inactive word is also kept in the registry, outside the save, whether or not
    // the close cancels.
    write_registry_int(open_game_registry(), config.settings_registry_section, "SOUND_GLOBAL",
                       g(SETTING_SOUND_WHEN_INACTIVE));
    if (cancel) {
        play_system_se(SYSTEM_SOUND_CANCEL);
        // The words from the blue tint through the tint switch are compared before restoring. The
        // text window image is rebuilt only when one of them changed while the screen was open.
        const bool tint_changed = !std::equal(vars.user_settings.g + SETTING_TINT_BLUE,
                                              vars.user_settings.g + SETTING_TINT_ON + 1,
                                              cs.saved_settings.g + SETTING_TINT_BLUE);
        vars.user_settings = cs.saved_settings;
        set_screen_mode(cs.saved_screen_mode);
        // What was heard and seen while the screen was open follows the restored words.
        apply_sound_volumes();
        if (tint_changed) load_text_window_image(true);
    } else {
        play_system_se(SYSTEM_SOUND_DECIDE);
        // On keep, the chosen screen mode is stored; on cancel, the mode from opening was already
        // set back above.
        store_screen_mode(config.screen_mode);
    }
    // The settled options are written back to their mirrored script variables, in both the cancel
    // and keep cases.
    for (int32_t k = 0; k < 4; ++k)
        if (config.option_mirror_codes[k] != 0)
            write_variable(config.option_mirror_codes[k], g(SETTING_SCRIPT_OPTION + k));
    compute_text_speed();
    // Copying the SE volume after the cancel restore means the loop SE follows the SE volume that
    // is finally kept.
    if (config.loop_se_follows_se) g(SETTING_LOOP_SE_VOLUME) = g(SETTING_SE_VOLUME);
    // Test voices and sounds started on the screen are stopped before saving.
    stop_voice();
    stop_se();
    save_game(0);
    // A close the screen did not ask for (a reset) may come on the second page.
    cs.page = 0, cs.hovered = 0, cs.arrow = 0;
}

namespace {

// A reset closes the screen as its cancel button would.
void cancel_config() {
    close_config(CONFIG_CANCEL);
}

}  // namespace

// No release, wheel or snapshot handler is given, so the header's defaults for a missing handler
// apply. takes wraps click so every press counts as consumed, even one ignored during the input
// lock.
const ScreenHandlerSet kSettingsScreen = {
    .frame = tick_config_lock,
    .click = takes<click_config>,
    .hover = hover_config,
    .draw = draw_config,
    .close = cancel_config,
    .create_graphs = create_config_graphs,
};

}  // namespace vesk
