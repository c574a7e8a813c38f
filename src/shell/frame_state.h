// The per-frame record every subsystem reads for time, mouse and sizes.
#pragma once

#include <cstdint>

namespace vesk {

constexpr int32_t FRAME_MS = 16;
constexpr int32_t MAX_SKIPPED_FRAMES = 8;
constexpr int32_t SCRIPT_FRAME_BUDGET_MS = 10;

struct FrameState {
    int32_t frame_start = 0;     // millisecond clock at the start of the frame
    int32_t frame_counter = 0;   // frames completed since start
    int32_t skipped_frames = 0;  // frames lost by the last frame, 0-8
    int32_t mouse_buttons = 0;   // 1 left, 2 right, 4 middle
    // Game coordinates: window client position minus the letterbox offset.
    int32_t mouse_x = 0;
    int32_t mouse_y = 0;
    int32_t wheel = 0;  // notches this frame, positive away from the player
    // Window client coordinates.
    int32_t raw_mouse_x = 0;
    int32_t raw_mouse_y = 0;
    int32_t game_width = 640;
    int32_t game_height = 480;
    // Screen size in use in full screen and maximised mode.
    int32_t display_width = 0;
    int32_t display_height = 0;
    // Offset of the game area on that screen; 0 in window mode.
    int32_t letterbox_x = 0;
    int32_t letterbox_y = 0;
    int32_t desktop_width = 0;
    int32_t desktop_height = 0;
};
extern FrameState frame_state;

}  // namespace vesk
