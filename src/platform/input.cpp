/*
 * Turns SDL keyboard, mouse, drop and window events, and events injected by tests, into the shared
 * input_state that the dxlib-style queries read. Each key or button has a "down" flag that follows
 * press and release, and a "latched" flag that is set on a press and cleared only by a reading
 * query, so a tap between two reads is still seen once. When a window is up, keyboard reads add
 * SDL's own keyboard state to the event state, except for keys a window menu holds. Key waits
 * either pump window events or, headless, advance virtual time and play one frame of a test feed.
 */
#include "platform/input.h"

#include <SDL.h>

#include <algorithm>
#include <iterator>

#include "platform/files.h"
#include "platform/key_input.h"
#include "platform/kit.h"
#include "platform/window_menu.h"

namespace vesk {

// Written by the event handlers and the inject functions and read by the queries; reset_input
// replaces the whole of it, the keyboard_settled flag included.
InputState input_state;

namespace {

// Set by set_headless_wait_feed. While it is empty and no window is up, dxlib_wait_key returns 0
// at once instead of waiting.
std::function<bool()> headless_wait_feed;

struct KeyCodeOf {
    SDL_Scancode scancode;
    uint8_t code;
};

// SDL scan codes to the DirectInput key codes (the standard table of the 106/101 keyboards).
constexpr KeyCodeOf kKeyCodes[] = {
    {SDL_SCANCODE_ESCAPE, 0x01},
    {SDL_SCANCODE_1, 0x02},
    {SDL_SCANCODE_2, 0x03},
    {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06},
    {SDL_SCANCODE_6, 0x07},
    {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A},
    {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D},
    {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10},
    {SDL_SCANCODE_W, 0x11},
    {SDL_SCANCODE_E, 0x12},
    {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_Y, 0x15},
    {SDL_SCANCODE_U, 0x16},
    {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18},
    {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_RETURN, 0x1C},
    {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E},
    {SDL_SCANCODE_S, 0x1F},
    {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22},
    {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_J, 0x24},
    {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29},
    {SDL_SCANCODE_LSHIFT, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B},
    {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F},
    {SDL_SCANCODE_B, 0x30},
    {SDL_SCANCODE_N, 0x31},
    {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34},
    {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C},
    {SDL_SCANCODE_F3, 0x3D},
    {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40},
    {SDL_SCANCODE_F7, 0x41},
    {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
    {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47},
    {SDL_SCANCODE_KP_8, 0x48},
    {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A},
    {SDL_SCANCODE_KP_4, 0x4B},
    {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x4E},
    {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50},
    {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_F13, 0x64},
    {SDL_SCANCODE_F14, 0x65},
    {SDL_SCANCODE_F15, 0x66},
    {SDL_SCANCODE_INTERNATIONAL2, 0x70},  // kana
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // ro
    {SDL_SCANCODE_INTERNATIONAL4, 0x79},  // convert
    {SDL_SCANCODE_INTERNATIONAL5, 0x7B},  // no convert
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // yen
    {SDL_SCANCODE_KP_EQUALS, 0x8D},
    {SDL_SCANCODE_AUDIOPREV, 0x90},
    {SDL_SCANCODE_LANG5, 0x94},  // kanji
    {SDL_SCANCODE_STOP, 0x95},
    {SDL_SCANCODE_AUDIONEXT, 0x99},
    {SDL_SCANCODE_KP_ENTER, 0x9C},
    {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_AUDIOMUTE, 0xA0},
    {SDL_SCANCODE_CALCULATOR, 0xA1},
    {SDL_SCANCODE_AUDIOPLAY, 0xA2},
    {SDL_SCANCODE_AUDIOSTOP, 0xA4},
    {SDL_SCANCODE_VOLUMEDOWN, 0xAE},
    {SDL_SCANCODE_VOLUMEUP, 0xB0},
    {SDL_SCANCODE_AC_HOME, 0xB2},
    {SDL_SCANCODE_KP_COMMA, 0xB3},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5},
    {SDL_SCANCODE_PRINTSCREEN, 0xB7},
    {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5},
    {SDL_SCANCODE_HOME, 0xC7},
    {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9},
    {SDL_SCANCODE_LEFT, 0xCB},
    {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF},
    {SDL_SCANCODE_DOWN, 0xD0},
    {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2},
    {SDL_SCANCODE_DELETE, 0xD3},
    {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC},
    {SDL_SCANCODE_APPLICATION, 0xDD},
    {SDL_SCANCODE_POWER, 0xDE},
    {SDL_SCANCODE_SLEEP, 0xDF},
    {SDL_SCANCODE_AC_SEARCH, 0xE5},
    {SDL_SCANCODE_AC_BOOKMARKS, 0xE6},
    {SDL_SCANCODE_AC_REFRESH, 0xE7},
    {SDL_SCANCODE_AC_STOP, 0xE8},
    {SDL_SCANCODE_AC_FORWARD, 0xE9},
    {SDL_SCANCODE_AC_BACK, 0xEA},
    {SDL_SCANCODE_COMPUTER, 0xEB},
    {SDL_SCANCODE_MAIL, 0xEC},
    {SDL_SCANCODE_MEDIASELECT, 0xED},
};

// Only left, right and middle map to a mask bit. Any other SDL button gives 0, so press_button
// changes nothing for it.
int button_bit(uint8_t sdl_button) {
    switch (sdl_button) {
        case SDL_BUTTON_LEFT:
            return kMouseLeft;
        case SDL_BUTTON_RIGHT:
            return kMouseRight;
        case SDL_BUTTON_MIDDLE:
            return kMouseMiddle;
        default:
            return 0;
    }
}

// False before the kit starts and in headless runs, so those paths never read SDL keyboard state
// and never sleep.
bool window_up() {
    return kit_state.started && !kit_state.headless;
}

// A key held when the game starts must be seen by the first read: until the window had the
// focus once (or about 100 ms passed) the keyboard state is not yet known, so pump first.
void settle_keyboard() {
    // The flag is set before pumping, so this runs at most once until reset_input. Headless it is
    // only marked done.
    if (input_state.keyboard_settled) return;
    input_state.keyboard_settled = true;
    if (!window_up()) return;
    Uint32 start = SDL_GetTicks();
    // Stops on the first focus event, after 100 ms, or when the window closes. The last pump also
    // takes events that arrive together with the focus.
    while (!input_state.focus_seen && SDL_GetTicks() - start < 100 && !kit_state.closed) {
        dxlib_process_messages();
        SDL_Delay(5);
    }
    dxlib_process_messages();
}

// Keys down now: the events seen, and in a window also SDL's own keyboard state (which the
// window takes over from the system when it gains the focus).
void read_keys_down(uint8_t keys[256]) {
    // The event state comes first. SDL's state can only add keys, so it never clears a key the
    // events say is down.
    std::copy(std::begin(input_state.keys_down), std::end(input_state.keys_down), keys);
    if (!window_up()) return;
    int count = 0;
    const Uint8* sdl = SDL_GetKeyboardState(&count);
    // The bound check guards the SDL array. Keys a menu holds are skipped. Both backslash
    // scancodes map to 0x2B, so either one sets it.
    for (const KeyCodeOf& k : kKeyCodes)
        if (k.scancode < count && sdl[k.scancode] && !input_state.menu_keys[k.code])
            keys[k.code] = 1;
}

void press_key(int code, bool down) {
    // 0, which unmapped scancodes give, is dropped here.
    if (code <= 0 || code > 255) return;
    input_state.keys_down[code] = down ? 1 : 0;
    // A release does not clear the latch, so a read after a quick tap still reports the key.
    if (down) input_state.keys_latched[code] = 1;
}

// bits may hold several buttons at once. A release clears only the down bits and leaves the latch.
void press_button(int bits, bool down) {
    if (down) {
        input_state.buttons_down |= bits;
        input_state.buttons_latched |= bits;
    } else {
        input_state.buttons_down &= ~bits;
    }
}

// A path Shift-JIS cannot spell still counts as dropped; it is kept empty and never read.
void add_dropped_file(std::string_view os_path) {
    input_state.dropped.push_back(from_os_path(os_path));
}

// Latched presses are not counted here, only what is down now.
bool any_key_or_button_down() {
    uint8_t keys[256];
    read_keys_down(keys);
    if (input_state.buttons_down != 0) return true;
    return std::any_of(std::begin(keys), std::end(keys), [](uint8_t k) { return k != 0; });
}

// One moment of a wait for a key: a window pumps its events and rests, headless the feed
// plays a frame. False when the window closed or the feed has no frame left.
bool wait_a_moment() {
    // A nonzero result from the pump ends the wait.
    if (window_up()) {
        if (dxlib_process_messages() != 0) return false;
        SDL_Delay(10);
        return true;
    }
    // Each headless moment adds 16 to virtual time, so three moments add 48.
    kit_state.virtual_now += 16;
    return headless_wait_feed();
}

}  // namespace

// Linear search of the table. 0 for any scancode it does not list.
int key_code_from_scancode(int scancode) {
    for (const KeyCodeOf& k : kKeyCodes)
        if (k.scancode == scancode) return k.code;
    return 0;
}

// Reports down-or-latched, then clears every latch. A key pressed and released since the last call
// has down 0 and latch 1, so this read reports 1 and the next reports 0.
int dxlib_get_hit_key_state_all(uint8_t keys[256]) {
    if (keys == nullptr) return -1;
    settle_keyboard();
    read_keys_down(keys);
    for (int i = 0; i < 256; ++i) {
        if (input_state.keys_latched[i]) keys[i] = 1;
        input_state.keys_latched[i] = 0;
    }
    return 0;
}

// Unlike the full-state read, this leaves the latch set, so repeated checks keep returning 1 after
// a tap until dxlib_get_hit_key_state_all clears it.
int dxlib_check_hit_key(int key_code) {
    if (key_code <= 0 || key_code > 255) return 0;
    settle_keyboard();
    uint8_t keys[256];
    read_keys_down(keys);
    return keys[key_code] || input_state.keys_latched[key_code] ? 1 : 0;
}

// A mask of the kMouse bits: buttons down now plus buttons pressed since the last call. The
// latches are cleared.
int dxlib_get_mouse_input() {
    int bits = input_state.buttons_down | input_state.buttons_latched;
    input_state.buttons_latched = 0;
    return bits;
}

// Coordinates from window events are converted to back-buffer coordinates. Injected ones are
// returned as given. A null pointer is skipped.
int dxlib_get_mouse_point(int* x, int* y) {
    int mx = input_state.mouse_x, my = input_state.mouse_y;
    if (input_state.mouse_from_window)
        window_to_draw_screen(input_state.client_x, input_state.client_y, &mx, &my);
    if (x) *x = mx;
    if (y) *y = my;
    return 0;
}

// The notches summed since the last call. Reading resets the sum to 0.
int dxlib_get_mouse_wheel() {
    int w = input_state.wheel;
    input_state.wheel = 0;
    return w;
}

// First waits until nothing is held, so a key already down does not end the wait. Then it clears
// the latches, so earlier presses do not count. -1 when the window closes or the feed has no frame
// left.
int dxlib_wait_key() {
    if (!window_up() && !headless_wait_feed) return 0;
    while (any_key_or_button_down())
        if (!wait_a_moment()) return -1;
    std::fill(std::begin(input_state.keys_latched), std::end(input_state.keys_latched), 0);
    input_state.buttons_latched = 0;
    for (;;) {
        if (!wait_a_moment()) return -1;
        if (input_state.buttons_latched != 0 || any_key_or_button_down() ||
            std::any_of(std::begin(input_state.keys_latched), std::end(input_state.keys_latched),
                        [](uint8_t k) { return k != 0; })) {
            // Headless, the frame the key came in ends like every waited frame.
            if (!window_up()) headless_wait_feed();
            return 0;
        }
    }
}

// An empty function turns headless waiting off.
void set_headless_wait_feed(std::function<bool()> next_frame) {
    headless_wait_feed = std::move(next_frame);
}

int dxlib_get_drag_file_num() {
    return static_cast<int>(input_state.dropped.size());
}

// Takes the newest non-empty path by scanning from the end, and does not remove it. -1 when the
// list is empty or holds only empty paths.
int dxlib_get_drag_file_path(std::string* path) {
    for (auto it = input_state.dropped.rbegin(); it != input_state.dropped.rend(); ++it) {
        if (it->empty()) continue;
        if (path) *path = *it;
        return 0;
    }
    return -1;
}

int dxlib_drag_file_info_clear() {
    input_state.dropped.clear();
    return 0;
}

void reset_input() {
    input_state = InputState{};
}

void handle_input_event(const SDL_Event& e) {
    // SDL starts with text input on; it is wanted only while a key input is active.
    if (input_state.text_input_on && key_input_state.active < 0) {
        SDL_StopTextInput();
        input_state.text_input_on = false;
    }
    // An event the window menu takes goes no further.
    if (window_menu_handle_event(e)) return;
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            int code = key_code_from_scancode(e.key.keysym.scancode);
            // Keys a menu took while they were down stay the menu's until released.
            if (input_state.menu_keys[code]) {
                // Its repeats are the menu's too; the release gives the key back.
                if (e.type == SDL_KEYDOWN) break;
                input_state.menu_keys[code] = 0;
            }
            // key_input gets every down event, auto-repeats included, but no releases.
            press_key(code, e.type == SDL_KEYDOWN);
            if (e.type == SDL_KEYDOWN) key_input_press_key(code);
            break;
        }
        case SDL_TEXTINPUT:
        case SDL_TEXTEDITING:
            key_input_handle_event(e);
            break;
        case SDL_MOUSEMOTION:
            // Switches mouse reporting back to window coordinates after an injected move.
            input_state.mouse_from_window = true;
            input_state.client_x = e.motion.x;
            input_state.client_y = e.motion.y;
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            input_state.mouse_from_window = true;
            input_state.client_x = e.button.x;
            input_state.client_y = e.button.y;
            press_button(button_bit(e.button.button), e.type == SDL_MOUSEBUTTONDOWN);
            break;
        case SDL_MOUSEWHEEL:
            // A flipped wheel is negated, so a positive sum always means the same direction.
            input_state.wheel +=
                e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            break;
        case SDL_DROPFILE:
            if (e.drop.file != nullptr) add_dropped_file(e.drop.file);
            break;
        case SDL_WINDOWEVENT:
            // Ends the wait in settle_keyboard.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) input_state.focus_seen = true;
            // Releases outside the window are never reported.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) input_state.buttons_down = 0;
            break;
        default:
            break;
    }
}

// Injected keys skip the menu_keys check. key_input gets only codes 1-255.
void inject_key(int key_code, bool down) {
    press_key(key_code, down);
    if (down && key_code > 0 && key_code <= 255) key_input_press_key(key_code);
}

void inject_mouse_button(int bits, bool down) {
    // Only the left, right and middle bits are kept.
    press_button(bits & (kMouseLeft | kMouseRight | kMouseMiddle), down);
}

void inject_mouse_move(int x, int y) {
    // Marks the position as given in back-buffer coordinates, so dxlib_get_mouse_point reports it
    // unchanged.
    input_state.mouse_from_window = false;
    input_state.mouse_x = x;
    input_state.mouse_y = y;
}

void inject_mouse_wheel(int notches) {
    // Adds to the sum dxlib_get_mouse_wheel reads, just like real wheel events.
    input_state.wheel += notches;
}

void inject_drop_file(std::string_view os_path) {
    add_dropped_file(os_path);
}

void inject_text(std::string_view utf8) {
    key_input_type_text(utf8);
}

}  // namespace vesk
