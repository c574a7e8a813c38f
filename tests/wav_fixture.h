// WAV files built chunk by chunk, for the WAV-to-WADY tests and the fuzz seeds: any chunk
// order, the plain and the extensible format, and formats the reader must refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::test {

inline void wav_put16(std::vector<uint8_t>& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void wav_put32(std::vector<uint8_t>& b, uint32_t v) {
    wav_put16(b, v & 0xFFFF);
    wav_put16(b, v >> 16);
}

// A RIFF chunk, padded to an even size unless `pad` is false.
inline std::vector<uint8_t> riff_chunk(const std::string& id, const std::vector<uint8_t>& body,
                                       bool pad = true) {
    std::vector<uint8_t> b(id.begin(), id.end());
    wav_put32(b, static_cast<uint32_t>(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    if (pad && body.size() % 2 != 0) b.push_back(0);
    return b;
}

// A "fmt " body; `block` -1 is the block align the channels and bits take.
inline std::vector<uint8_t> wav_fmt_body(uint32_t tag, uint32_t channels, uint32_t rate,
                                         uint32_t bits = 16, int block = -1) {
    std::vector<uint8_t> b;
    wav_put16(b, tag);
    wav_put16(b, channels);
    wav_put32(b, rate);
    wav_put32(b, rate * channels * bits / 8);
    wav_put16(b, block >= 0 ? static_cast<uint32_t>(block) : channels * bits / 8);
    wav_put16(b, bits);
    return b;
}

// The extensible form of 16-bit PCM, or of `sub_tag` with the same GUID tail.
inline std::vector<uint8_t> wav_extensible_fmt_body(uint32_t channels, uint32_t rate,
                                                    uint32_t sub_tag = 1) {
    std::vector<uint8_t> b = wav_fmt_body(0xFFFE, channels, rate);
    wav_put16(b, 22);
    wav_put16(b, 16);
    wav_put32(b, channels == 1 ? 4 : 3);
    wav_put16(b, sub_tag);
    for (const uint8_t x :
         {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71})
        b.push_back(x);
    return b;
}

inline std::vector<uint8_t> wav_pcm_body(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b;
    for (const int16_t s : samples)
        wav_put16(b, static_cast<uint16_t>(s));
    return b;
}

// RIFF WAVE around `chunks`; `riff_size` -1 states the true size.
inline std::vector<uint8_t> wav_file(const std::vector<std::vector<uint8_t>>& chunks,
                                     int64_t riff_size = -1) {
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const std::vector<uint8_t>& c : chunks)
        body.insert(body.end(), c.begin(), c.end());
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    wav_put32(b, static_cast<uint32_t>(riff_size >= 0 ? riff_size : int64_t(body.size())));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

}  // namespace vesk::test
