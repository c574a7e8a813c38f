// Small MPEG-1 movies for the movie tests, encoded in the test itself.
#pragma once

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace vesk::test {

// One solid colour per picture, 25 pictures a second (40 ms each).
inline const uint32_t kMovieColours[] = {0xFF0000, 0x00FF00, 0x0000FF,
                                         0xFFFFFF, 0x000000, 0xFFFF00};
// The colour loop reads kMovieColours[i] for each i below this count, so it must not exceed the
// six colours listed.
constexpr int kMovieFrames = 6;

// Passing f as nullptr puts the encoder into draining mode, so the same loop then writes out every
// packet still buffered. One frame may yield no packet or several.
inline void encode_movie_frame(AVFormatContext* out, AVCodecContext* c, AVStream* s, AVFrame* f) {
    ASSERT_GE(avcodec_send_frame(c, f), 0);
    AVPacket* p = av_packet_alloc();
    while (avcodec_receive_packet(c, p) == 0) {
        // Packets carry codec time-base stamps; the muxer may have changed the stream's time base
        // when the header was written, so they are rescaled to it.
        av_packet_rescale_ts(p, c->time_base, s->time_base);
        p->stream_index = s->index;
        ASSERT_GE(av_interleaved_write_frame(out, p), 0);
    }
    av_packet_free(&p);
}

// An MPEG program stream of w x h (multiples of 16) with kMovieFrames solid pictures (MPEG-1,
// or the `video` codec given) and, when `tone`, a 440 Hz MP2 tone as long as the pictures.
// `format` names another container the muxer knows ("mpegts", or "mpeg1video" for the bare
// picture stream).
inline void write_movie(const std::string& path, int w, int h, bool tone,
                        AVCodecID video = AV_CODEC_ID_MPEG1VIDEO, const char* format = "mpeg") {
    // Silences encoder and muxer chatter so it does not mix with test output.
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, format, path.c_str()), 0);

    const AVCodec* vcodec = avcodec_find_encoder(video);
    ASSERT_NE(vcodec, nullptr);
    AVStream* vs = avformat_new_stream(out, nullptr);
    AVCodecContext* v = avcodec_alloc_context3(vcodec);
    v->width = w;
    v->height = h;
    v->time_base = {1, 25};
    v->framerate = {25, 1};
    v->pix_fmt = AV_PIX_FMT_YUV420P;
    // Every picture is a key picture and none is bidirectional, so packets come out in display
    // order and each picture decodes on its own.
    v->gop_size = 1;
    v->max_b_frames = 0;
    v->bit_rate = 400000;
    ASSERT_GE(avcodec_open2(v, vcodec, nullptr), 0);
    avcodec_parameters_from_context(vs->codecpar, v);
    vs->time_base = v->time_base;

    AVStream* as = nullptr;
    AVCodecContext* a = nullptr;
    if (tone) {
        const AVCodec* acodec = avcodec_find_encoder(AV_CODEC_ID_MP2);
        ASSERT_NE(acodec, nullptr);
        as = avformat_new_stream(out, nullptr);
        a = avcodec_alloc_context3(acodec);
        a->sample_fmt = AV_SAMPLE_FMT_S16;
        // The time base of 1/44100 makes an audio pts a count of samples.
        a->sample_rate = 44100;
        a->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        a->bit_rate = 128000;
        a->time_base = {1, 44100};
        ASSERT_GE(avcodec_open2(a, acodec, nullptr), 0);
        avcodec_parameters_from_context(as->codecpar, a);
        as->time_base = a->time_base;
    }
    // The container writes through out->pb, so the file must be open before the header goes out.
    ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);

    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = w;
    f->height = h;
    // Alignment 0 lets the library choose, so a plane's linesize can exceed its width; the fills
    // below step by linesize for that reason.
    ASSERT_GE(av_frame_get_buffer(f, 0), 0);
    AVFrame* af = nullptr;
    if (a) {
        af = av_frame_alloc();
        af->format = AV_SAMPLE_FMT_S16;
        af->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        af->sample_rate = 44100;
        // MP2 takes fixed-size frames (1152 samples), which avcodec_open2 reports in frame_size.
        af->nb_samples = a->frame_size;
        ASSERT_GE(av_frame_get_buffer(af, 0), 0);
    }
    int64_t samples = 0;
    // Six pictures at 25 a second last 0.24 s, or 10584 samples.
    const int64_t total_samples = 44100LL * kMovieFrames / 25;
    for (int i = 0; i < kMovieFrames; ++i) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer it may overwrite.
        ASSERT_GE(av_frame_make_writable(f), 0);
        const int r = kMovieColours[i] >> 16 & 255, g = kMovieColours[i] >> 8 & 255,
                  b = kMovieColours[i] & 255;
        // Integer BT.601 studio-range conversion, truncating toward zero. Red (255, 0, 0) gives Y
        // 82, U 91, V 240.
        const int y = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
        const int u = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
        const int vv = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
        for (int row = 0; row < h; ++row)
            std::memset(f->data[0] + row * f->linesize[0], y, w);
        // In 4:2:0 the chroma planes are half the width and height; w and h are multiples of 16,
        // so the halves are exact.
        for (int row = 0; row < h / 2; ++row) {
            std::memset(f->data[1] + row * f->linesize[1], u, w / 2);
            std::memset(f->data[2] + row * f->linesize[2], vv, w / 2);
        }
        // In the 1/25 time base, picture i shows at i × 40 ms.
        f->pts = i;
        encode_movie_frame(out, v, vs, f);
        // Audio keeps pace with the pictures: after picture 0 the target is 1764 samples, which
        // two 1152-sample frames (2304 samples) cover. The tone can overrun 10584 by up to one
        // frame and ends at 11520 samples.
        while (a && samples < total_samples * (i + 1) / kMovieFrames) {
            ASSERT_GE(av_frame_make_writable(af), 0);
            auto* pcm = reinterpret_cast<int16_t*>(af->data[0]);
            for (int k = 0; k < af->nb_samples; ++k) {
                // Phase follows the running sample count, so the sine is continuous across frames;
                // both channels get the same value.
                const auto s = static_cast<int16_t>(
                    12000 * std::sin(2 * M_PI * 440 * double(samples + k) / 44100));
                pcm[2 * k] = pcm[2 * k + 1] = s;
            }
            af->pts = samples;
            samples += af->nb_samples;
            encode_movie_frame(out, a, as, af);
        }
    }
    // Both encoders are flushed before the trailer so no buffered packet is lost.
    encode_movie_frame(out, v, vs, nullptr);
    if (a) encode_movie_frame(out, a, as, nullptr);
    ASSERT_GE(av_write_trailer(out), 0);
    // avformat_free_context does not close the file, so it is closed here first.
    avio_closep(&out->pb);
    av_frame_free(&f);
    av_frame_free(&af);
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    avformat_free_context(out);
}

}  // namespace vesk::test
