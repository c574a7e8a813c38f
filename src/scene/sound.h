// Sound channels: voice, sound effect, loop sounds and music.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Opens the sound device; play goes on silently when it cannot.
void init_sound();
// Once a frame: fades, loop sounds, the streamed music.
void update_sound();

void play_voice(std::string_view name);
void stop_voice();
void play_se(std::string_view name);
void stop_se();
// Fades the sound effect out and frees it.
void fade_out_se();
// A second voice over the first.
void play_extra_voice(std::string_view name);
// "" stops the slot.
void play_loop_se(std::string_view name, int32_t slot);
// Slot 1-7, or every slot for 0.
void stop_loop_se(int32_t slot);
void fade_out_loop_se(int32_t slot, int32_t ms);
void fade_in_loop_se(std::string_view name, int32_t slot, int32_t ms);
void crossfade_loop_se(std::string_view name, int32_t ms);
// Music n (0 stops).
void play_bgm(int32_t n);
void fade_out_bgm(int32_t step);
bool is_voice_playing();
bool is_se_playing();

// Sets every channel's volume from the settings and the window's audibility.
void apply_sound_volumes();

}  // namespace vesk
