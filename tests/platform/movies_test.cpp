#include "platform/movies.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/soft_image.h"
#include "platform/sound.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::TempDir;

constexpr int kW = 32, kH = 32;
// One solid colour per picture, 25 pictures a second (40 ms each).
const uint32_t kColours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFFFF00};
constexpr int kFrames = 6;

void encode(AVFormatContext* out, AVCodecContext* c, AVStream* s, AVFrame* f) {
    ASSERT_GE(avcodec_send_frame(c, f), 0);
    AVPacket* p = av_packet_alloc();
    while (avcodec_receive_packet(c, p) == 0) {
        av_packet_rescale_ts(p, c->time_base, s->time_base);
        p->stream_index = s->index;
        ASSERT_GE(av_interleaved_write_frame(out, p), 0);
    }
    av_packet_free(&p);
}

// An MPEG-1 program stream of kFrames solid pictures and, when `tone`, a 440 Hz MP2 tone
// as long as the pictures.
void write_movie(const std::string& path, bool tone) {
    av_log_set_level(AV_LOG_QUIET);
    AVFormatContext* out = nullptr;
    ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "mpeg", path.c_str()), 0);

    const AVCodec* vcodec = avcodec_find_encoder(AV_CODEC_ID_MPEG1VIDEO);
    ASSERT_NE(vcodec, nullptr);
    AVStream* vs = avformat_new_stream(out, nullptr);
    AVCodecContext* v = avcodec_alloc_context3(vcodec);
    v->width = kW;
    v->height = kH;
    v->time_base = {1, 25};
    v->framerate = {25, 1};
    v->pix_fmt = AV_PIX_FMT_YUV420P;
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
        a->sample_rate = 44100;
        a->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        a->bit_rate = 128000;
        a->time_base = {1, 44100};
        ASSERT_GE(avcodec_open2(a, acodec, nullptr), 0);
        avcodec_parameters_from_context(as->codecpar, a);
        as->time_base = a->time_base;
    }
    ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
    ASSERT_GE(avformat_write_header(out, nullptr), 0);

    AVFrame* f = av_frame_alloc();
    f->format = AV_PIX_FMT_YUV420P;
    f->width = kW;
    f->height = kH;
    ASSERT_GE(av_frame_get_buffer(f, 0), 0);
    AVFrame* af = nullptr;
    if (a) {
        af = av_frame_alloc();
        af->format = AV_SAMPLE_FMT_S16;
        af->ch_layout = AV_CHANNEL_LAYOUT_STEREO;
        af->sample_rate = 44100;
        af->nb_samples = a->frame_size;
        ASSERT_GE(av_frame_get_buffer(af, 0), 0);
    }
    int64_t samples = 0;
    const int64_t total_samples = 44100LL * kFrames / 25;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_GE(av_frame_make_writable(f), 0);
        const int r = kColours[i] >> 16 & 255, g = kColours[i] >> 8 & 255, b = kColours[i] & 255;
        const int y = (66 * r + 129 * g + 25 * b + 128) / 256 + 16;
        const int u = (-38 * r - 74 * g + 112 * b + 128) / 256 + 128;
        const int vv = (112 * r - 94 * g - 18 * b + 128) / 256 + 128;
        for (int row = 0; row < kH; ++row)
            std::memset(f->data[0] + row * f->linesize[0], y, kW);
        for (int row = 0; row < kH / 2; ++row) {
            std::memset(f->data[1] + row * f->linesize[1], u, kW / 2);
            std::memset(f->data[2] + row * f->linesize[2], vv, kW / 2);
        }
        f->pts = i;
        encode(out, v, vs, f);
        while (a && samples < total_samples * (i + 1) / kFrames) {
            ASSERT_GE(av_frame_make_writable(af), 0);
            auto* pcm = reinterpret_cast<int16_t*>(af->data[0]);
            for (int k = 0; k < af->nb_samples; ++k) {
                const auto s = static_cast<int16_t>(
                    12000 * std::sin(2 * M_PI * 440 * double(samples + k) / 44100));
                pcm[2 * k] = pcm[2 * k + 1] = s;
            }
            af->pts = samples;
            samples += af->nb_samples;
            encode(out, a, as, af);
        }
    }
    encode(out, v, vs, nullptr);
    if (a) encode(out, a, as, nullptr);
    ASSERT_GE(av_write_trailer(out), 0);
    avio_closep(&out->pb);
    av_frame_free(&f);
    av_frame_free(&af);
    avcodec_free_context(&v);
    avcodec_free_context(&a);
    avformat_free_context(out);
}

class MovieTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dxlib_end();
        kit_state = KitState{};
        dxlib_set_headless(true);
        dxlib_set_graph_mode(kW, kH, 32, 60);
        ASSERT_EQ(dxlib_init(), 0);
        reset_sound_mixer();
        kit_state.virtual_now = 1000;
    }
    void TearDown() override {
        close_all_movies();
        reset_sound_mixer();
        dxlib_end();
        dxlib_delete_all_soft_images();
    }
    static void at_time(int ms) {
        kit_state.virtual_now = static_cast<uint32_t>(1000 + ms);
        advance_sound_mixer();
    }
    // The graph's centre pixel as 0xRRGGBB, through the back buffer.
    static uint32_t centre(int graph) {
        dxlib_clear_draw_screen();
        EXPECT_EQ(dxlib_draw_graph(0, 0, graph, 0), 0);
        uint32_t v;
        std::memcpy(&v, draw_screen_pixels() + (kH / 2 * kW + kW / 2) * 4, 4);
        return v & 0xFFFFFF;
    }
    static void expect_colour(uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(got >> shift & 255), int(want >> shift & 255), 12)
                << std::hex << got << " vs " << want;
    }
};

TEST_F(MovieTest, PicturesFollowTheClockUntilTheEnd) {
    TempDir dir;
    const std::string path = dir.file("M.mpg");
    write_movie(path, false);
    const int g = dxlib_open_movie_to_graph(path);
    ASSERT_GE(g, 0);
    int w = 0, h = 0;
    dxlib_get_graph_size(g, &w, &h);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    expect_colour(centre(g), kColours[0]);  // shown once opened
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    at_time(500);  // the clock before playing does not count
    ASSERT_EQ(dxlib_play_movie_to_graph(g), 0);
    const struct {
        int ms, picture;
    } steps[] = {{500, 0}, {539, 0}, {540, 1}, {620, 3}, {700, 5}, {739, 5}};
    for (const auto& s : steps) {
        at_time(s.ms);
        EXPECT_EQ(dxlib_get_movie_state_graph(g), 1) << s.ms;
        expect_colour(centre(g), kColours[s.picture]);
    }
    at_time(740);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    expect_colour(centre(g), kColours[5]);  // the last picture stays
    EXPECT_EQ(dxlib_play_movie_to_graph(g), 0);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);  // an ended movie does not start again
}

TEST_F(MovieTest, PauseHoldsThePictureAndPlayGoesOn) {
    TempDir dir;
    const std::string path = dir.file("M.mpg");
    write_movie(path, false);
    const int g = dxlib_open_movie_to_graph(path);
    ASSERT_GE(g, 0);
    dxlib_play_movie_to_graph(g);
    at_time(50);
    EXPECT_EQ(dxlib_pause_movie_to_graph(g), 0);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    at_time(5000);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    expect_colour(centre(g), kColours[1]);
    dxlib_play_movie_to_graph(g);
    at_time(5000 + 35);  // movie time 85 ms
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 1);
    expect_colour(centre(g), kColours[2]);
    // Deleting the graph lets the movie go.
    EXPECT_EQ(dxlib_delete_graph(g), 0);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), -1);
    EXPECT_EQ(dxlib_play_movie_to_graph(g), -1);
}

TEST_F(MovieTest, SoundPlaysIntoTheMixerAtTheMovieVolume) {
    TempDir dir;
    const std::string path = dir.file("T.mpg");
    write_movie(path, true);
    // Root mean square of the captured left channel between 100 and 200 ms of play.
    auto loudness = [&](int volume) {
        reset_sound_mixer();
        at_time(0);
        const std::string wav = dir.file("out.wav");
        EXPECT_TRUE(begin_sound_capture(wav));
        const int g = dxlib_open_movie_to_graph(path);
        EXPECT_GE(g, 0);
        dxlib_set_movie_volume_to_graph(volume, g);
        dxlib_play_movie_to_graph(g);
        for (int ms = 16; ms <= 240; ms += 16) {
            at_time(ms);
            dxlib_get_movie_state_graph(g);
        }
        end_sound_capture();
        dxlib_delete_graph(g);
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(read_whole_file(wav, bytes));
        double sum = 0;
        int n = 0;
        for (size_t frame = 4410; frame < 8820 && 44 + frame * 4 + 1 < bytes.size(); ++frame) {
            const auto s = static_cast<int16_t>(bytes[44 + frame * 4] | bytes[45 + frame * 4] << 8);
            sum += double(s) * s;
            ++n;
        }
        EXPECT_EQ(n, 4410);
        return n ? std::sqrt(sum / n) : 0.0;
    };
    const double full = loudness(10000);
    EXPECT_GT(full, 6000);  // 12000 peak sine: about 8500
    EXPECT_LT(full, 11000);
    EXPECT_NEAR(loudness(5000), full / 2, full / 10);
    EXPECT_EQ(loudness(0), 0);
}

TEST_F(MovieTest, FilesThatAreNoMoviePlayNothing) {
    TempDir dir;
    const std::string good = dir.file("M.mpg");
    write_movie(good, true);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(read_whole_file(good, bytes));
    std::vector<uint8_t> garbage(bytes.size());
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<uint8_t>(i * 7919 >> 3);
    dir.write("garbage.mpg", garbage);
    dir.write("short.mpg", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 40));
    dir.write("empty.mpg", std::vector<uint8_t>());
    dir.write("list.mpg", std::string("ffconcat version 1.0\nfile 'M.mpg'\n"));
    for (const char* name : {"garbage.mpg", "short.mpg", "empty.mpg", "list.mpg", "none.mpg"})
        EXPECT_EQ(dxlib_open_movie_to_graph(dir.file(name)), -1) << name;
    EXPECT_EQ(dxlib_open_movie_to_graph(""), -1);

    // Damage in the middle: whatever decodes plays, and the movie still ends.
    std::vector<uint8_t> damaged = bytes;
    for (size_t i = damaged.size() / 3; i < damaged.size() * 2 / 3; ++i)
        damaged[i] = static_cast<uint8_t>(i * 31);
    dir.write("damaged.mpg", damaged);
    const int g = dxlib_open_movie_to_graph(dir.file("damaged.mpg"));
    ASSERT_GE(g, 0);
    dxlib_play_movie_to_graph(g);
    int ms = 0;
    while (dxlib_get_movie_state_graph(g) == 1 && ms < 60000)
        at_time(ms += 16);
    EXPECT_LT(ms, 1000);
    EXPECT_EQ(dxlib_get_movie_state_graph(g), 0);
    for (int id : {-1, 0, 12345}) {
        EXPECT_EQ(dxlib_get_movie_state_graph(id), -1);
        EXPECT_EQ(dxlib_pause_movie_to_graph(id), -1);
        EXPECT_EQ(dxlib_set_movie_volume_to_graph(100, id), -1);
    }
}

}  // namespace
}  // namespace vesk
