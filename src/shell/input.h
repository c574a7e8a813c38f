// Input polling: dropped files, the window menu, the stretch policy, mouse and keys, handed
// to the panel, the open screen or the game mode.
#pragma once

#include <cstdint>

namespace vesk {

// The keyboard of this poll and of the one before, one byte a DirectInput key code.
struct KeyState {
    uint8_t buffers[2][256] = {};
    int32_t index = 0;  // the buffer of this poll
};

struct InputPollState {
    KeyState key_state;
    int32_t mouse_move_reports = 0;  // on_mouse_move calls of the poll (traces and tests)
};
extern InputPollState input_poll;

// Polls every input source in order; true when a handler consumed an event (the frame then
// only draws).
bool poll_input();

// The handlers of single events: true when they consumed it. Button bits: 1 left, 2 right,
// 4 middle, only those that changed.
bool on_key_down(int32_t key_code);
bool on_key_up(int32_t key_code);
bool on_mouse_down(int32_t buttons);
bool on_mouse_up(int32_t buttons);
void on_mouse_move();
// The notches are in frame_state.wheel.
bool on_mouse_wheel();

}  // namespace vesk
