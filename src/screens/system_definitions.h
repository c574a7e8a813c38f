// The system definition texts `_sys_mes` and `_system`: confirmation texts and settings
// screen extensions (speed option buttons, a second page, voice characters).
#pragma once

#include <cstdint>
#include <string>

#include "shell/config.h"

namespace vesk {

enum ConfirmText : int {
    CONFIRM_SAVED = 0,
    CONFIRM_EXIT = 1,
    CONFIRM_KAISO = 2,
    CONFIRM_TITLE = 3,
    CONFIRM_LOAD = 4,
    CONFIRM_DELETE = 5,
    CONFIRM_OVERCOPY = 6,
    CONFIRM_OVERSAVE = 7,
    CONFIRM_CHANGE_NAME = 8,
    CONFIRM_CANTSAVE = 9,
};
constexpr int CONFIRM_TEXT_COUNT = 10;

constexpr int SPEED_OPTION_COUNT = 5;
constexpr int VOICE_CHARACTER_COUNT = 32;

// Settings-screen button ids that `_system` fills in config.ui_rects.
constexpr int BUTTON_FILTER_PAGE = 89;
constexpr int BUTTON_TEXT_SPEED_OPTION = 90;  // + option
constexpr int BUTTON_AUTO_SPEED_OPTION = 95;  // + option
constexpr int BUTTON_VOICE_SLIDER = 100;      // + character
constexpr int BUTTON_VOICE_TEST = 132;        // + character
constexpr int BUTTON_VOICE_ON = 164;          // + 2 x character; + 1 is voice off

// Geometry of one kind of per-character control, relative to the character's x and y.
// A width of 0 means the characters get no such control.
struct VoiceControlGeometry {
    int32_t width = 0;
    int32_t height = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    int32_t dx2 = 0;  // voice switches only: the second (voice off) button
    int32_t dy2 = 0;
};

struct VoiceCharacter {
    std::string prefix;  // voices whose file name begins with it; test voice prefix + "_TEST"
    int32_t x = 0;       // -1: no buttons of its own
    int32_t y = 0;
    int32_t link = 0;  // with x -1: the character whose switches it follows (0 none)
};

struct SystemDefinitions {
    std::string confirm_texts[CONFIRM_TEXT_COUNT];  // by ConfirmText
    int32_t volume_knob_step = 0;  // 0: sliders drawn as a knob, else a bar of that many steps
    int32_t tw_sample_type = 0;
    UiRect save_delete_rect;  // in use when left is not 0
    int32_t text_speed_options_on = 0;
    int32_t text_speed_options[SPEED_OPTION_COUNT] = {};
    int32_t auto_speed_options_on = 0;
    int32_t auto_speed_options[SPEED_OPTION_COUNT] = {};
    VoiceControlGeometry voice_switch_geometry;
    VoiceControlGeometry voice_slider_geometry;
    VoiceControlGeometry voice_test_geometry;
    VoiceCharacter voice_characters[VOICE_CHARACTER_COUNT];
};
extern SystemDefinitions system_definitions;

// Start-up: the built-in confirmation texts, replaced by those `_sys_mes` defines, then
// the settings extensions of `_system`, both read through script slot 1. A voice character
// key "FLTnn" whose two characters after "FLT" are not a number throws ConvertError.
void load_system_definitions();

}  // namespace vesk
