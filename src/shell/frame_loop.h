// The frame loop: one frame step of the main loop, the one-frame routine of blocking
// animations, the globals the frame step owns, and the resets it offers other subsystems.
#pragma once

#include <cstdint>

namespace vesk {

enum GameMode : int32_t {
    GAME_MODE_STOPPED = 0,  // no script runs until a jump or a load starts one
    GAME_MODE_ADVENTURE = 1,
    GAME_MODE_CHOICE = 2,
    GAME_MODE_CLICK_MAP = 3,
    GAME_MODE_MAP = 4,
    GAME_MODE_VIEWER = 5,
    GAME_MODE_ROLL = 7,
};

struct FrameLoopState {
    int32_t game_mode = GAME_MODE_STOPPED;
    int32_t last_overlay_screen = 0;  // overlay_screen as the previous frame step saw it
    int32_t wait_timer_ms = 0;        // script wait left (SLEEP, wait tag); counted down a frame
};
extern FrameLoopState frame_loop;

// Frames lost by a frame whose work took `elapsed_ms`: elapsed / 16 from 16 ms on, 0 below
// and 0 when the quotient exceeds 8 (a long stall slows animations instead of jumping).
int32_t skipped_frames_for(int32_t elapsed_ms);

// One pass of the main loop: frame step, message pump, skipped frames, flip, frame count.
// 1 when the pump reports the window gone (the loop ends at once, no flip), else 0.
int32_t run_frame_loop_pass();

// The frame step: input, sound, wait timer, the open overlay screen or the game mode (with
// the script slice), and drawing, which every frame does.
void run_frame();

// One complete frame for code that loops by itself until an animation ends: input, sound,
// drawing and flip, no message pump and no frame count. Returns the skipped frames.
int32_t run_blocking_frame();

// Closes the open screen and mode and returns the scene to a plain adventure state.
void reset_to_adventure_mode();

// Empties the picture cache (every caller passes 0).
void flush_picture_cache(int32_t flag);

}  // namespace vesk
