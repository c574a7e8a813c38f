// Any bytes as a game maker's WAV file made into WADY music (vesk-build wady): the reader
// refuses it or gives whole frames of a format the WADY writer takes, and what the writer
// makes decodes with the engine's own decoder to within half an absolute step (511) of every
// sample, however wild the samples.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/kit.h"
#include "scene/wady_stream.h"
#include "tools/wady_writer.h"
#include "tools/wav_reader.h"

namespace {

// The writer tries every byte for every sample: long inputs only slow the search down.
constexpr size_t kMaxSamples = 1 << 15;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vesk;
    static const bool ready = [] {
        kit_state.headless = true;
        init_direct_sound();  // builds the decoder's delta table
        return true;
    }();
    (void)ready;

    WavSound sound;
    try {
        sound = read_wav({data, size});
    } catch (const WavError&) {
        return 0;
    }
    const size_t c = static_cast<size_t>(sound.channels);
    if ((c != 1 && c != 2) || sound.rate < 1 || sound.rate > WADY_MAX_RATE ||
        sound.samples.empty() || sound.samples.size() % c != 0 || sound.samples.size() > size)
        std::abort();
    if (sound.samples.size() > kMaxSamples) return 0;

    const std::vector<uint8_t> wady = encode_wady(sound.samples, sound.channels, sound.rate);
    if (wady.size() != WADY_HEADER_SIZE + sound.samples.size()) std::abort();
    std::vector<int16_t> played(sound.samples.size());
    wady_stream.predictors[0] = wady_stream.predictors[1] = 0;
    decode_wady_samples(wady.data() + WADY_HEADER_SIZE, played.data(),
                        static_cast<int>(sound.samples.size() / c), wady[5], sound.channels);
    for (size_t i = 0; i < played.size(); ++i)
        if (std::abs(played[i] - sound.samples[i]) > 511) std::abort();
    return 0;
}
