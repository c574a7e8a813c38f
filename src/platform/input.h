// Keyboard, mouse, wheel and dropped files as the kit reports them to the engine. Keys are
// addressed by the DirectInput key codes the game was written for, filled from SDL scan
// codes. Presses are latched: a key or button pressed and released between two reads still
// reads as down once. Headless (and in tests) the same state is fed by the inject_ calls.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

union SDL_Event;

namespace vesk {

// Key codes the engine names (the rest follow the same standard table).
constexpr int kKeyEscape = 0x01;
constexpr int kKeyBack = 0x0E;
constexpr int kKeyW = 0x11;
constexpr int kKeyR = 0x13;
constexpr int kKeyReturn = 0x1C;
constexpr int kKeyLeftControl = 0x1D;
constexpr int kKeyA = 0x1E;
constexpr int kKeyS = 0x1F;
constexpr int kKeyL = 0x26;
constexpr int kKeyLeftShift = 0x2A;
constexpr int kKeyRightShift = 0x36;
constexpr int kKeySpace = 0x39;
constexpr int kKeyNumpadEnter = 0x9C;
constexpr int kKeyRightControl = 0x9D;
constexpr int kKeyUp = 0xC8;
constexpr int kKeyPageUp = 0xC9;
constexpr int kKeyDown = 0xD0;
constexpr int kKeyPageDown = 0xD1;

// Mouse button bits.
constexpr int kMouseLeft = 1;
constexpr int kMouseRight = 2;
constexpr int kMouseMiddle = 4;

struct InputState {
    uint8_t keys_down[256] = {};
    uint8_t keys_latched[256] = {};  // pressed since the last whole-keyboard read
    int buttons_down = 0;
    int buttons_latched = 0;         // pressed since the last button read
    int menu_buttons = 0;            // buttons whose press went to the window menu
    uint8_t menu_keys[256] = {};     // keys whose press went to it: up for the game until released
    bool mouse_from_window = false;  // the position is in window-client units
    int client_x = 0;
    int client_y = 0;
    int mouse_x = 0;  // back-buffer units (injected)
    int mouse_y = 0;
    int wheel = 0;                     // notches since the last read, positive away from the player
    std::vector<std::string> dropped;  // Shift-JIS paths, oldest first
    bool focus_seen = false;
    bool keyboard_settled = false;
    bool text_input_on = true;  // SDL starts with text input on
};
extern InputState input_state;

// The DirectInput key code of an SDL scan code; 0 for a key without one.
int key_code_from_scancode(int scancode);

// The whole keyboard: 256 bytes by key code, 1 down (or pressed since the last call), 0 up.
int dxlib_get_hit_key_state_all(uint8_t keys[256]);
// 1 when the key is down (or was pressed since the last whole-keyboard read), else 0.
int dxlib_check_hit_key(int key_code);
// Button bits down now or pressed since the last call.
int dxlib_get_mouse_input();
// Mouse position in back-buffer units, the window's letterbox and scaling taken out; above
// the game area (over the menu strip) y is negative.
int dxlib_get_mouse_point(int* x, int* y);
// Wheel notches since the last call, which clears them; positive away from the player.
int dxlib_get_mouse_wheel();
// Waits until no key or button is down, then until one goes down. Headless it waits frame
// by frame on the feed below, or returns at once without one. 0, or -1 when the window was
// closed (or the feed ran out of frames) meanwhile.
int dxlib_wait_key();
// Headless, a wait for a key has no window to watch: after each waited frame (16 ms of the
// virtual clock) it calls `next_frame`, which ends that frame and injects the next one's
// input, and returns false when no frame is left. An empty function removes the feed.
void set_headless_wait_feed(std::function<bool()> next_frame);

// Dropped files: how many are pending, the newest one (Shift-JIS path) and clearing them.
// Paths that Shift-JIS cannot spell count as pending but are never handed out: -1 when no
// pending path can be spelled.
int dxlib_get_drag_file_num();
int dxlib_get_drag_file_path(std::string* path);
int dxlib_drag_file_info_clear();

// Clears every key, button, position, wheel and dropped file (tests, a new run).
void reset_input();

// The kit hands every SDL event to this first (the window menu and text entry take theirs).
void handle_input_event(const SDL_Event& event);

// Injected input, fed between frames by the replay tool and tests.
void inject_key(int key_code, bool down);
void inject_mouse_button(int bits, bool down);
void inject_mouse_move(int x, int y);  // back-buffer units
void inject_mouse_wheel(int notches);
void inject_drop_file(std::string_view os_path);  // UTF-8 operating-system path
void inject_text(std::string_view utf8);          // typed text for the active text entry

}  // namespace vesk
