// Any bytes as a WADY piece of the music archive, played as the engine plays streamed music:
// found as "M01" in vk_bgm.vsk by play_bgm, opened, and refilled once a frame by
// update_sound while the headless mixer pulls it, round its loop as often as it comes.
// Byte 0 picks how it plays: bit 0 once (S17), bit 1 a fade-out, bit 2 a pause and resume,
// bits 4-5 the seconds of output (1-4). The rest is the piece.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/archives.h"
#include "media_support.h"
#include "platform/kit.h"
#include "platform/sound.h"
#include "scene/sound.h"
#include "scene/wady_stream.h"
#include "script/variables.h"
#include "tools/archive_writer.h"

namespace {

constexpr uint32_t kFrameMs = 16;
// After the first frames (the stream refills only from its eighth) the clock jumps ahead, so
// a few seconds of output take few frames and every refill still sees the cursor move.
constexpr int kStartFrames = 10;
constexpr uint32_t kJumpMs = 250;

const std::string& archive_path() {
    static const std::string path = [] {
        using namespace vesk;
        kit_state.headless = true;
        setting(SETTING_MASTER_VOLUME) = 255;
        setting(SETTING_BGM_VOLUME) = 255;
        setting(SETTING_SOUND_WHEN_INACTIVE) = 1;
        sound_channels.audible = true;
        init_direct_sound();
        archive_state.wady_music = 1;
        return fuzz::media_folder() + "vk_bgm.vsk";
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vesk;
    if (size < 1) return 0;
    const std::string& path = archive_path();
    const uint8_t options = data[0];

    const std::vector<uint8_t> archive =
        build_archive(ArchiveFamily::media, {{"M01", {data + 1, data + size}}});
    fuzz::write_media_file("vk_bgm.vsk", archive.data(), archive.size());

    // A fresh mixer and clock: every input plays from the same start. The stream's own
    // buffers are made once (init_direct_sound); opening a piece sets everything else.
    kit_state.virtual_now = 0;
    reset_sound_mixer();
    archive_state.bgm_archive_path = path;
    read_archive_index(path, ArchiveFamily::media, archive_state.wady);
    system_word(S_MUSIC_ONCE) = options & 1;
    system_word(S_MUSIC_NUMBER) = 0;

    play_bgm(1);
    const uint32_t end_ms = 1000u * (1 + (options >> 4 & 3));
    for (int frame = 0; kit_state.virtual_now < end_ms; ++frame) {
        kit_state.virtual_now += frame < kStartFrames ? kFrameMs : kJumpMs;
        if ((options & 2) && frame == kStartFrames) fade_out_bgm(200);
        if ((options & 4) && frame == kStartFrames + 1) pause_wady_stream();
        if ((options & 4) && frame == kStartFrames + 2) resume_wady_stream();
        update_sound();
    }
    play_bgm(0);
    stop_wady_stream();  // a fade leaves the number at 0: stop it in any case
    return 0;
}
