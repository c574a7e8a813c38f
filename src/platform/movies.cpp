/*
 * Plays MPEG movies into graph handles, with libav loaded at run time through dlopen. Opening
 * probes and opens the file, takes its best video and audio streams, decodes the first picture and
 * stores a Movie in movie_state under a new graph. Every later call first sweeps the movies whose
 * graph was deleted. update_movie then reads packets on demand: picture packets queue for the
 * video decoder, while sound is decoded at once and resampled into a PCM queue that feed_sound
 * copies into a one-second stream ring. Movie time is the kit's clock minus a base that carries
 * across pauses.
 */
#include "platform/movies.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}
#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#include "platform/error_box.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/soft_image.h"
#include "platform/sound.h"

namespace vesk {
namespace {

// libav is opened with the first movie (or, in the tools, the first movie checked), so that
// a game that plays none never loads it and the hundred-odd libraries it pulls in.
#define VESK_AVUTIL_FUNCTIONS(X) \
    X(av_frame_free)             \
    X(av_frame_alloc)            \
    X(av_frame_unref)            \
    X(av_frame_get_buffer)       \
    X(av_channel_layout_uninit)  \
    X(av_channel_layout_copy)    \
    X(av_channel_layout_compare) \
    X(av_dict_set)               \
    X(av_dict_free)              \
    X(av_rescale_q)              \
    X(av_rescale)                \
    X(av_malloc)                 \
    X(av_freep)                  \
    X(av_match_list)             \
    X(av_log_set_level)
#define VESK_AVCODEC_FUNCTIONS(X)    \
    X(avcodec_send_packet)           \
    X(avcodec_receive_frame)         \
    X(avcodec_free_context)          \
    X(avcodec_parameters_to_context) \
    X(avcodec_open2)                 \
    X(avcodec_find_decoder)          \
    X(avcodec_alloc_context3)        \
    X(av_packet_free)                \
    X(av_packet_unref)               \
    X(av_packet_clone)               \
    X(av_packet_alloc)
#define VESK_AVFORMAT_FUNCTIONS(X) \
    X(avformat_open_input)         \
    X(avformat_find_stream_info)   \
    X(avformat_close_input)        \
    X(av_read_frame)               \
    X(av_find_best_stream)         \
    X(avio_alloc_context)          \
    X(avio_context_free)           \
    X(av_probe_input_buffer2)
#define VESK_SWSCALE_FUNCTIONS(X) \
    X(sws_scale)                  \
    X(sws_getCachedContext)       \
    X(sws_freeContext)
#define VESK_SWRESAMPLE_FUNCTIONS(X) \
    X(swr_free)                      \
    X(swr_init)                      \
    X(swr_get_out_samples)           \
    X(swr_convert)                   \
    X(swr_alloc_set_opts2)
// Each listed name becomes a null member of the exact type of libav's declaration, so calls
// through libav.name are type-checked against the headers.
#define VESK_LIBAV_POINTER(name) decltype(&::name) name = nullptr;

// close_movie calls through these pointers, so it may only run on movies opened after a successful
// load.
struct Libav {
    VESK_AVUTIL_FUNCTIONS(VESK_LIBAV_POINTER)
    VESK_AVCODEC_FUNCTIONS(VESK_LIBAV_POINTER)
    VESK_AVFORMAT_FUNCTIONS(VESK_LIBAV_POINTER)
    VESK_SWSCALE_FUNCTIONS(VESK_LIBAV_POINTER)
    VESK_SWRESAMPLE_FUNCTIONS(VESK_LIBAV_POINTER)
    bool tried = false;
    bool loaded = false;
};
Libav libav;

// The soname takes the major version from the headers compiled against: major N gives
// "libavutil.so.N".
#define VESK_SONAME(lib, major) "lib" lib ".so." AV_STRINGIFY(major)

// Opens the libraries (once; a later call answers as the first did). False, reported once,
// when one of them or one of its functions is missing: then no movie opens.
bool load_libav() {
    // A failed load is not retried, and later calls return false without a second report.
    if (libav.tried) return libav.loaded;
    libav.tried = true;
    void* lib = nullptr;
    bool ok = true;
    auto open = [&](const char* soname) {
        // RTLD_NOW resolves a library's symbols at open. Once a library or symbol fails, the later
        // opens and lookups are skipped, so dlerror still holds the first failure's text.
        lib = ok ? dlopen(soname, RTLD_NOW | RTLD_LOCAL) : nullptr;
        ok = lib != nullptr;
        return ok;
    };
#define VESK_LIBAV_SYMBOL(name)                                              \
    if (ok) {                                                                \
        libav.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name)); \
        ok = libav.name != nullptr;                                          \
    }
    if (open(VESK_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR))) {
        VESK_AVUTIL_FUNCTIONS(VESK_LIBAV_SYMBOL)
    }
    if (open(VESK_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR))) {
        VESK_AVCODEC_FUNCTIONS(VESK_LIBAV_SYMBOL)
    }
    if (open(VESK_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR))) {
        VESK_AVFORMAT_FUNCTIONS(VESK_LIBAV_SYMBOL)
    }
    if (open(VESK_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR))) {
        VESK_SWSCALE_FUNCTIONS(VESK_LIBAV_SYMBOL)
    }
    if (open(VESK_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR))) {
        VESK_SWRESAMPLE_FUNCTIONS(VESK_LIBAV_SYMBOL)
    }
#undef VESK_LIBAV_SYMBOL
    if (!ok) {
        // dlerror may answer null, and then a generic text is reported.
        const char* why = dlerror();
        print_diagnostic("vesk: movies cannot be played: " +
                         (why ? from_os_text_for_message(why) : std::string("libav is missing")));
        return false;
    }
    libav.loaded = true;
    return true;
}

// Each sample frame is two 16-bit channels, 4 bytes, so the byte counts below are kMixRate times 4
// per second.
constexpr int kSoundBytesPerSecond = kMixRate * 4;         // 16-bit stereo
constexpr int kSoundBufferBytes = kSoundBytesPerSecond;    // one second of ring
constexpr int kSoundLowBytes = kSoundBytesPerSecond / 10;  // silence is padded below this
// feed_sound reads ahead until this much decoded sound, half a second, waits in pcm.
constexpr size_t kSoundAheadBytes = kSoundBytesPerSecond / 2;
// Reading ahead for sound stops once this many picture packets are queued, which bounds the memory
// held by a movie with sparse sound.
constexpr size_t kMaxQueuedPackets = 512;
// A movie's pictures are held as large as pictures may be (a soft image and a graph each): a
// movie of a larger size is refused, and its decoder refuses larger pictures.
constexpr int64_t kMaxMoviePixelBytes = 256LL << 20;
// At four bytes per BGRA pixel, this is the pixel count given to the decoder and checked against
// width times height.
constexpr int64_t kMaxMoviePixels = kMaxMoviePixelBytes / 4;

struct Movie {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    // The resampler's input format, rate and layout are kept so that a frame which differs from
    // them rebuilds it.
    AVChannelLayout resampler_layout{};  // what the resampler was made for
    int resampler_format = -1;
    int resampler_rate = 0;
    AVFrame* frame = nullptr;
    AVFrame* pending = nullptr;  // the next picture, shown when its time comes
    AVFrame* shown = nullptr;    // the latest picture that is due
    AVFrame* scaled = nullptr;   // the picture in BGRA, padded for the scaler's wide writes
    AVPacket* packet = nullptr;
    // Cloned picture packets read ahead while looking for sound, in file order; the queue owns
    // each clone.
    std::deque<AVPacket*> video_packets;
    int video_stream = -1;
    int audio_stream = -1;
    int width = 0, height = 0;
    int soft_image = -1;
    bool demux_done = false;
    bool video_done = false;
    bool has_pending = false;
    bool has_shown = false;
    // This is the video stream's start time in its time base, subtracted so the first picture
    // falls near 0 ms.
    int64_t start_pts = 0;
    int64_t last_shown_ms = 0;
    int64_t frame_ms = 40;
    // movie time: while playing, clock - base; while paused, the time it stopped at
    bool playing = false;
    bool ended = false;
    // The movie time is now minus base_ms. For example, base 1000 with the clock at 1500 gives 500
    // ms.
    int64_t base_ms = 0;
    int64_t paused_at_ms = 0;
    // sound
    std::vector<uint8_t> pcm;  // decoded 44.1 kHz 16-bit stereo not yet in the ring
    // pcm_read counts the bytes of pcm already copied into the ring; the front is dropped once
    // this passes 1 MiB.
    size_t pcm_read = 0;
    int sound_buffer = -1;
    // written and played count the bytes written into and played from the ring since opening, and
    // both only grow. written minus played is still waiting to play, and a ring position is a
    // count modulo kSoundBufferBytes.
    int64_t written = 0;
    int64_t played = 0;
    // This is the play cursor seen on the previous feed, from which the next advance is measured.
    int last_cursor = 0;
};

struct MovieState {
    std::map<int, Movie> movies;  // by graph handle
};
MovieState movie_state;

// Each libav free takes the pointer's address, accepts null and nulls it, so a half-opened Movie
// closes too. The sound stream is stopped before it is released.
void close_movie(Movie& m) {
    if (m.sound_buffer >= 0) {
        stop_stream_buffer(m.sound_buffer);
        release_stream_buffer(m.sound_buffer);
    }
    for (AVPacket* p : m.video_packets)
        libav.av_packet_free(&p);
    m.video_packets.clear();
    libav.av_packet_free(&m.packet);
    libav.av_frame_free(&m.frame);
    libav.av_frame_free(&m.pending);
    libav.av_frame_free(&m.shown);
    libav.av_frame_free(&m.scaled);
    libav.sws_freeContext(m.scaler);
    libav.swr_free(&m.resampler);
    libav.av_channel_layout_uninit(&m.resampler_layout);
    libav.avcodec_free_context(&m.video);
    libav.avcodec_free_context(&m.audio);
    libav.avformat_close_input(&m.format);
    if (m.soft_image >= 0) dxlib_delete_soft_image(m.soft_image);
}

// Movies whose graph was deleted go here.
void sweep_movies() {
    for (auto it = movie_state.movies.begin(); it != movie_state.movies.end();) {
        // A handle that is no longer a graph means the graph was deleted. erase returns the next
        // entry, so the walk goes on.
        if (dxlib_is_graph(it->first)) {
            ++it;
            continue;
        }
        close_movie(it->second);
        it = movie_state.movies.erase(it);
    }
}

Movie* find_movie(int graph) {
    sweep_movies();
    auto it = movie_state.movies.find(graph);
    // The pointer into the map stays valid until that movie is swept or all movies are closed.
    return it == movie_state.movies.end() ? nullptr : &it->second;
}

AVCodecContext* open_decoder(AVStream* stream) {
    const AVCodec* codec = libav.avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr) return nullptr;
    AVCodecContext* c = libav.avcodec_alloc_context3(codec);
    if (c == nullptr) return nullptr;
    // With this limit the decoder fails pictures above the limit instead of allocating them.
    c->max_pixels = kMaxMoviePixels;
    if (libav.avcodec_parameters_to_context(c, stream->codecpar) < 0 ||
        libav.avcodec_open2(c, codec, nullptr) < 0) {
        libav.avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

void queue_audio_frame(Movie& m, AVFrame* f) {
    if (f->nb_samples <= 0 || f->extended_data == nullptr || f->sample_rate <= 0 ||
        f->ch_layout.nb_channels <= 0)
        return;
    // Damaged sound can change its format from one frame to the next.
    if (m.resampler != nullptr &&
        (f->format != m.resampler_format || f->sample_rate != m.resampler_rate ||
         libav.av_channel_layout_compare(&f->ch_layout, &m.resampler_layout) != 0)) {
        libav.swr_free(&m.resampler);
        libav.av_channel_layout_uninit(&m.resampler_layout);
    }
    if (m.resampler == nullptr) {
        // The output is always 16-bit stereo at kMixRate, the stream ring's format.
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        if (libav.swr_alloc_set_opts2(&m.resampler, &stereo, AV_SAMPLE_FMT_S16, kMixRate,
                                      &f->ch_layout, static_cast<AVSampleFormat>(f->format),
                                      f->sample_rate, 0, nullptr) < 0 ||
            libav.swr_init(m.resampler) < 0 ||
            libav.av_channel_layout_copy(&m.resampler_layout, &f->ch_layout) < 0) {
            libav.swr_free(&m.resampler);
            return;  // this frame is left out; the picture plays on
        }
        m.resampler_format = f->format;
        m.resampler_rate = f->sample_rate;
    }
    // swr_get_out_samples bounds the output, counting samples still buffered inside the resampler.
    // pcm grows by that many 4-byte frames and is then cut to what swr_convert wrote: room 1200
    // and got 1102 leave 4408 new bytes.
    const int room = libav.swr_get_out_samples(m.resampler, f->nb_samples);
    if (room <= 0) return;
    const size_t at = m.pcm.size();
    m.pcm.resize(at + static_cast<size_t>(room) * 4);
    uint8_t* out = m.pcm.data() + at;
    const int got = libav.swr_convert(m.resampler, &out, room,
                                      const_cast<const uint8_t**>(f->extended_data), f->nb_samples);
    // A negative result from swr_convert appends nothing.
    m.pcm.resize(at + static_cast<size_t>(std::max(got, 0)) * 4);
}

void drain_audio(Movie& m) {
    // A nonzero answer, whether EAGAIN, end or error, stops the loop. Each frame is unreferenced
    // so that m.frame can take the next one.
    while (m.audio != nullptr && libav.avcodec_receive_frame(m.audio, m.frame) == 0) {
        if (m.audio_stream >= 0) queue_audio_frame(m, m.frame);
        libav.av_frame_unref(m.frame);
    }
}

// Reads one packet: pictures are queued for the video decoder, sound is decoded at once.
void demux_one(Movie& m) {
    if (m.demux_done) return;
    // At the end of the file, a null packet flushes the audio decoder and its last frames are
    // drained into pcm.
    if (libav.av_read_frame(m.format, m.packet) < 0) {
        m.demux_done = true;
        if (m.audio != nullptr) {
            libav.avcodec_send_packet(m.audio, nullptr);
            drain_audio(m);
        }
        return;
    }
    if (m.packet->stream_index == m.video_stream) {
        // m.packet is reused and unreferenced below, so a picture packet is cloned before it is
        // queued.
        m.video_packets.push_back(libav.av_packet_clone(m.packet));
    } else if (m.packet->stream_index == m.audio_stream && m.audio != nullptr) {
        // A damaged packet is dropped; the decoder goes on with the next.
        if (libav.avcodec_send_packet(m.audio, m.packet) == 0) drain_audio(m);
    }
    libav.av_packet_unref(m.packet);
}

int64_t frame_time_ms(const Movie& m, const AVFrame* f) {
    int64_t pts = f->best_effort_timestamp;
    // A picture with no timestamp is placed one frame after the last one shown.
    if (pts == AV_NOPTS_VALUE) return m.last_shown_ms + m.frame_ms;
    const AVRational tb = m.format->streams[m.video_stream]->time_base;
    // For example, pts 93600, start 90000 and time base 1/90000 give 3600 ticks, or 40 ms.
    return libav.av_rescale_q(pts - m.start_pts, tb, AVRational{1, 1000});
}

// Decodes the next picture into `pending`; at the end of the pictures sets video_done.
void decode_next_picture(Movie& m) {
    // EAGAIN means the decoder wants input. It gets the oldest queued packet, a null flush once
    // the file is read, or else one more packet from the file. Any other answer, end of stream
    // included, ends the pictures.
    for (;;) {
        const int r = libav.avcodec_receive_frame(m.video, m.pending);
        if (r == 0) {
            m.has_pending = true;
            return;
        }
        if (r != AVERROR(EAGAIN)) {
            m.video_done = true;
            return;
        }
        if (!m.video_packets.empty()) {
            AVPacket* p = m.video_packets.front();
            m.video_packets.pop_front();
            libav.avcodec_send_packet(m.video, p);  // a damaged packet is skipped
            libav.av_packet_free(&p);
        } else if (m.demux_done) {
            // After the flush the decoder answers with end rather than EAGAIN, so the loop stops.
            // A flush that fails ends it at once.
            if (libav.avcodec_send_packet(m.video, nullptr) < 0) {
                m.video_done = true;
                return;
            }
        } else {
            // This read may bring only sound; the loop then asks the decoder again.
            demux_one(m);
        }
    }
}

void show_picture(Movie& m, const AVFrame* f) {
    // The cached context is reused while the input size and format stay the same. Every picture is
    // scaled to the movie's opening size.
    m.scaler = libav.sws_getCachedContext(m.scaler, f->width, f->height,
                                          static_cast<AVPixelFormat>(f->format), m.width, m.height,
                                          AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    // A null context leaves the soft image as it was.
    if (m.scaler == nullptr) return;
    // The scaler's vector code writes past the end of a row and of the picture, so it writes
    // into a frame the library pads, and the rows are copied from there.
    if (libav.sws_scale(m.scaler, f->data, f->linesize, 0, f->height, m.scaled->data,
                        m.scaled->linesize) != m.height)
        return;
    uint8_t* pixels = dxlib_get_soft_image_pixels(m.soft_image);
    const size_t pitch = static_cast<size_t>(dxlib_get_soft_image_pitch(m.soft_image));
    // Rows are copied at the soft image's pitch from the padded frame's own stride.
    for (int y = 0; y < m.height; ++y)
        std::memcpy(pixels + pitch * y,
                    m.scaled->data[0] + static_cast<ptrdiff_t>(m.scaled->linesize[0]) * y, pitch);
}

int64_t movie_time(const Movie& m) {
    return m.playing ? dxlib_get_now_count() - m.base_ms : m.paused_at_ms;
}

void feed_sound(Movie& m) {
    // A movie with no sound buffer does no read-ahead here, and its pictures pull packets in
    // decode_next_picture.
    if (m.sound_buffer < 0) return;
    while (m.pcm.size() - m.pcm_read < kSoundAheadBytes && !m.demux_done &&
           m.video_packets.size() < kMaxQueuedPackets)
        demux_one(m);
    const int cursor = get_stream_buffer_position(m.sound_buffer);
    if (cursor < 0) return;
    // The cursor's advance wraps at the ring's end. With a 1000-byte ring, last 900 and now 100
    // give (100 - 900 + 1000) % 1000 = 200.
    m.played += (cursor - m.last_cursor + kSoundBufferBytes) % kSoundBufferBytes;
    m.last_cursor = cursor;
    if (m.written < m.played) m.written = m.played;  // it ran dry: write from the cursor on
    // room is the free part of the ring: everything not yet played.
    int room = static_cast<int>(kSoundBufferBytes - (m.written - m.played));
    int from_queue = static_cast<int>(std::min<size_t>(room, m.pcm.size() - m.pcm_read));
    // Only whole 4-byte stereo frames are taken, so sample pairs never split across feeds.
    from_queue &= ~3;
    int silence = 0;
    const int64_t ahead = m.written + from_queue - m.played;
    // Zeros top the queue up to a tenth of a second ahead of the cursor. For example, if ahead is
    // half of kSoundLowBytes, silence is the other half.
    if (ahead < kSoundLowBytes) silence = static_cast<int>(kSoundLowBytes - ahead);
    const int total = from_queue + silence;
    if (total <= 0) return;
    uint8_t *a = nullptr, *b = nullptr;
    int an = 0, bn = 0;
    // The lock starts at the write position and may wrap: a takes the bytes up to the ring's end,
    // and b the rest from its start.
    if (lock_stream_buffer(m.sound_buffer, static_cast<int>(m.written % kSoundBufferBytes), total,
                           &a, &an, &b, &bn) < 0)
        return;
    // The queued bytes come first, then zeros for the silence, so one buffer fills both parts.
    std::vector<uint8_t> bytes(
        m.pcm.begin() + static_cast<std::ptrdiff_t>(m.pcm_read),
        m.pcm.begin() + static_cast<std::ptrdiff_t>(m.pcm_read) + from_queue);
    bytes.resize(static_cast<size_t>(total), 0);
    std::memcpy(a, bytes.data(), static_cast<size_t>(an));
    if (b != nullptr) std::memcpy(b, bytes.data() + an, static_cast<size_t>(bn));
    unlock_stream_buffer(m.sound_buffer);
    m.written += total;
    m.pcm_read += static_cast<size_t>(from_queue);
    // Erasing from the front moves the rest of pcm, so it is done only after more than 1 MiB is
    // consumed.
    if (m.pcm_read > (1u << 20)) {
        m.pcm.erase(m.pcm.begin(), m.pcm.begin() + static_cast<std::ptrdiff_t>(m.pcm_read));
        m.pcm_read = 0;
    }
}

// Brings the graph to the picture due at movie time t.
void update_movie(int graph, Movie& m) {
    // An ended movie keeps its last picture and does nothing more.
    if (m.ended) return;
    const int64_t t = movie_time(m);
    // Steps through every picture already due at t and keeps only the latest, so late pictures are
    // replaced without being drawn. With t = 100, a pending picture due at 80 is taken and the
    // next, due at 120, stays pending.
    for (;;) {
        if (!m.has_pending) {
            if (m.video_done) break;
            decode_next_picture(m);
            continue;
        }
        const int64_t due = frame_time_ms(m, m.pending);
        if (due > t && m.has_shown) break;
        // frame_ms follows the gap between the last two pictures, at least 1. It places untimed
        // pictures and decides when the last one ends.
        if (m.has_shown) m.frame_ms = std::max<int64_t>(1, due - m.last_shown_ms);
        m.last_shown_ms = due;
        std::swap(m.shown, m.pending);
        libav.av_frame_unref(m.pending);
        m.has_pending = false;
        m.has_shown = true;
        if (due > t) break;  // the very first picture shows at once
    }
    // The shown frame is unreferenced after drawing, so a width of 0 marks it as drawn and later
    // calls draw nothing until a new picture comes.
    if (m.has_shown && m.shown->width > 0) {
        show_picture(m, m.shown);
        dxlib_update_graph_from_soft_image(graph, m.soft_image);
        libav.av_frame_unref(m.shown);
    }
    // Sound is fed only while playing; a paused movie's stream is stopped.
    if (m.playing) feed_sound(m);
    // The movie ends one frame time after its last picture came due: last at 4000 ms with frame_ms
    // 40 ends at t >= 4040.
    if (m.video_done && !m.has_pending && t >= m.last_shown_ms + m.frame_ms) {
        m.ended = true;
        m.playing = false;
        if (m.sound_buffer >= 0) stop_stream_buffer(m.sound_buffer);
    }
}

// The demuxers a movie may open with: MPEG program streams, bare MPEG video, transport
// streams.
constexpr const char* kMovieFormats = "mpeg,mpegvideo,mpegts";

// Bytes in memory read through libav's I/O, for its probing.
struct MemoryReader {
    const uint8_t* bytes;
    size_t size;
    size_t at = 0;
};

// Copies up to wanted bytes from the current position. Once the reader is exhausted it answers
// AVERROR_EOF, which libav takes as the end of the input.
int read_memory(void* opaque, uint8_t* to, int wanted) {
    MemoryReader& r = *static_cast<MemoryReader*>(opaque);
    const size_t n = std::min(static_cast<size_t>(std::max(wanted, 0)), r.size - r.at);
    if (n == 0) return AVERROR_EOF;
    std::memcpy(to, r.bytes + r.at, n);
    r.at += n;
    return static_cast<int>(n);
}

}  // namespace

bool mpeg_stream_start_valid(const uint8_t* bytes, size_t size) {
    if (!load_libav()) return true;  // reported: no movie plays here, none can be told apart
    // Quiet, so that probing damaged bytes prints nothing.
    libav.av_log_set_level(AV_LOG_QUIET);
    MemoryReader reader{bytes, size};
    constexpr int kReadBuffer = 4096;
    // The I/O context takes the buffer. It is freed through io->buffer below, because libav may
    // swap in a buffer of its own while probing.
    auto* buffer = static_cast<unsigned char*>(libav.av_malloc(kReadBuffer));
    AVIOContext* io = buffer == nullptr ? nullptr
                                        : libav.avio_alloc_context(buffer, kReadBuffer, 0, &reader,
                                                                   read_memory, nullptr, nullptr);
    // No context owns the buffer here, so it is freed directly.
    if (io == nullptr) {
        libav.av_freep(&buffer);
        return false;
    }
    // As the player opens a movie: the demuxer libav's probing picks from the first bytes
    // (up to its default probe size), taken only when the whitelist holds it. The name's
    // extension weighs in the probing as the player's extracted file's does.
    const AVInputFormat* format = nullptr;
    const bool probed = libav.av_probe_input_buffer2(io, &format, "movie.mpg", nullptr, 0, 0) >= 0;
    libav.av_freep(&io->buffer);
    libav.avio_context_free(&io);
    // Probing may pick a format outside the list; only a name matching an entry of kMovieFormats
    // passes.
    return probed && format != nullptr && libav.av_match_list(format->name, kMovieFormats, ',') > 0;
}

int dxlib_open_movie_to_graph(std::string_view path) {
    sweep_movies();
    const std::string os_path = to_os_path(path);
    // The short-circuit order means an empty path returns before libav is loaded.
    if (path.empty() || os_path.empty() || !load_libav()) return -1;
    libav.av_log_set_level(AV_LOG_QUIET);
    Movie m;
    // Only MPEG files from the disk: a file that names other files or addresses (a
    // playlist, a concatenation list) is no movie here.
    AVDictionary* options = nullptr;
    // avformat_open_input takes the options it uses out of the dictionary, and what remains is
    // freed just after.
    libav.av_dict_set(&options, "format_whitelist", kMovieFormats, 0);
    libav.av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int opened = libav.avformat_open_input(&m.format, os_path.c_str(), nullptr, &options);
    libav.av_dict_free(&options);
    // On failure avformat_open_input frees the context itself, so nothing is left to close.
    if (opened < 0) return -1;
    bool ok = libav.avformat_find_stream_info(m.format, nullptr) >= 0;
    if (ok) {
        m.video_stream =
            libav.av_find_best_stream(m.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        ok = m.video_stream >= 0;
    }
    if (ok) {
        AVStream* vs = m.format->streams[m.video_stream];
        m.video = open_decoder(vs);
        m.width = vs->codecpar->width;
        m.height = vs->codecpar->height;
        // The stream's declared size must fit both the image side limit and the pixel limit,
        // because the soft image and the graph are made at this size.
        ok = m.video != nullptr && m.width >= 1 && m.height >= 1 && m.width <= kMaxImageSide &&
             m.height <= kMaxImageSide &&
             static_cast<int64_t>(m.width) * m.height <= kMaxMoviePixels;
        if (ok && vs->start_time != AV_NOPTS_VALUE) m.start_pts = vs->start_time;
        // av_rescale rounds: 30000/1001 fps gives 33 ms, and 25/1 gives 40.
        if (ok && vs->avg_frame_rate.num > 0 && vs->avg_frame_rate.den > 0)
            m.frame_ms = std::max<int64_t>(
                1, libav.av_rescale(1000, vs->avg_frame_rate.den, vs->avg_frame_rate.num));
    }
    if (ok) {
        m.audio_stream =
            libav.av_find_best_stream(m.format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        // Sound is optional; an audio stream whose decoder fails to open is ignored, and its
        // packets are skipped in demux_one.
        if (m.audio_stream >= 0) {
            m.audio = open_decoder(m.format->streams[m.audio_stream]);
            if (m.audio == nullptr) m.audio_stream = -1;
        }
        m.frame = libav.av_frame_alloc();
        m.pending = libav.av_frame_alloc();
        m.shown = libav.av_frame_alloc();
        m.packet = libav.av_packet_alloc();
        // The scaled frame gets its format and size first so that av_frame_get_buffer allocates
        // padded BGRA planes for it.
        m.scaled = libav.av_frame_alloc();
        if (m.scaled != nullptr) {
            m.scaled->format = AV_PIX_FMT_BGRA;
            m.scaled->width = m.width;
            m.scaled->height = m.height;
        }
        m.soft_image = dxlib_make_soft_image(m.width, m.height);
        ok = m.frame && m.pending && m.shown && m.packet && m.scaled &&
             libav.av_frame_get_buffer(m.scaled, 0) >= 0 && m.soft_image >= 0;
    }
    int graph = -1;
    if (ok) {
        // A file with no decodable picture plays nothing.
        decode_next_picture(m);
        // has_pending means the first picture waits in pending, and update_movie below shows it.
        ok = m.has_pending;
    }
    if (ok) graph = dxlib_make_graph(m.width, m.height);
    // Any failure above leaves graph at -1, and close_movie frees whatever was allocated.
    if (graph < 0) {
        close_movie(m);
        return -1;
    }
    if (m.audio_stream >= 0) {
        // A failing sound buffer leaves the movie silent, with its pictures still playing.
        m.sound_buffer = create_stream_buffer(2, kMixRate, kSoundBufferBytes);
        // Attenuation 0 is full volume, the value dxlib_set_movie_volume_to_graph gives for 10000.
        if (m.sound_buffer >= 0) set_stream_buffer_volume(m.sound_buffer, 0);
    }
    // The Movie is copied into the map with its raw pointers. The local copy is dropped without
    // closing, so the stored one owns them.
    Movie& stored = movie_state.movies.emplace(graph, m).first->second;
    // A movie not yet playing has time 0, and the first picture is taken at once because none is
    // shown yet.
    update_movie(graph, stored);  // the first picture
    return graph;
}

int dxlib_set_movie_volume_to_graph(int volume, int graph) {
    Movie* m = find_movie(graph);
    if (m == nullptr) return -1;
    if (m->sound_buffer < 0) return 0;
    // Attenuation is 2000 times log10 of the fraction: 5000 gives -602 and 100 gives -4000. It
    // never goes below kSilentVolume.
    const int v = std::clamp(volume, 0, 10000);
    const int attenuation =
        v == 0 ? kSilentVolume
               : std::max(kSilentVolume,
                          static_cast<int>(std::lround(2000.0 * std::log10(v / 10000.0))));
    set_stream_buffer_volume(m->sound_buffer, attenuation);
    return 0;
}

int dxlib_play_movie_to_graph(int graph) {
    Movie* m = find_movie(graph);
    if (m == nullptr) return -1;
    // An ended movie is not restarted, and a second play changes nothing.
    if (m->playing || m->ended) return 0;
    m->playing = true;
    // The base is set so that movie time resumes where it paused: paused at 2000 with the clock at
    // 10000 gives base 8000.
    m->base_ms = dxlib_get_now_count() - m->paused_at_ms;
    if (m->sound_buffer >= 0) {
        // The ring is filled before the stream starts so that its first bytes are sound.
        feed_sound(*m);
        play_stream_buffer(m->sound_buffer, true);
    }
    return 0;
}

int dxlib_get_movie_state_graph(int graph) {
    Movie* m = find_movie(graph);
    if (m == nullptr) return -1;
    // Asking the state is what advances the pictures, so a caller that asks every frame sees every
    // frame.
    update_movie(graph, *m);
    return m->playing ? 1 : 0;
}

int dxlib_pause_movie_to_graph(int graph) {
    Movie* m = find_movie(graph);
    if (m == nullptr) return -1;
    if (!m->playing) return 0;
    // The movie is brought up to the clock first, so the pause keeps the picture due now and the
    // time it stopped at.
    update_movie(graph, *m);
    m->paused_at_ms = movie_time(*m);
    m->playing = false;
    if (m->sound_buffer >= 0) stop_stream_buffer(m->sound_buffer);
    return 0;
}

void close_all_movies() {
    // The graphs stay as they were; only the libav and sound resources are freed.
    for (auto& [graph, m] : movie_state.movies)
        close_movie(m);
    movie_state.movies.clear();
}

}  // namespace vesk
