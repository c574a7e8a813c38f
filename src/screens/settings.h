// The settings screen: edits G0-G99 over the game's pictures (base, lit, hover, knob and
// an optional text-window sample), with an optional second page of voice controls.
#pragma once

#include <cstdint>

#include "screens/screen_handlers.h"
#include "script/variables.h"

namespace vesk {

extern const ScreenHandlerSet kSettingsScreen;

enum ConfigPicture : int32_t {
    CONFIG_PICTURE_BASE = 0,
    CONFIG_PICTURE_LIT = 1,
    CONFIG_PICTURE_KNOB = 2,
    CONFIG_PICTURE_HOVER = 3,
    CONFIG_PICTURE_SAMPLE = 4,
    CONFIG_PICTURE_COUNT = 5,
};

constexpr int32_t CONFIG_BUTTON_COUNT = 228;
constexpr int32_t CONFIG_LOCK_FRAMES = 10;  // after a screen-mode change

struct ConfigScreenState {
    int32_t pictures[CONFIG_PICTURE_COUNT] = {-1, -1, -1, -1, -1};
    int32_t graphs[CONFIG_PICTURE_COUNT] = {-1, -1, -1, -1, -1};
    int32_t hovered = 0;     // button id + 1, 0 none
    int32_t arrow = 0;       // slider arrow under the mouse: 0 none, 1 left, 2 right
    int32_t input_lock = 0;  // frames left in which input is ignored
    SettingsBlock saved_settings;
    int32_t saved_screen_mode = 0;
    int32_t page = 0;          // 0 first, 1 the voice page
    int32_t knob_ignored = 0;  // 1 once bar sliders made the knob width count as 0
};
extern ConfigScreenState config_screen;

// Counts down the input lock after a screen-mode change.
void tick_config_lock();
enum ConfigClose : int32_t {
    CONFIG_KEEP = 0,    // the settings stay as they are
    CONFIG_CANCEL = 1,  // the copy taken at opening comes back
};
void close_config(int32_t cancel);

// The settings screen's input: a press (button bits) and a mouse move.
void click_config(int32_t flags);
void hover_config();

// The defaults button: record defaults for the words that have one, zero for switches.
void reset_config_defaults();
// 0-255 for the slider `id` under the mouse; `value` is the current one (arrow steps).
int32_t slider_value_at_mouse(int32_t id, int32_t value);

}  // namespace vesk
