/*
 * Loads the message window's pictures, turns the chosen window layout into system words, fades the
 * window in and out, and runs the quick buttons. load_window_graphics is the entry point: it loads
 * the parts picture before the choice plate is built from it, then forces a layout apply by
 * setting S_WINDOW_LAYOUT to -1 first. Soft images are kept in message_window, and the graphs
 * drawn from them are kept in window_graphs; the rebuild_* functions make those graphs again from
 * the kept images. update_quick_button_hover decides hovered_button and the drawn button states.
 * click_quick_button refreshes it before run_quick_button_action acts on it. Two screen handler
 * sets serve the hidden-window and panic-picture overlays.
 */
#include "scene/message_window.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "data/archive_images.h"
#include "data/saves.h"
#include "platform/bmp_image.h"
#include "platform/graphs.h"
#include "platform/soft_image.h"
#include "scene/choices.h"
#include "scene/image_ops.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/renderer.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "screens/backlog.h"
#include "screens/dictionary.h"
#include "screens/panels.h"
#include "screens/screen_openers.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "script/held_int.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"

namespace vesk {
// Holds the soft images and quick-button states; window_graphs holds the graphs made from them,
// and window_fade holds the window's opacity fade.
MessageWindowState message_window;
WindowFade window_fade;
MessageWindowGraphs window_graphs;

namespace {

// Alpha of a fully shown window; every fade moves alpha toward 0 or toward this value.
constexpr int32_t FADE_FULL = 0xFFFF;
constexpr int32_t HIDE_WINDOW_FADE_MS = 1000;
constexpr int32_t SHOW_WINDOW_FADE_MS = 500;
// Per-frame zoom change in percent while a button is hovered (grow) or not (shrink); the drawn
// half-size is size * (100 + zoom) / 200.
constexpr int32_t ZOOM_GROW = 10;
constexpr int32_t ZOOM_SHRINK = 5;
// Side of the grey square made when WIN_PARTS is absent, so build_nine_slice_plate still has parts
// to cut.
constexpr int32_t PARTS_STAND_IN_SIZE = 48;
// Size of the plate built from the parts picture when SYS_SEL is absent.
constexpr int32_t CHOICE_PLATE_WIDTH = 500;
constexpr int32_t CHOICE_PLATE_HEIGHT = 40;
constexpr int32_t PLATE_FILL_CELL = 16;  // the inside block of the parts picture, at (8, 8)

// The order must match the indices of backlog_images, since entry i is loaded into slot i.
constexpr const char* BACKLOG_PICTURE_NAMES[BACKLOG_PICTURE_COUNT] = {
    "SYS_BL_BAR",   "SYS_BL_CUR",   "SYS_BL_UP1", "SYS_BL_UP2",
    "SYS_BL_DOWN1", "SYS_BL_DOWN2", "SYS_BL_VR1", "SYS_BL_VR2"};

// Returns a reference, so callers such as derive_line_counts can write the slot in place.
int32_t& config_slot(ConfigSlot slot) {
    return config.config_slots[slot];
}

// Replaces the held picture by the named one (or none when it is missing).
void load_picture(int32_t& image, const char* name) {
    // The old picture is released before its handle is overwritten; a missing picture leaves -1.
    free_image(image);
    image = load_archive_image_flagged(name);
}

// On -1 or a failed size query this returns false and leaves width and height as they were;
// apply_window_layout relies on that to fall back to configured sizes.
bool image_size(int32_t image, int32_t& width, int32_t& height) {
    int w = 0, h = 0;
    if (image == -1 || dxlib_get_soft_image_size(image, &w, &h) != 0) return false;
    width = w;
    height = h;
    return true;
}

// Fade frames for a time in milliseconds; a refresh rate the display cannot give reads as 60.
int32_t fade_frames(int32_t time) {
    // A rate of 0 or 1 reads as 60, which also keeps the division off zero; at 60, 1000 ms gives
    // 1000 / 60 = 16 frames and 500 ms gives 8.
    int32_t rate = system_word(S_REFRESH_RATE);
    if (rate < 2) rate = 60;
    return time / rate;
}

// Buttons 11 and 12 show only for their value of V200.
bool button_shown(int32_t n) {
    const QuickButton& b = message_window.quick_buttons[n - 1];
    // Every button that is present and not one of the two dictionary buttons is shown.
    if (b.state == QUICK_BUTTON_ABSENT) return false;
    const int32_t course = vars.v_vars[V_COURSE_WORDS];
    if (n == QUICK_ACTION_DICTIONARY) return course == 1;
    if (n == QUICK_ACTION_DICTIONARY_2) return course == 2;
    return true;
}

bool button_available(int32_t n) {
    // Only buttons that pass this can be hovered, so an unavailable button never reaches
    // run_quick_button_action through a click.
    const int32_t lock = system_word(S_MENU_LOCK);
    // A nonzero forced auto speed makes every button unavailable.
    if (system_word(S_FORCED_AUTO_SPEED) != 0) return false;
    switch (n) {
        case QUICK_ACTION_SKIP:
            // Skip is refused only when skip mode is 0 and the line has not been read.
            return !(setting(SETTING_SKIP_MODE) == 0 && system_word(S_LINE_READ) == 0);
        case QUICK_ACTION_QUICK_SAVE:
        case QUICK_ACTION_SAVE:
            // Saving needs saving mode 1 and a lock other than 2; loading needs a lock of 0 or
            // below.
            return !(lock == 2 || system_word(S_SAVING_MODE) != 1);
        case QUICK_ACTION_QUICK_LOAD:
        case QUICK_ACTION_LOAD:
            return lock <= 0;
        default:
            return true;
    }
}

// Each slot is reset to a default QuickButton and filled from pictures named by number and state
// letter, e.g. slot 0, state A gives "SYS_QB01A".
void load_quick_buttons() {
    static constexpr char kStates[3] = {'A', 'B', 'C'};
    for (int32_t i = 0; i < QUICK_BUTTON_COUNT; ++i) {
        QuickButton& b = message_window.quick_buttons[i];
        for (int k = 0; k < 3; ++k) {
            free_graph(b.graphs[k]);
            free_image(b.images[k]);
        }
        b = QuickButton{};
        char name[16];
        std::snprintf(name, sizeof name, "SYS_QB%02d%c", i + 1, kStates[0]);
        // A game shows only the quick buttons it has pictures for: an absent one is no fault.
        b.images[0] = load_archive_image(name);
        // Without the A picture the slot keeps its default state and gets no position or graphs.
        if (b.images[0] == -1) continue;
        for (int k = 1; k < 3; ++k) {
            std::snprintf(name, sizeof name, "SYS_QB%02d%c", i + 1, kStates[k]);
            // B and C pictures may be missing and stay -1, while A is present.
            b.images[k] = load_archive_image_flagged(name);
        }
        // The button's hit and draw size comes from the A picture alone.
        image_size(b.images[0], b.width, b.height);
        b.x = config_slot(nth_slot(SLOT_QUICK_BUTTON_X, i));
        b.y = config_slot(nth_slot(SLOT_QUICK_BUTTON_Y, i));
        b.state = QUICK_BUTTON_NORMAL;
        for (int k = 0; k < 3; ++k)
            remake_graph(b.graphs[k], b.images[k]);
    }
    // Clears the hover, since the buttons were just reloaded.
    message_window.hovered_button = 0;
}

void load_window_parts() {
    MessageWindowState& w = message_window;
    load_picture(w.parts_image, "WIN_PARTS");
    // The grey square is filled with 64, 64, 64, 128, so a plate cut from it is a half-opaque
    // grey.
    if (w.parts_image == -1) {
        w.parts_image = dxlib_make_soft_image(PARTS_STAND_IN_SIZE, PARTS_STAND_IN_SIZE);
        dxlib_fill_soft_image(w.parts_image, 64, 64, 64, 128);
    }
}

// The click-wait mark is a strip of equal cells: a 256-pixel-wide picture with 8 cells gives cells
// 32 wide.
void load_click_wait() {
    MessageWindowGraphs& g = window_graphs;
    free_image(message_window.click_wait_image);
    g.click_wait_cell_width = 0;
    g.click_wait_height = 0;
    const int32_t cells = config_slot(SLOT_CLICK_MARK_CELLS);
    // With a cell count of 0 no picture is loaded; the graph is then remade from the freed -1
    // image. A negative count loads the picture but leaves both sizes 0.
    if (cells != 0) {
        load_picture(message_window.click_wait_image, "SYS_CLICKW");
        int32_t w = 0, h = 0;
        if (cells > 0 && image_size(message_window.click_wait_image, w, h)) {
            g.click_wait_cell_width = w / cells;
            g.click_wait_height = h;
        }
    }
    remake_graph(g.click_wait, message_window.click_wait_image);
}

// The name-plate-sized text image is cleared to all zeros, because glyphs are ORed into it and
// would otherwise mix with old pixels.
void make_name_text_image() {
    MessageWindowGraphs& g = window_graphs;
    free_image(g.name_text_image);
    g.name_text_image = dxlib_make_soft_image(config_slot(SLOT_NAME_PLATE_WIDTH),
                                              config_slot(SLOT_NAME_PLATE_HEIGHT));
    if (g.name_text_image != -1) dxlib_fill_soft_image(g.name_text_image, 0, 0, 0, 0);
    remake_graph(g.name_text, g.name_text_image);
}

// Characters a line and lines of both layouts from their text areas.
void derive_line_counts() {
    if (config_slot(SLOT_DERIVE_LINE_COUNTS) == 0) return;
    struct Group {
        ConfigSlot text_width, text_height, char_width, line_height, line_chars, lines;
    };
    static constexpr Group kGroups[2] = {
        {SLOT_WINDOW0_TEXT_WIDTH, SLOT_WINDOW0_TEXT_HEIGHT, SLOT_WINDOW0_CHAR_WIDTH,
         SLOT_WINDOW0_LINE_HEIGHT, SLOT_WINDOW0_CHARS_PER_LINE, SLOT_WINDOW0_LINES},
        {SLOT_WINDOW1_TEXT_WIDTH, SLOT_WINDOW1_TEXT_HEIGHT, SLOT_WINDOW1_CHAR_WIDTH,
         SLOT_WINDOW1_LINE_HEIGHT, SLOT_WINDOW1_CHARS_PER_LINE, SLOT_WINDOW1_LINES},
    };
    for (const Group& k : kGroups) {
        // A zero width or height from the record leaves its count as it is.
        if (config_slot(k.char_width) >= 1)
            config_slot(k.line_chars) = config_slot(k.text_width) / config_slot(k.char_width) - 1;
        if (config_slot(k.line_height) >= 1)
            config_slot(k.lines) = (config_slot(k.text_height) - 10) / config_slot(k.line_height);
    }
}

// Layout words are written into system words that the text code reads; the window graph is remade
// at the end only for the normal and alt-picture layouts.
void apply_window_layout(int32_t layout) {
    MessageWindowState& w = message_window;
    derive_line_counts();
    switch (layout) {
        case WINDOW_LAYOUT_NORMAL: {
            set_normal_layout_words();
            load_text_window_image(false);
            // Optional frames: drawn only when the game has them.
            free_image(w.second_window_image);
            w.second_window_image = load_archive_image("SYS_TW2");
            free_image(w.face_frame_image);
            w.face_frame_image = load_archive_image("SYS_TW_FACE");
            remake_graph(window_graphs.second_window, w.second_window_image);
            remake_graph(window_graphs.face_frame, w.face_frame_image);
            // Without an SYS_TW picture, the configured window-0 size is used instead.
            if (!image_size(w.window_image, w.window_width, w.window_height)) {
                w.window_width = config_slot(SLOT_WINDOW0_WIDTH);
                w.window_height = config_slot(SLOT_WINDOW0_HEIGHT);
            }
            break;
        }
        // The full-text layout keeps the current window picture and graph and returns before the
        // graph remake.
        case WINDOW_LAYOUT_FULL_TEXT:
            system_word(S_WINDOW_X) = 0;
            system_word(S_WINDOW_Y) = 0;
            system_word(S_TEXT_X) = config_slot(SLOT_WINDOW1_TEXT_X);
            system_word(S_TEXT_Y) = config_slot(SLOT_WINDOW1_TEXT_Y);
            system_word(S_TEXT_WIDTH) = config_slot(SLOT_WINDOW1_TEXT_WIDTH);
            system_word(S_TEXT_HEIGHT) = config_slot(SLOT_WINDOW1_TEXT_HEIGHT);
            system_word(S_LINE_CHARS) = config_slot(SLOT_WINDOW1_CHARS_PER_LINE);
            system_word(S_LINES) = config_slot(SLOT_WINDOW1_LINES);
            system_word(S_CHAR_WIDTH) = config_slot(SLOT_WINDOW1_CHAR_WIDTH);
            system_word(S_LINE_HEIGHT) = config_slot(SLOT_WINDOW1_LINE_HEIGHT);
            return;
        // Only the char width and line height change here; the other window and text words stay as
        // the previous layout left them.
        case WINDOW_LAYOUT_ALT_PICTURE:
            system_word(S_CHAR_WIDTH) = config_slot(SLOT_WINDOW0_CHAR_WIDTH);
            system_word(S_LINE_HEIGHT) = config_slot(SLOT_WINDOW0_LINE_HEIGHT);
            free_image(w.window_image);
            w.window_image = load_archive_image_flagged(command_state.window_picture_name);
            // The result is not checked, so a missing named picture leaves the previous width and
            // height.
            image_size(w.window_image, w.window_width, w.window_height);
            break;
        default:
            return;
    }
    remake_graph(window_graphs.window, w.window_image);
}

// Sets the blue, green and red bytes of every pixel to the tint settings and keeps alpha, so the
// window keeps its shape in one flat colour. Only BGRA images are changed, and rows are walked by
// pitch rather than by width * 4.
void tint_window_image(int32_t image) {
    int w = 0, h = 0;
    if (dxlib_get_soft_image_size(image, &w, &h) != 0 ||
        dxlib_get_soft_image_format(image) != static_cast<int>(PixelFormat::bgra))
        return;
    uint8_t* pixels = dxlib_get_soft_image_pixels(image);
    const int pitch = dxlib_get_soft_image_pitch(image);
    const auto blue = static_cast<uint8_t>(setting(SETTING_TINT_BLUE));
    const auto green = static_cast<uint8_t>(setting(SETTING_TINT_GREEN));
    const auto red = static_cast<uint8_t>(setting(SETTING_TINT_RED));
    for (int y = 0; y < h; ++y) {
        uint8_t* p = pixels + static_cast<size_t>(y) * pitch;
        for (int x = 0; x < w; ++x, p += 4) {
            p[0] = blue;
            p[1] = green;
            p[2] = red;
        }
    }
}

void open_panic_picture() {
    finish_text_at_once();
    screen_state.overlay_screen = OVERLAY_PANIC_PICTURE;
    free_graph(renderer.panic_graph);
    renderer.panic_graph = dxlib_load_graph("PANIC.BMP");
    if (renderer.panic_graph == -1) screen_state.overlay_screen = OVERLAY_NONE;
    apply_sound_volumes();
}

// Any press closes the picture.
bool click_panic_picture(int32_t) {
    // Returning true marks the press as taken.
    screen_state.overlay_screen = OVERLAY_NONE;
    apply_sound_volumes();
    free_graph(renderer.panic_graph);
    return true;
}

void draw_panic_picture() {
    dxlib_draw_graph(frame_state.letterbox_x, frame_state.letterbox_y, renderer.panic_graph, 0);
}

bool click_hidden_window(int32_t) {
    show_hidden_window();
    return true;
}

// A reset shows the window again at once.
void close_hidden_window() {
    screen_state.overlay_screen = OVERLAY_NONE;
}

// Turns auto mode off and toggles skipping by skip mode. Mode 0 skips read lines only: it toggles
// on a read line and turns off on an unread one. Mode 1 toggles on a read line, with skip_toggle
// following; on an unread line it toggles only the request in skip_toggle. Any other mode toggles
// plainly.
void run_skip_action() {
    MessageTextState& t = message_text;
    t.auto_mode = 0;
    play_system_se(SYSTEM_SOUND_CLICK);
    const bool read = system_word(S_LINE_READ) == 1;
    switch (setting(SETTING_SKIP_MODE)) {
        case 0:
            t.skip_active = read ? !t.skip_active : 0;
            t.skip_toggle = 0;
            break;
        case 1:
            if (read) {
                t.skip_active = !t.skip_active;
                t.skip_toggle = t.skip_active;
            } else {
                t.skip_toggle = !t.skip_toggle;
                t.skip_active = 0;
            }
            break;
        default:
            t.skip_active = !t.skip_active;
            t.skip_toggle = 0;
            break;
    }
    // A voice still playing is cut when skipping starts.
    if (t.skip_active != 0) stop_voice();
}

// Turning auto off also drops the pending wait and shows the rest of the text. Turning it on maps
// the 0-255 speed to 1-16: 255 gives 0 / 16 + 1 = 1 and 0 gives 255 / 16 + 1 = 16.
void run_auto_action() {
    MessageTextState& t = message_text;
    play_system_se(SYSTEM_SOUND_CLICK);
    t.skip_active = 0;
    if (t.auto_mode != 0) {
        t.auto_mode = 0;
        t.auto_wait_frames = 0;
        finish_text_at_once();
        return;
    }
    // G69 is a word scripts may set to anything.
    t.auto_mode = held_to_int32((int64_t{255} - auto_speed_value()) / 16 + 1);
    // When the script is already waiting, the auto wait starts as for a text of length 10 (n =
    // 10).
    if (script_state.wait_state != WAIT_NONE) compute_auto_wait(10);
}

void open_panel(ConfirmText text, int32_t kind) {
    open_system_panel(system_definitions.confirm_texts[text], kind);
}

}  // namespace

// Writes 12 consecutive system words from S_WINDOW_X, so kSlots must list the slots in that word
// order.
void set_normal_layout_words() {
    static constexpr ConfigSlot kSlots[12] = {
        SLOT_WINDOW0_X,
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
        SLOT_NAME_PLATE_Y,
    };
    for (int i = 0; i < 12; ++i)
        system_word(S_WINDOW_X + i) = config_slot(kSlots[i]);
}

void update_quick_button_hover() {
    MessageWindowState& w = message_window;
    const int32_t overlay = screen_state.overlay_screen;
    // Outside the main view, the hidden window and the backlog, the states are left as they are.
    if (overlay != OVERLAY_NONE && overlay != OVERLAY_WINDOW_HIDDEN && overlay != OVERLAY_BACKLOG)
        return;
    for (QuickButton& b : w.quick_buttons)
        if (b.state > QUICK_BUTTON_NORMAL) b.state = QUICK_BUTTON_NORMAL;
    QuickButton& skip = w.quick_buttons[QUICK_ACTION_SKIP - 1];
    if (skip.state != QUICK_BUTTON_ABSENT &&
        (message_text.skip_active != 0 || message_text.skip_toggle != 0))
        skip.state = QUICK_BUTTON_ACTIVE;
    QuickButton& autob = w.quick_buttons[QUICK_ACTION_AUTO - 1];
    if (autob.state != QUICK_BUTTON_ABSENT && message_text.auto_mode != 0)
        autob.state = QUICK_BUTTON_ACTIVE;

    // Outside adventure and choice mode, or during a transition, hovered_button keeps its last
    // value.
    const int32_t mode = frame_loop.game_mode;
    if ((mode != GAME_MODE_ADVENTURE && mode != GAME_MODE_CHOICE) ||
        transitions.effect_running != 0)
        return;
    // 64-bit coordinates keep the window offset and the x + width sums from overflowing.
    int64_t mx = frame_state.mouse_x, my = frame_state.mouse_y;
    if (config_slot(SLOT_QUICK_BUTTONS_IN_GAME_AREA) == 0) {
        mx -= system_word(S_WINDOW_X);
        my -= system_word(S_WINDOW_Y);
    }
    w.hovered_button = 0;
    // The first shown button under the mouse, in number order, wins.
    for (int32_t n = 1; n <= QUICK_BUTTON_COUNT; ++n) {
        const QuickButton& b = w.quick_buttons[n - 1];
        if (!button_shown(n)) continue;
        if (b.x <= mx && mx < int64_t{b.x} + b.width && b.y <= my && my < int64_t{b.y} + b.height) {
            w.hovered_button = n;
            break;
        }
    }
    // An unavailable button is not hovered, so it can't be clicked and doesn't light up.
    if (w.hovered_button != 0 && !button_available(w.hovered_button)) w.hovered_button = 0;
    if (w.hovered_button != 0) w.quick_buttons[w.hovered_button - 1].state = QUICK_BUTTON_HOVERED;
}

void load_window_graphics() {
    MessageWindowState& w = message_window;
    MessageWindowGraphs& g = window_graphs;
    // The parts picture is loaded before the choice plate because build_nine_slice_plate cuts from
    // it when SYS_SEL is missing.
    free_choice_texts();
    load_quick_buttons();
    load_window_parts();
    load_click_wait();
    load_picture(w.name_plate_image, "SYS_NP");
    remake_graph(g.name_plate, w.name_plate_image);
    for (int32_t i = 0; i < BACKLOG_PICTURE_COUNT; ++i)
        load_picture(w.backlog_images[i], BACKLOG_PICTURE_NAMES[i]);
    free_image(w.choice_plate_image);
    w.choice_plate_image = load_archive_image_flagged("SYS_SEL");
    if (w.choice_plate_image == -1)
        w.choice_plate_image = build_nine_slice_plate(CHOICE_PLATE_WIDTH, CHOICE_PLATE_HEIGHT);
    load_picture(w.choice_plate_hover_image, "SYS_SEL2");
    make_name_text_image();
    // -1 matches no layout, so set_window_layout below applies the normal layout even if it was
    // already set.
    system_word(S_WINDOW_LAYOUT) = -1;
    set_window_layout(WINDOW_LAYOUT_NORMAL);
    end_message_page();
}

void start_window_fade_in(int32_t time) {
    // An already shown window is left as it is.
    if (system_word(S_WINDOW_SHOWN) == 1) return;
    WindowFade& f = window_fade;
    const int32_t n = fade_frames(time);
    f.target = FADE_FULL;
    // Under two frames, or while skipping, the window appears at once. Otherwise the step is
    // spread over n frames: from alpha 0 at 500 ms and 60, n = 8 and step = 65535 / 8 = 8191.
    if (n < 2 || skipping()) {
        system_word(S_WINDOW_SHOWN) = 1;
        f.alpha = FADE_FULL;
        f.frames_left = 0;
        f.step = 0;
        return;
    }
    f.frames_left = n;
    f.step = (FADE_FULL - f.alpha) / n;
}

void start_window_fade_out(int32_t time) {
    WindowFade& f = window_fade;
    // A fade-out is skipped only when the window is hidden and no fade is running, so a fade-in
    // can be reversed partway.
    if (system_word(S_WINDOW_SHOWN) == 0 && f.frames_left == 0) return;
    system_word(S_WINDOW_SHOWN) = 0;
    const int32_t n = fade_frames(time);
    f.target = 0;
    if (n < 2 || skipping()) {
        f.alpha = 0;
        f.frames_left = 0;
        f.step = 0;
        return;
    }
    f.frames_left = n;
    // The step is negative and sized from the current alpha: 65535 over 16 frames gives -4095.
    f.step = -f.alpha / n;
}

void set_window_layout(int32_t layout) {
    // Applying the same layout again is a no-op, so reloads need S_WINDOW_LAYOUT changed first.
    if (layout == system_word(S_WINDOW_LAYOUT)) return;
    system_word(S_WINDOW_LAYOUT) = layout;
    apply_window_layout(layout);
}

void load_text_window_image(bool make_graph) {
    MessageWindowState& w = message_window;
    load_picture(w.window_image, "SYS_TW");
    // The tint goes into the soft image before any graph is made from it.
    if (setting(SETTING_TINT_ON) != 0) tint_window_image(w.window_image);
    if (make_graph) remake_graph(window_graphs.window, w.window_image);
}

// Cuts the parts picture into a 3 x 3 grid of tw x th cells and builds a plate of the given size:
// inside tiles first, then edges, then corners drawn over them. With the 48 x 48 grey parts, tw =
// th = 16, and the 16 x 16 fill block at (8, 8) is taken from those parts. A 500 x 40 plate gets
// top and bottom edges at x = 16, 32, ... 480 and one fill row at y = 16.
int32_t build_nine_slice_plate(int32_t width, int32_t height) {
    const int32_t plate = dxlib_make_soft_image(width, height);
    if (plate == -1) return -1;
    dxlib_fill_soft_image(plate, 0, 0, 0, 0);
    const int32_t parts = message_window.parts_image;
    int32_t pw = 0, ph = 0;
    // A missing parts picture gives a fully transparent plate.
    if (!image_size(parts, pw, ph)) return plate;
    const int32_t tw = pw / 3, th = ph / 3;
    // Parts too small to cut would never step forward.
    if (tw < 1 || th < 1) return plate;
    for (int32_t y = th; y < height - th; y += th)
        for (int32_t x = tw; x < width - tw; x += tw)
            blit_image_rect(plate, x, y, parts, 8, 8, PLATE_FILL_CELL, PLATE_FILL_CELL);
    for (int32_t x = tw; x < width - tw; x += tw) {
        blit_image_rect(plate, x, 0, parts, tw, 0, tw, th);
        blit_image_rect(plate, x, height - th, parts, tw, 2 * th, tw, th);
    }
    for (int32_t y = th; y < height - th; y += th) {
        blit_image_rect(plate, 0, y, parts, 0, th, tw, th);
        blit_image_rect(plate, width - tw, y, parts, 2 * tw, th, tw, th);
    }
    blit_image_rect(plate, 0, 0, parts, 0, 0, tw, th);
    blit_image_rect(plate, width - tw, 0, parts, 2 * tw, 0, tw, th);
    blit_image_rect(plate, 0, height - th, parts, 0, 2 * th, tw, th);
    blit_image_rect(plate, width - tw, height - th, parts, 2 * tw, 2 * th, tw, th);
    return plate;
}

void draw_quick_buttons(int32_t y_offset) {
    MessageWindowState& w = message_window;
    // 64-bit offsets keep the letterbox, window and button sums from overflowing before
    // held_to_int32 narrows them.
    int64_t ox = frame_state.letterbox_x, oy = int64_t{frame_state.letterbox_y} + y_offset;
    if (config_slot(SLOT_QUICK_BUTTONS_IN_GAME_AREA) == 0) {
        ox += system_word(S_WINDOW_X);
        oy += system_word(S_WINDOW_Y);
    }
    // Skip and auto take their active look from live state each frame; the others show hovered or
    // normal.
    const auto follow = [&](int32_t n, bool active) {
        QuickButton& b = w.quick_buttons[n - 1];
        if (b.state == QUICK_BUTTON_ABSENT) return;
        if (active) {
            b.state = QUICK_BUTTON_ACTIVE;
        } else {
            b.state = w.hovered_button == n ? QUICK_BUTTON_HOVERED : QUICK_BUTTON_NORMAL;
        }
    };
    follow(QUICK_ACTION_SKIP, skipping());
    follow(QUICK_ACTION_AUTO, message_text.auto_mode != 0);

    const int32_t limit = config.quick_button_zoom_limit;
    for (int32_t n = 1; n <= QUICK_BUTTON_COUNT; ++n) {
        QuickButton& b = w.quick_buttons[n - 1];
        // Zoom is stepped for every button, shown or not, and only when a limit is set. Hovered
        // buttons grow by 10 up to the limit; the others shrink by 5 down to 0.
        if (limit > 0)
            b.zoom = n == w.hovered_button ? std::min(b.zoom + ZOOM_GROW, limit)
                                           : std::max(b.zoom - ZOOM_SHRINK, 0);
        if (!button_shown(n)) continue;
        // The state picks the graph index, so an absent button must be filtered before this line.
        const int32_t graph = b.graphs[b.state];
        if (b.zoom <= 0) {
            dxlib_draw_graph(held_to_int32(ox + b.x), held_to_int32(oy + b.y), graph, 1);
            continue;
        }
        // Zoom keeps the button centred: a 40-wide button at zoom 20 has half-width 40 * 120 / 200
        // = 24 and is drawn 48 wide.
        const int64_t cx = ox + b.x + b.width / 2, cy = oy + b.y + b.height / 2;
        const int64_t hw = int64_t{b.width} * (100 + b.zoom) / 200;
        const int64_t hh = int64_t{b.height} * (100 + b.zoom) / 200;
        dxlib_draw_extend_graph(held_to_int32(cx - hw), held_to_int32(cy - hh),
                                held_to_int32(cx + hw), held_to_int32(cy + hh), graph, 1);
    }
}

// Makes new graphs from the soft images kept in message_window and window_graphs.
void rebuild_window_graphs() {
    MessageWindowGraphs& g = window_graphs;
    g.text_layer_graph = dxlib_create_graph_from_soft_image(g.text_layer_image);
    g.window = dxlib_create_graph_from_soft_image(message_window.window_image);
    g.name_plate = dxlib_create_graph_from_soft_image(message_window.name_plate_image);
    g.name_text = dxlib_create_graph_from_soft_image(g.name_text_image);
}

void rebuild_window_layer_graphs() {
    MessageWindowGraphs& g = window_graphs;
    g.second_window = -1;
    g.face_frame = -1;
    // Optional frames that were never loaded keep -1 graphs.
    if (message_window.second_window_image != -1)
        g.second_window = dxlib_create_graph_from_soft_image(message_window.second_window_image);
    if (message_window.face_frame_image != -1)
        g.face_frame = dxlib_create_graph_from_soft_image(message_window.face_frame_image);
}

void rebuild_quick_button_graphs() {
    for (QuickButton& b : message_window.quick_buttons) {
        // Absent buttons keep their graphs; missing B or C pictures give -1.
        if (b.state == QUICK_BUTTON_ABSENT) continue;
        for (int k = 0; k < 3; ++k)
            b.graphs[k] = b.images[k] == -1 ? -1 : dxlib_create_graph_from_soft_image(b.images[k]);
    }
}

void rebuild_click_wait_graph() {
    window_graphs.click_wait = dxlib_create_graph_from_soft_image(message_window.click_wait_image);
}

// Returns true when a shown, available button under the mouse was run. Clicks count only in
// adventure or choice mode, with no transition running and the window shown.
bool click_quick_button() {
    const int32_t mode = frame_loop.game_mode;
    if ((mode != GAME_MODE_ADVENTURE && mode != GAME_MODE_CHOICE) ||
        transitions.effect_running == 1 || system_word(S_WINDOW_SHOWN) != 1)
        return false;
    // Hover is worked out again here so the press uses the current mouse position, not the last
    // frame's.
    update_quick_button_hover();
    const int32_t n = message_window.hovered_button;
    if (n == 0) return false;
    QuickButton& b = message_window.quick_buttons[n - 1];
    // The active look is shown only when the button has a C picture.
    if (b.images[QUICK_BUTTON_ACTIVE] != -1) b.state = QUICK_BUTTON_ACTIVE;
    run_quick_button_action(n);
    return true;
}

// Runs only with no overlay open and in modes from adventure to map. The lock thresholds differ:
// save needs 0, load up to 1, settings up to 2.
void run_quick_button_action(int32_t n) {
    const int32_t mode = frame_loop.game_mode;
    if (screen_state.overlay_screen != OVERLAY_NONE || mode < GAME_MODE_ADVENTURE ||
        mode > GAME_MODE_MAP)
        return;
    const int32_t lock = system_word(S_MENU_LOCK);
    switch (n) {
        case QUICK_ACTION_SKIP:
            run_skip_action();
            break;
        // While hidden, any click goes to click_hidden_window, which fades the window back in.
        case QUICK_ACTION_HIDE_WINDOW:
            if (system_word(S_WINDOW_SHOWN) == 1) {
                start_window_fade_out(HIDE_WINDOW_FADE_MS);
                screen_state.overlay_screen = OVERLAY_WINDOW_HIDDEN;
            }
            break;
        case QUICK_ACTION_BACKLOG:
            finish_text_at_once();
            open_backlog_screen();
            break;
        case QUICK_ACTION_AUTO:
            run_auto_action();
            break;
        case QUICK_ACTION_QUICK_SAVE:
            if (lock == 0 && system_word(S_SAVING_MODE) == 1) {
                // The current text is shown whole before the game is saved or loaded.
                finish_text_at_once();
                if (quick_save()) open_panel(CONFIRM_SAVED, PANEL_SAVED);
            }
            break;
        case QUICK_ACTION_QUICK_LOAD:
            if (lock <= 1) {
                finish_text_at_once();
                quick_load();
            }
            break;
        case QUICK_ACTION_SAVE:
            if (lock == 0) open_save_load_screen(SAVE_SCREEN_SAVE, OPEN_WITH_TRANSITION);
            break;
        case QUICK_ACTION_LOAD:
            finish_text_at_once();
            if (lock <= 1) open_save_load_screen(SAVE_SCREEN_LOAD, OPEN_WITH_TRANSITION);
            break;
        case QUICK_ACTION_SETTINGS:
            if (lock <= 2) open_config(OPEN_WITH_TRANSITION);
            break;
        case QUICK_ACTION_REPLAY_VOICE:
            play_voice(command_state.last_voice_name);
            break;
        case QUICK_ACTION_DICTIONARY:
        case QUICK_ACTION_DICTIONARY_2:
            open_dictionary();
            break;
        case QUICK_ACTION_EXIT:
        case QUICK_ACTION_EXIT_2:
        case QUICK_ACTION_EXIT_3:
            // Saving mode 2 asks to end the replay instead of exiting.
            if (system_word(S_SAVING_MODE) == 2) {
                open_panel(CONFIRM_KAISO, PANEL_END_REPLAY);
            } else {
                open_panel(CONFIRM_EXIT, PANEL_EXIT);
            }
            break;
        case QUICK_ACTION_PANIC_PICTURE:
            open_panic_picture();
            break;
        default:
            break;
    }
    // Cleared and worked out again so the button drops its press look; if the action opened an
    // overlay, the update returns early and hover stays 0.
    message_window.hovered_button = 0;
    update_quick_button_hover();
}

void show_hidden_window() {
    // The fade-in starts before the overlay closes; if the window never finished hiding, its
    // current alpha is the start.
    start_window_fade_in(SHOW_WINDOW_FADE_MS);
    screen_state.overlay_screen = OVERLAY_NONE;
}

// Mouse moves go on to the game mode's screen.
const ScreenHandlerSet kWindowHiddenScreen = {
    .click = click_hidden_window,
    .close = close_hidden_window,
};

// Under the picture the game goes on (and is muted); only presses are taken. A reset leaves it
// open.
const ScreenHandlerSet kPanicPictureScreen = {
    .click = click_panic_picture,
    .draw = draw_panic_picture,
    .flags = SCREEN_GAME_RUNS_BENEATH | SCREEN_DRAWN_ALONE,
};

}  // namespace vesk
