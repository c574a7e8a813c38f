// Text entry: a key input holds up to N bytes of Shift-JIS text typed through SDL text input
// (with the input method's composition shown while it composes), ends with Enter or is
// cancelled with Esc. Only the active key input receives keys; SDL text input is on only
// while one is active. Handles are never reused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

union SDL_Event;

namespace vesk {

// dxlib_check_key_input results.
constexpr int kKeyInputEditing = 0;
constexpr int kKeyInputEntered = 1;
constexpr int kKeyInputCancelled = 2;

struct KeyInput {
    int handle = -1;
    int max_bytes = 0;
    bool cancel_valid = false;
    bool single_byte_only = false;
    bool digits_only = false;
    bool double_byte_only = false;
    std::string text;   // Shift-JIS
    size_t cursor = 0;  // byte position, always on a character boundary
    int status = kKeyInputEditing;
};

struct KeyInputState {
    std::vector<KeyInput> inputs;
    int active = -1;
    int next_handle = 1;
    std::string composition;  // Shift-JIS text the input method is composing
};
extern KeyInputState key_input_state;

// A key input of at most max_bytes bytes; Esc cancels it when cancel_valid is not 0. The
// other flags limit it to single-byte, digit or double-byte characters. -1 for a size
// below 1.
int dxlib_make_key_input(int max_bytes, int cancel_valid, int single_byte_only, int digits_only,
                         int double_byte_only);
// Makes the key input the one that takes the keys; -1 leaves none active.
int dxlib_set_active_key_input(int handle);
// 0 editing, 1 ended with Enter, 2 cancelled with Esc; -1 when the handle is gone.
int dxlib_check_key_input(int handle);
int dxlib_get_key_input_string(std::string* text, int handle);
// Replaces the text (cut to the limit on a character boundary); the cursor goes to its end.
int dxlib_set_key_input_string(std::string_view text, int handle);
int dxlib_delete_key_input(int handle);
// Deletes every key input.
int dxlib_init_key_input();
// Draws the text with its cursor into the back buffer, the top of the text at y.
int dxlib_draw_key_input_string(int x, int y, int handle);
// Draws the input method's composition (nothing while none is composed).
int dxlib_draw_ime_input_string(int x, int y);

// Typed text (UTF-8) for the active key input; characters Shift-JIS lacks are passed over.
void key_input_type_text(std::string_view utf8);
// A key (DirectInput code) pressed while a key input is active: Enter, Esc, Backspace,
// Delete, Left, Right, Home, End. True when the key input used it.
bool key_input_press_key(int key_code);
// The kit's events: text, composition and keys for the active key input.
void key_input_handle_event(const SDL_Event& event);

}  // namespace vesk
