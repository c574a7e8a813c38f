/*
 * Checks a RIFF WAVE buffer and returns its 16-bit PCM samples. Chunks are walked inside the RIFF
 * bound, keeping exactly one "fmt " and one "data" body and skipping every other chunk. The format
 * fields are then checked against what WADY accepts, and each refusal throws WavError with a
 * message naming the fault. Samples are finally read little-endian from the data body.
 */
#include "tools/wav_reader.h"

#include <cstring>
#include <optional>
#include <string>

#include "scene/wady_stream.h"
#include "script/records.h"

namespace vesk {

namespace {

constexpr uint16_t kPcm = 1;
constexpr uint16_t kExtensible = 0xFFFE;
// The extensible format's sub-format GUID after its first two bytes (the format tag).
constexpr uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                   0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// A chunk id as it can be printed.
std::string chunk_name(const uint8_t* id) {
    std::string s = "'";
    for (int i = 0; i < 4; ++i)
        s += id[i] >= 0x20 && id[i] < 0x7F ? static_cast<char>(id[i]) : '?';
    return s + "'";
}

// A hint appended to the refusal for well-known non-PCM tags; unknown tags add nothing.
std::string format_name(uint32_t tag) {
    switch (tag) {
        case 2:
        case 0x11:
            return " (ADPCM)";
        case 3:
            return " (floating point)";
        case 6:
            return " (A-law)";
        case 7:
            return " (mu-law)";
        case 0x55:
            return " (MP3)";
        default:
            return "";
    }
}

// Marked noreturn so the checks below can fall through without else branches.
[[noreturn]] void refuse(const std::string& what) {
    throw WavError(what);
}

const std::string kWant = "WADY music is made from 16-bit PCM";

}  // namespace

WavSound read_wav(std::span<const uint8_t> bytes) {
    const uint8_t* b = bytes.data();
    // Twelve bytes hold "RIFF", the RIFF size and "WAVE".
    if (bytes.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        refuse("not a WAV file (no RIFF WAVE header)");
    // The RIFF size bounds the chunks; a writer that never filled it in (0 or larger than
    // the file) leaves the file's own end.
    const uint64_t riff_end = uint64_t{load_u32(b + 4)} + 8;
    // For example, a RIFF size of 0 gives 8, below 12, so the file's length is used.
    const size_t end = riff_end >= 12 && riff_end < bytes.size() ? riff_end : bytes.size();

    std::optional<std::span<const uint8_t>> fmt;
    std::optional<std::span<const uint8_t>> data;
    size_t pos = 12;
    // Any trailing fragment shorter than a chunk header is ignored. `pos` never passes `end`,
    // because each step adds at most what is left, so the subtraction cannot wrap.
    while (end - pos >= 8) {
        const uint8_t* id = b + pos;
        const uint32_t size = load_u32(b + pos + 4);
        const size_t there = end - pos - 8;
        // A chunk must fit wholly before `end`, whichever bound was chosen.
        if (size > there)
            refuse("the " + chunk_name(id) + " chunk states " + std::to_string(size) +
                   " bytes but only " + std::to_string(there) + " follow: the file is cut short");
        const std::span<const uint8_t> body = bytes.subspan(pos + 8, size);
        // A second "fmt " or "data" chunk is refused rather than overriding the first;
        // unrecognised ids fall through and are skipped.
        auto take = [&](std::optional<std::span<const uint8_t>>& into) {
            if (into) refuse("more than one " + chunk_name(id) + " chunk");
            into = body;
        };
        if (std::memcmp(id, "fmt ", 4) == 0) take(fmt);
        if (std::memcmp(id, "data", 4) == 0) take(data);
        // Chunks are padded to an even size; the last one's pad byte may be missing.
        pos += 8 + size;
        if (size % 2 != 0 && pos < end) ++pos;
    }
    if (!fmt) refuse("no 'fmt ' chunk");
    if (!data) refuse("no 'data' chunk");

    const uint8_t* f = fmt->data();
    // Sixteen bytes cover the plain format fields read below.
    if (fmt->size() < 16)
        refuse("the 'fmt ' chunk is " + std::to_string(fmt->size()) + " bytes, under 16");
    uint32_t tag = load_u16(f);
    // The extensible form carries the real tag at offset 24, inside a sub-format GUID checked from
    // offset 26, so 40 bytes are needed.
    if (tag == kExtensible) {
        if (fmt->size() < 40)
            refuse("the extensible 'fmt ' chunk is " + std::to_string(fmt->size()) +
                   " bytes, under 40");
        if (std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0)
            refuse("an extensible format of unknown kind: " + kWant);
        tag = load_u16(f + 24);
    }
    if (tag != kPcm)
        refuse("sample format " + std::to_string(tag) + format_name(tag) + ", not PCM: " + kWant);
    // Offsets in the format body: channels 2, rate 4, block align 12, bits per sample 14.
    const uint32_t channels = load_u16(f + 2);
    const uint32_t rate = load_u32(f + 4);
    const uint32_t block = load_u16(f + 12);
    const uint32_t bits = load_u16(f + 14);
    if (bits != 16) refuse(std::to_string(bits) + "-bit samples: " + kWant);
    if (channels != 1 && channels != 2)
        refuse(std::to_string(channels) + " channels: WADY music is mono or stereo");
    if (rate < 1 || rate > WADY_MAX_RATE)
        refuse("sample rate " + std::to_string(rate) + " Hz: WADY music plays at 1 to " +
               std::to_string(WADY_MAX_RATE) + " Hz");
    // The block align must match 16-bit frames: 2 for mono, 4 for stereo.
    if (block != 2 * channels)
        refuse("block align " + std::to_string(block) + ", where 16-bit " +
               (channels == 1 ? "mono takes 2" : "stereo takes 4"));
    if (data->empty()) refuse("the 'data' chunk holds no samples");
    // A partial last frame is refused rather than dropped.
    if (data->size() % block != 0)
        refuse("the 'data' chunk's " + std::to_string(data->size()) +
               " bytes end inside a frame of " + std::to_string(block));

    WavSound s;
    s.channels = static_cast<int>(channels);
    s.rate = static_cast<int>(rate);
    // Two bytes per sample, read unsigned and reinterpreted as signed.
    s.samples.resize(data->size() / 2);
    for (size_t i = 0; i < s.samples.size(); ++i)
        s.samples[i] = static_cast<int16_t>(load_u16(data->data() + 2 * i));
    return s;
}

}  // namespace vesk
