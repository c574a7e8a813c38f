#include "scene/sound.h"

namespace vesk {

// Filled in with the sound channels.
void init_sound() {}
void update_sound() {}
void play_voice(std::string_view) {}
void stop_voice() {}
void play_se(std::string_view) {}
void stop_se() {}
void fade_out_se() {}
void play_extra_voice(std::string_view) {}
void play_loop_se(std::string_view, int32_t) {}
void stop_loop_se(int32_t) {}
void fade_out_loop_se(int32_t, int32_t) {}
void fade_in_loop_se(std::string_view, int32_t, int32_t) {}
void crossfade_loop_se(std::string_view, int32_t) {}
void play_bgm(int32_t) {}
void fade_out_bgm(int32_t) {}
bool is_voice_playing() {
    return false;
}
bool is_se_playing() {
    return false;
}

// Filled in with the sound channels.
void apply_sound_volumes() {}

}  // namespace vesk
