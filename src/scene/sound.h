// Sound channels: the voice, the sound effect, eight looped sounds with fades, eight extra
// voices, the music (Ogg or streamed WADY) and the system sounds, at the player's volumes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

constexpr int LOOP_SE_SLOTS = 8;
constexpr int EXTRA_VOICE_SLOTS = 8;
constexpr int32_t LOOP_FACTOR_FULL = 0x10000;
constexpr int MUSIC_FADE_START = 3000;

enum SystemSound : int {
    SYSTEM_SOUND_CLICK = 1,
    SYSTEM_SOUND_CANCEL = 2,
    SYSTEM_SOUND_DECIDE = 3,
    SYSTEM_SOUND_HOVER = 4,
    SYSTEM_SOUND_OPEN = 5,
    SYSTEM_SOUND_CLOSE = 6,
};

struct LoopSoundSlot {
    int handle = -1;
    int32_t factor = 0;  // 16.16, LOOP_FACTOR_FULL = full volume
    int32_t step = 0;    // per frame; 0 = no fade
};

struct ExtraVoice {
    int handle = -1;
    std::string name;  // upper-cased
};

struct SoundChannels {
    int voice = -1;
    int sound_effect = -1;
    int music = -1;          // Ogg music; its number is S808
    int32_t music_fade = 0;  // 3000 down to 0
    int32_t music_fade_step = 0;
    int system_sound = -1;
    LoopSoundSlot loop_slots[LOOP_SE_SLOTS];
    int crossfade_slot = 0;
    ExtraVoice extra_voices[EXTRA_VOICE_SLOTS];
    bool audible = false;
    bool sound_ready = false;  // the music output opened
    // Saved with the game.
    std::string loop_se_name;
};
extern SoundChannels sound_channels;

// The fixed curve every kit volume goes through.
extern const int VOLUME_CURVE[32];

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
// System sound n (SystemSound), unless the last one still plays.
void play_system_se(int n);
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

// 0-255 through the player's master volume and VOLUME_CURVE; 0 while silenced.
int sound_volume_curve(int64_t v);
// Nothing may be heard: the window is inactive (without sound while inactive) or the panic
// picture is open.
bool sound_silenced();
// A voice switch or a turned-off voice character mutes the name.
bool is_voice_muted(std::string_view name);
// G10 + n for the first character whose name occurs in the voice name, else 256.
int character_voice_volume(std::string_view name);

// The files a voice is loaded from when no patch archive holds it, in the order tried:
// NAME.ogg in each voice folder, the second left out when the player's setting says so.
std::vector<std::string> voice_files(std::string_view name);
// The files a sound effect is loaded from, in the order tried: NAME.ogg in each sound-effect
// folder.
std::vector<std::string> sound_effect_files(std::string_view name);

}  // namespace vesk
