// Any bytes as an Ogg sound file (a voice, a sound effect or a piece of Ogg music copied out
// of its archive), loaded as the engine loads them (read and decoded whole) and played while
// the headless mixer pulls a bounded stretch.
// Byte 0 picks how it plays: bit 0 looping (as music does), bits 1-7 the loop point in tens
// of milliseconds. The rest is the file.
#include <cstddef>
#include <cstdint>

#include "media_support.h"
#include "platform/kit.h"
#include "platform/sound.h"

namespace {

constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kPlayMs = 400;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vesk;
    if (size < 1) return 0;
    kit_state.headless = true;
    const uint8_t options = data[0];
    const std::string path = fuzz::write_media_file("SOUND.ogg", data + 1, size - 1);

    kit_state.virtual_now = 0;
    reset_sound_mixer();
    const int sound = dxlib_load_sound(path);
    if (sound < 0) return 0;
    const bool loop = options & 1;
    if (loop) dxlib_set_loop_position((options >> 1) * 10, sound);
    dxlib_set_sound_volume(200, sound);
    dxlib_play_sound(sound, loop ? SOUND_PLAY_LOOP : SOUND_PLAY_ONCE);
    while (kit_state.virtual_now < kPlayMs) {
        kit_state.virtual_now += kFrameMs;
        if (dxlib_check_sound_playing(sound) != 1) break;
    }
    dxlib_delete_sound(sound);
    return 0;
}
