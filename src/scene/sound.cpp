/*
 * Plays voices, one-shot and looping sound effects, and music through platform sound handles kept
 * in sound_channels, with -1 marking an empty channel. Every volume passes through
 * sound_volume_curve, which scales a setting by the master volume onto VOLUME_CURVE, and which
 * gives 0 while inaudible or while the panic picture is shown. init_sound resets the channels and
 * fills all-zero volume settings from config defaults. Once sound_ready is set, update_sound runs
 * each frame. It tracks window focus, steps the music fade and the loop-slot fades, reapplies
 * volumes, frees finished extra voices and refills the wady stream. Loop slots fade through a
 * factor scaled against LOOP_FACTOR_FULL.
 */
#include "scene/sound.h"

#include <algorithm>
#include <cstdio>

#include "data/archives.h"
#include "data/media.h"
#include "platform/kit.h"
#include "platform/sjis.h"
#include "platform/sound.h"
#include "scene/wady_stream.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"

namespace vesk {

SoundChannels sound_channels;

// Indexed 0 to 31 by sound_volume_curve; the result is the platform volume.
const int VOLUME_CURVE[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 12,  14,  16,  18,  20,
                              23, 26, 30, 35, 40, 45, 50, 60, 70, 80, 90, 100, 120, 150, 200, 255};

namespace {

constexpr const char* kMissing = " \x82\xaa\x82\xc8\x82\xa2";  // " is missing"

// The channel label, the name and the fixed text are reported as one runtime script error.
void report_missing(const char* channel, std::string_view name) {
    std::string text = channel;
    text += name;
    text += kMissing;
    report_script_error(report_runtime, text);
}

// Candidates are tried in list order; the first handle that loads wins, and -1 means none did.
int load_first(const std::vector<std::string>& files) {
    for (const std::string& path : files) {
        const int handle = dxlib_load_sound(path);
        if (handle >= 0) return handle;
    }
    return -1;
}

// Sound names come from scripts and saves: one that could leave its folder is absent.
int load_voice(std::string_view name) {
    if (name_leaves_folder(name)) return -1;
    // A copy from extract_append_media is tried before the voice folders.
    const std::string copy = extract_append_media(name, 0);
    if (!copy.empty()) {
        const int handle = dxlib_load_sound(copy);
        if (handle >= 0) return handle;
    }
    return load_first(voice_files(name));
}

int load_se(std::string_view name) {
    if (name_leaves_folder(name)) return -1;
    return load_first(sound_effect_files(name));
}

// Always leaves -1, so a second call is harmless.
void free_sound(int& handle) {
    if (handle >= 0) dxlib_delete_sound(handle);
    handle = -1;
}

// Volume 0 with a 1 ms pause, then freed.
void stop_and_free(int& handle) {
    if (handle < 0) return;
    dxlib_set_sound_volume(0, handle);
    dxlib_sleep(1);
    free_sound(handle);
}

// 33 steps 1 ms apart from `volume` down to 0, then freed.
void fade_and_free(int& handle, int volume) {
    if (handle < 0) return;
    // The caller is blocked for the whole fade. With volume 200, steps go 200 at k 32, 100 at k 16
    // and 0 at k 0.
    for (int k = 32; k >= 0; --k) {
        dxlib_set_sound_volume(volume * k / 32, handle);
        dxlib_sleep(1);
    }
    free_sound(handle);
}

// A voice's volume: the voice setting scaled by its character's.
int64_t voice_volume(std::string_view name) {
    // A voice setting of 200 with character volume 128 gives 100; an unmatched character's 256
    // leaves the setting unchanged.
    return int64_t{setting(SETTING_VOICE_VOLUME)} * character_voice_volume(name) / 256;
}

int loop_volume() {
    return sound_volume_curve(setting(SETTING_LOOP_SE_VOLUME));
}

void clear_loop_slot(LoopSoundSlot& slot) {
    fade_and_free(slot.handle, loop_volume());
    slot.factor = 0;
    slot.step = 0;
}

bool valid_loop_slot(int32_t slot) {
    return slot >= 0 && slot < LOOP_SE_SLOTS;
}

// Frames a loop-sound fade of `ms` takes at the display rate.
int32_t fade_frames(int32_t ms) {
    int32_t rate = system_word(S_REFRESH_RATE);
    // A rate below 2 counts as 60. The result is ms divided by the rate: ms 0 becomes 2000, and
    // 2000 / 60 gives 33.
    if (rate < 2) rate = 60;
    return (ms != 0 ? ms : 2000) / rate;
}

void start_loop_fade_out(LoopSoundSlot& slot, int32_t ms) {
    if (slot.handle < 0) {
        slot.factor = 0;
        slot.step = 0;
        return;
    }
    const int32_t n = fade_frames(ms);
    // The step takes the current factor to zero over n frames. When n is 0 or the step rounds to
    // 0, the slot is silenced at once but its handle stays loaded.
    slot.step = n != 0 ? -slot.factor / n : 0;
    if (slot.step == 0) slot.factor = 0;
}

// Loads `name` into the slot (replacing what it held) and starts it looping; false when the
// sound is missing or muted.
bool start_loop_sound(std::string_view name, int32_t slot_number, bool fade_in, int32_t ms) {
    // When muted or switched off, the slot is left as it was.
    if (is_voice_muted(name) || setting(SETTING_LOOP_SE_OFF) != 0) return false;
    LoopSoundSlot& slot = sound_channels.loop_slots[slot_number];
    // The previous sound in the slot fades out first, blocking for about 33 ms.
    fade_and_free(slot.handle, loop_volume());
    slot.handle = load_se(name);
    if (slot.handle < 0) {
        slot.factor = 0;
        slot.step = 0;
        report_missing("SE: ", name);
        return false;
    }
    if (fade_in) {
        const int32_t n = fade_frames(ms);
        slot.factor = 0;
        // With n 0, the fade-in reaches full in a single frame; apply_sound_volumes sets the
        // actual level each frame from the factor.
        slot.step = n != 0 ? LOOP_FACTOR_FULL / n : LOOP_FACTOR_FULL;
        dxlib_set_sound_volume(0, slot.handle);
    } else {
        slot.factor = LOOP_FACTOR_FULL;
        slot.step = 0;
        // An immediate start uses the loop volume scaled by the character's voice volume.
        const int64_t v =
            int64_t{setting(SETTING_LOOP_SE_VOLUME)} * character_voice_volume(name) / 256;
        dxlib_set_sound_volume(sound_volume_curve(v), slot.handle);
    }
    dxlib_play_sound(slot.handle, SOUND_PLAY_LOOP);
    // Records the last name started, whatever the slot.
    sound_channels.loop_se_name = std::string(name);
    return true;
}

// Whether `part` occurs in `text` starting on a character boundary.
bool contains_sjis(std::string_view text, std::string_view part) {
    return !part.empty() && find_text(text, part) != std::string_view::npos;
}

bool begins_with(std::string_view text, std::string_view prefix) {
    return !prefix.empty() && text.size() >= prefix.size() &&
           text.compare(0, prefix.size(), prefix) == 0;
}

void ramp_master_volume() {
    const int32_t saved = setting(SETTING_MASTER_VOLUME);
    // Master volume climbs from 1 to at most 255, 1 ms per step with volumes applied each time,
    // then the saved value is restored, including values above 255.
    const int32_t top = std::min<int32_t>(saved, 255);
    for (int32_t g = 1; g <= top; ++g) {
        setting(SETTING_MASTER_VOLUME) = g;
        dxlib_sleep(1);
        apply_sound_volumes();
    }
    setting(SETTING_MASTER_VOLUME) = saved;
}

}  // namespace

std::vector<std::string> voice_files(std::string_view name) {
    std::vector<std::string> files;
    const bool skip_second = setting(SETTING_SKIP_SECOND_VOICE_ARCHIVE) != 0;
    // Prefixes are tried from index 9 down to 0, and load_first takes the first that loads. Index
    // 1 is skipped when its setting is on.
    for (int i = 9; i >= 0; --i)
        if (i != 1 || !skip_second)
            files.push_back(archive_state.voice_folder_prefixes[i] + std::string(name) + ".ogg");
    return files;
}

std::vector<std::string> sound_effect_files(std::string_view name) {
    std::vector<std::string> files;
    // Effect folders are tried from index 2 down to 0.
    for (int i = 2; i >= 0; --i)
        files.push_back(archive_state.se_folder_prefixes[i] + std::string(name) + ".ogg");
    return files;
}

// --- volumes and names ---

bool sound_silenced() {
    return !sound_channels.audible || screen_state.overlay_screen == OVERLAY_PANIC_PICTURE;
}

int sound_volume_curve(int64_t v) {
    if (sound_silenced()) return 0;
    // Scripts may set the volume words to anything: the product is taken in 64 bits.
    const int64_t i =
        std::clamp<int64_t>(v, INT32_MIN, INT32_MAX) * setting(SETTING_MASTER_VOLUME) / 256 / 8;
    return VOLUME_CURVE[std::clamp<int64_t>(i, 0, 31)];
}

bool is_voice_muted(std::string_view name) {
    const std::string upper = to_upper_sjis(name);
    // Sixteen named prefixes have their own switches; then each set bit of the 32-bit mask mutes
    // one character's prefix. Both match only at the start of the name.
    for (int k = 0; k < 16; ++k)
        if (setting(SETTING_NAMED_VOICE_OFF + k) != 0 &&
            begins_with(upper, config.voice_switch_prefixes[k]))
            return true;
    const uint32_t off = static_cast<uint32_t>(setting(SETTING_CHARACTER_VOICE_OFF_MASK));
    for (int n = 0; n < 32; ++n)
        if ((off >> n & 1) != 0 &&
            begins_with(upper, to_upper_sjis(system_definitions.voice_characters[n].prefix)))
            return true;
    return false;
}

int character_voice_volume(std::string_view name) {
    const std::string upper = to_upper_sjis(name);
    // The prefix may appear anywhere in the name, unlike muting; the first character that matches
    // decides, and no match gives the neutral 256.
    for (int n = 0; n < 32; ++n)
        if (contains_sjis(upper, to_upper_sjis(system_definitions.voice_characters[n].prefix)))
            return setting(SETTING_CHARACTER_VOLUME + n);
    return 256;
}

// --- start-up and frame ---

void init_sound() {
    SoundChannels& c = sound_channels;
    bool all_zero = true;
    // The master volume and the four settings after it count as never set only when all five are
    // zero; only then are they filled from the config defaults.
    for (int i = 0; i < 5; ++i)
        all_zero &= setting(SETTING_MASTER_VOLUME + i) == 0;
    if (all_zero)
        for (int i = 0; i < 5; ++i)
            setting(SETTING_MASTER_VOLUME + i) =
                config.config_slots[nth_slot(SLOT_DEFAULT_MASTER_VOLUME, i)];
    all_zero = true;
    for (int n = 0; n < 32; ++n)
        all_zero &= setting(SETTING_CHARACTER_VOLUME + n) == 0;
    if (all_zero)
        for (int n = 0; n < 32; ++n)
            setting(SETTING_CHARACTER_VOLUME + n) =
                config.config_slots[nth_slot(SLOT_DEFAULT_CHARACTER_VOICE_VOLUME, n)];
    if (config.loop_se_follows_se != 0)
        setting(SETTING_LOOP_SE_VOLUME) = setting(SETTING_SE_VOLUME);
    c.voice = c.sound_effect = c.music = c.system_sound = -1;
    c.music_fade = c.music_fade_step = 0;
    for (LoopSoundSlot& slot : c.loop_slots)
        slot = LoopSoundSlot();
    for (ExtraVoice& extra : c.extra_voices)
        extra = ExtraVoice();
    c.crossfade_slot = 0;
    // Channels stay inaudible until update_sound first checks focus.
    c.audible = false;
    system_word(S_MUSIC_NUMBER) = 0;
    // Until sound_ready is set, update_sound and play_bgm do nothing.
    c.sound_ready = false;
    init_direct_sound();
}

void update_sound() {
    SoundChannels& c = sound_channels;
    if (!c.sound_ready) return;
    if (setting(SETTING_SOUND_WHEN_INACTIVE) != 0) {
        c.audible = true;
    } else {
        const bool active = dxlib_get_active_flag() != 0;
        if (active != c.audible) {
            c.audible = active;
            // Regaining focus ramps the master volume up; losing it reapplies volumes, which are
            // all 0 now that the channels are silenced.
            if (active)
                ramp_master_volume();
            else
                apply_sound_volumes();
        }
    }

    // The music fade counts down from MUSIC_FADE_START by music_fade_step, and the BGM volume is
    // scaled by fade / start. While it runs, the function returns early, so loop fades, volume
    // updates, extra-voice cleanup and the wady refill all wait. When it reaches 0, play_bgm(0)
    // stops the music.
    if (c.music_fade > 0) {
        c.music_fade -= c.music_fade_step;
        if (c.music_fade > 0) {
            if (c.music >= 0)
                dxlib_set_sound_volume(sound_volume_curve(static_cast<int>(
                                           static_cast<int64_t>(setting(SETTING_BGM_VOLUME)) *
                                           c.music_fade / MUSIC_FADE_START)),
                                       c.music);
            return;
        }
        c.music_fade = 0;
        play_bgm(0);
    }

    for (LoopSoundSlot& slot : c.loop_slots) {
        if (slot.step == 0) continue;
        slot.factor += slot.step;
        // A finished fade-out frees the sound; a fade-in past 0xFFFF is pinned at full.
        if (slot.step < 0 && slot.factor < 1) {
            free_sound(slot.handle);
            slot.factor = 0;
            slot.step = 0;
        } else if (slot.step > 0 && slot.factor > 0xFFFF) {
            slot.factor = LOOP_FACTOR_FULL;
            slot.step = 0;
        }
    }

    apply_sound_volumes();
    for (ExtraVoice& extra : c.extra_voices)
        if (extra.handle >= 0 && dxlib_check_sound_playing(extra.handle) != 1) {
            free_sound(extra.handle);
            extra.name.clear();
        }
    refill_wady_stream();
}

void apply_sound_volumes() {
    SoundChannels& c = sound_channels;
    if (archive_state.wady_music != 0)
        set_wady_volume();
    else if (c.music >= 0)
        dxlib_set_sound_volume(sound_volume_curve(setting(SETTING_BGM_VOLUME)), c.music);
    if (config.loop_se_follows_se != 0)
        setting(SETTING_LOOP_SE_VOLUME) = setting(SETTING_SE_VOLUME);
    int64_t v = setting(SETTING_LOOP_SE_VOLUME);
    const int64_t ducking = system_word(S_LOOP_SE_DUCKING);
    // Ducking 3 on a loop volume of 200 gives 7·200/10 = 140 while a voice plays.
    if (ducking != 0 && is_voice_playing()) v = (10 - ducking) * v / 10;
    const int volume = sound_volume_curve(v);
    for (const LoopSoundSlot& slot : c.loop_slots)
        if (slot.handle >= 0)
            dxlib_set_sound_volume(
                static_cast<int>(static_cast<int64_t>(volume) * slot.factor / LOOP_FACTOR_FULL),
                slot.handle);
}

// --- voice and sound effect ---

void play_voice(std::string_view name) {
    SoundChannels& c = sound_channels;
    // When muted or switched off, a voice that is already playing carries on; an empty name just
    // stops the current one.
    if (is_voice_muted(name) || setting(SETTING_VOICE_OFF) != 0) return;
    free_sound(c.voice);
    if (name.empty()) return;
    // When S_NAMES_CHANGED is set, the name with "X" appended is tried first, with the plain name
    // as the fallback.
    if (system_word(S_NAMES_CHANGED) != 0) c.voice = load_voice(std::string(name) + "X");
    if (c.voice < 0) c.voice = load_voice(name);
    if (c.voice < 0) {
        report_missing("CV: ", name);
        return;
    }
    dxlib_set_sound_volume(sound_volume_curve(voice_volume(name)), c.voice);
    dxlib_play_sound(c.voice, SOUND_PLAY_ONCE);
}

void stop_voice() {
    stop_and_free(sound_channels.voice);
}

bool is_voice_playing() {
    const int h = sound_channels.voice;
    return h >= 0 && dxlib_check_sound_playing(h) == 1;
}

void play_se(std::string_view name) {
    SoundChannels& c = sound_channels;
    if (is_voice_muted(name) || setting(SETTING_SE_OFF) != 0) return;
    // A zero SE volume skips loading entirely.
    if (setting(SETTING_SE_VOLUME) == 0) return;
    free_sound(c.sound_effect);
    if (name.empty()) return;
    c.sound_effect = load_se(name);
    if (c.sound_effect < 0) {
        report_missing("SE: ", name);
        return;
    }
    dxlib_set_sound_volume(sound_volume_curve(setting(SETTING_SE_VOLUME)), c.sound_effect);
    dxlib_play_sound(c.sound_effect, SOUND_PLAY_ONCE);
}

void stop_se() {
    stop_and_free(sound_channels.sound_effect);
}

void fade_out_se() {
    fade_and_free(sound_channels.sound_effect, loop_volume());
}

bool is_se_playing() {
    const int h = sound_channels.sound_effect;
    return h >= 0 && dxlib_check_sound_playing(h) == 1;
}

void play_extra_voice(std::string_view name) {
    SoundChannels& c = sound_channels;
    bool voice = true;
    // A name that loads as a voice gets the voice volume; otherwise it is tried as a sound effect
    // at the SE volume. No mute or off settings are consulted here.
    int handle = load_voice(name);
    if (handle < 0) {
        voice = false;
        handle = load_se(name);
    }
    if (handle < 0) {
        report_missing("SE: ", name);
        return;
    }
    ExtraVoice* slot = &c.extra_voices[0];
    // The first free slot is used; when every slot is busy, slot 0 is replaced.
    for (ExtraVoice& extra : c.extra_voices)
        if (extra.handle < 0) {
            slot = &extra;
            break;
        }
    free_sound(slot->handle);
    slot->handle = handle;
    slot->name = to_upper_sjis(name);
    const int64_t v = voice ? voice_volume(name) : setting(SETTING_SE_VOLUME);
    dxlib_set_sound_volume(sound_volume_curve(v), handle);
    dxlib_play_sound(handle, SOUND_PLAY_ONCE);
}

void play_system_se(int n) {
    SoundChannels& c = sound_channels;
    // A request arriving while a system sound still plays is dropped rather than cutting it off.
    if (c.system_sound >= 0 && dxlib_check_sound_playing(c.system_sound) == 1) return;
    free_sound(c.system_sound);
    char name[24];
    // n 5 gives "SSE05".
    std::snprintf(name, sizeof name, "SSE%02d", n);
    c.system_sound = load_se(name);
    if (c.system_sound < 0) return;
    dxlib_set_sound_volume(sound_volume_curve(setting(SETTING_SE_VOLUME)), c.system_sound);
    dxlib_play_sound(c.system_sound, SOUND_PLAY_ONCE);
}

// --- loop sounds ---

void play_loop_se(std::string_view name, int32_t slot) {
    if (!valid_loop_slot(slot)) return;
    if (is_voice_muted(name) || setting(SETTING_LOOP_SE_OFF) != 0) return;
    // An empty name stops the slot; since slot 0 means every slot, play_loop_se("", 0) stops them
    // all.
    if (name.empty()) {
        stop_loop_se(slot);
        sound_channels.loop_se_name.clear();
        return;
    }
    start_loop_sound(name, slot, false, 0);
}

void fade_in_loop_se(std::string_view name, int32_t slot, int32_t ms) {
    if (!valid_loop_slot(slot)) return;
    start_loop_sound(name, slot, true, ms);
}

void fade_out_loop_se(int32_t slot, int32_t ms) {
    // Slot 0 means all slots, so slot 0 cannot be faded alone.
    if (slot == 0) {
        for (LoopSoundSlot& s : sound_channels.loop_slots)
            start_loop_fade_out(s, ms);
        return;
    }
    if (valid_loop_slot(slot)) start_loop_fade_out(sound_channels.loop_slots[slot], ms);
}

void crossfade_loop_se(std::string_view name, int32_t ms) {
    SoundChannels& c = sound_channels;
    // The crossfade alternates between slots 0 and 1. The name is recorded even when the new sound
    // fails to start.
    LoopSoundSlot& old_slot = c.loop_slots[c.crossfade_slot];
    if (old_slot.handle >= 0) start_loop_fade_out(old_slot, ms);
    c.crossfade_slot ^= 1;
    start_loop_sound(name, c.crossfade_slot, true, ms);
    c.loop_se_name = std::string(name);
}

void stop_loop_se(int32_t slot) {
    if (slot == 0) {
        for (LoopSoundSlot& s : sound_channels.loop_slots)
            clear_loop_slot(s);
    } else if (valid_loop_slot(slot)) {
        clear_loop_slot(sound_channels.loop_slots[slot]);
    } else {
        return;
    }
    sound_channels.loop_se_name.clear();
}

// --- music ---

void play_bgm(int32_t n) {
    SoundChannels& c = sound_channels;
    if (!c.sound_ready) return;
    const bool wady = archive_state.wady_music != 0;
    // 0 stops the music and clears the current number.
    if (n == 0) {
        if (wady) {
            stop_wady_stream();
        } else {
            free_sound(c.music);
            delete_extracted_media();
        }
        system_word(S_MUSIC_NUMBER) = 0;
        return;
    }
    // Asking for the number already recorded does nothing, so restarting a piece needs a stop
    // first.
    if (n == system_word(S_MUSIC_NUMBER)) return;
    if (wady) {
        stop_wady_stream();
        // The number is recorded even while BGM is switched off.
        if (setting(SETTING_BGM_OFF) == 0) play_archived_bgm(n);
        system_word(S_MUSIC_NUMBER) = n;
        return;
    }
    free_sound(c.music);
    delete_extracted_media();
    system_word(S_MUSIC_NUMBER) = n;
    if (setting(SETTING_BGM_OFF) != 0) return;
    char name[24];
    // n 7 gives "BGM07".
    std::snprintf(name, sizeof name, "BGM%02d", static_cast<int>(n));
    const std::string path = extract_archived_media(name, 1);
    if (path.empty()) return;
    c.music = dxlib_load_sound(path);
    if (c.music < 0) return;
    // Pieces beyond the configured table loop from their start.
    const uint32_t loop_ms = n >= 1 && n <= 32 ? config.bgm_loop_points[n - 1] : 0;
    dxlib_set_loop_position(static_cast<int>(std::min<uint32_t>(loop_ms, 0x7FFFFFFF)), c.music);
    dxlib_set_sound_volume(sound_volume_curve(setting(SETTING_BGM_VOLUME)), c.music);
    // S_MUSIC_ONCE plays the piece once instead of looping it.
    dxlib_play_sound(c.music, system_word(S_MUSIC_ONCE) != 0 ? SOUND_PLAY_ONCE : SOUND_PLAY_LOOP);
    c.music_fade = 0;
}

void fade_out_bgm(int32_t step) {
    SoundChannels& c = sound_channels;
    // The number is cleared at once, so a later play_bgm of the same piece starts it again.
    system_word(S_MUSIC_NUMBER) = 0;
    if (archive_state.wady_music != 0) {
        if (step > 0) start_wady_fade(step);
        return;
    }
    // Without playing music or a positive step, no fade starts and the music keeps playing.
    if (c.music >= 0 && dxlib_check_sound_playing(c.music) == 1 && step > 0) {
        c.music_fade = MUSIC_FADE_START;
        c.music_fade_step = step;
    }
}

}  // namespace vesk
