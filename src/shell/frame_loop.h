// Globals the frame step owns, and the resets it offers other subsystems.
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
    int32_t wait_timer_ms = 0;  // script wait left (SLEEP, wait tag); counted down a frame
};
extern FrameLoopState frame_loop;

// Empties the picture cache (every caller passes 0).
void flush_picture_cache(int32_t flag);

// Closes the open screen and mode and returns the scene to a plain adventure state.
void reset_to_adventure_mode();

}  // namespace vesk
