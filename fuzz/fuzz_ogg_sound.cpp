// Any bytes as an Ogg sound file (a voice, a sound effect or a piece of Ogg music copied out
// of its archive), loaded as the engine loads them (read and decoded whole) and played while
// the headless mixer pulls a bounded stretch.
// Byte 0 picks how it plays: bit 0 looping (as music does), bit 1 keeps the pages' checksums
// as they are, bits 2-7 the loop point in 20 ms steps. The rest is the file. Unless bit 1 is
// set, every page found gets its right checksum first: a page whose checksum is wrong is
// dropped whole, so nearly every change the fuzzer makes would otherwise stop there and never
// reach the decoder.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "media_support.h"
#include "platform/kit.h"
#include "platform/sound.h"

namespace {

constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kPlayMs = 400;

// The Ogg page checksum: CRC-32, polynomial 0x04C11DB7, not reflected, starting from 0.
uint32_t ogg_crc(const uint8_t* p, size_t n) {
    static const auto table = [] {
        std::vector<uint32_t> t(256);
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k)
                r = r & 0x80000000u ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (size_t i = 0; i < n; ++i)
        crc = (crc << 8) ^ table[(crc >> 24) ^ p[i]];
    return crc;
}

// Sets the checksum of every whole page that starts with the capture pattern.
void fix_page_checksums(std::vector<uint8_t>& b) {
    size_t at = 0;
    while (at + 27 <= b.size()) {
        if (std::memcmp(b.data() + at, "OggS", 4) != 0) {
            ++at;
            continue;
        }
        const size_t segments = b[at + 26];
        size_t length = 27 + segments;
        if (at + length > b.size()) break;
        for (size_t i = 0; i < segments; ++i)
            length += b[at + 27 + i];
        if (at + length > b.size()) break;
        std::memset(b.data() + at + 22, 0, 4);
        const uint32_t crc = ogg_crc(b.data() + at, length);
        for (int i = 0; i < 4; ++i)
            b[at + 22 + i] = static_cast<uint8_t>(crc >> (8 * i));
        at += length;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vesk;
    if (size < 1) return 0;
    kit_state.headless = true;
    const uint8_t options = data[0];
    std::vector<uint8_t> file(data + 1, data + size);
    if (!(options & 2)) fix_page_checksums(file);
    const std::string path = fuzz::write_media_file("SOUND.ogg", file.data(), file.size());

    kit_state.virtual_now = 0;
    reset_sound_mixer();
    // The game maker's check of the headers must take every sound the loader takes.
    const bool headers_valid = ogg_sound_headers_valid(file.data(), file.size());
    const int sound = dxlib_load_sound(path);
    if (sound < 0) return 0;
    if (!headers_valid) __builtin_trap();
    const bool loop = options & 1;
    if (loop) dxlib_set_loop_position((options >> 2) * 20, sound);
    dxlib_set_sound_volume(200, sound);
    dxlib_play_sound(sound, loop ? SOUND_PLAY_LOOP : SOUND_PLAY_ONCE);
    while (kit_state.virtual_now < kPlayMs) {
        kit_state.virtual_now += kFrameMs;
        if (dxlib_check_sound_playing(sound) != 1) break;
    }
    dxlib_delete_sound(sound);
    return 0;
}
