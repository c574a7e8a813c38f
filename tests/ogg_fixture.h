// Small Ogg Vorbis files for the sound tests, encoded in the test itself.
#pragma once

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <vector>

namespace vesk::test {

// Encodes `frames` frames; `sample(frame, channel)` gives values in -1 .. 1. The links of a
// chained file need serial numbers of their own.
inline std::vector<uint8_t> encode_ogg(int channels, int rate, int frames,
                                       const std::function<float(int, int)>& sample,
                                       int serial = 12345) {
    std::vector<uint8_t> out;
    vorbis_info vi;
    vorbis_info_init(&vi);
    // Quality 0.4 VBR. If the encoder cannot be set up for this rate and channel count, the
    // process aborts.
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.4f) != 0) std::abort();
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, serial);
    auto put_page = [&](const ogg_page& og) {
        out.insert(out.end(), og.header, og.header + og.header_len);
        out.insert(out.end(), og.body, og.body + og.body_len);
    };
    ogg_packet header, comment, code;
    // The three Vorbis header packets are flushed onto pages of their own, because audio must
    // begin on a fresh page.
    vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &comment);
    ogg_stream_packetin(&os, &code);
    ogg_page og;
    while (ogg_stream_flush(&os, &og) != 0)
        put_page(og);
    int done = 0;
    bool eos = false;
    while (!eos) {
        // Input goes in chunks of at most 1024 frames. A 2000 ms tone at 8000 Hz is 16000 frames:
        // 15 full chunks, one of 640, then n is 0.
        const int n = std::min(1024, frames - done);
        if (n > 0) {
            // The buffer is planar, one float array per channel.
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = sample(done + i, c);
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            // Writing zero frames marks the end of input. The encoder then emits its last blocks,
            // and the final page carries the end-of-stream flag that ends the loop.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&vd, &op) == 1) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og) != 0) {
                    put_page(og);
                    if (ogg_page_eos(&og)) eos = true;
                }
            }
        }
    }
    // State is torn down in reverse order of setup.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

// A 440 Hz tone of `ms` milliseconds at half scale.
inline std::vector<uint8_t> tone_ogg(int ms, int rate = 8000, int channels = 1,
                                     int serial = 12345) {
    // Frames = rate × ms / 1000, e.g. 8000 × 2000 / 1000 = 16000.
    return encode_ogg(
        channels, rate, rate * ms / 1000,
        [rate](int f, int) {
            // The channel argument is ignored, so every channel carries the same sine, phased by
            // frame index.
            return 0.5f * static_cast<float>(std::sin(2 * M_PI * 440.0 * f / rate));
        },
        serial);
}

}  // namespace vesk::test
