/*
 * Streams WADY music from an archive file into one platform streaming buffer, with all state held
 * in the single wady_stream record. init_direct_sound must run first: it builds the delta table,
 * sizes the raw and decoded buffers and sets sound_ready. open_wady_stream checks the header and
 * sets up positions and predictors. A short piece is decoded whole; a longer one gets four
 * one-second chunks from stream_frames. After that, refill_wady_stream runs once a frame: it
 * either advances a fade or decodes a fresh second into each chunk the play cursor has moved off.
 */
#include "scene/wady_stream.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "platform/sound.h"
#include "scene/sound.h"
#include "script/held_int.h"
#include "script/records.h"
#include "script/variables.h"

namespace vesk {

WadyStream wady_stream;

namespace {

// Fills the 128 entries that a 7-bit sample byte indexes: 0-63 are the positive steps, 64 is zero
// and 65-127 are steps 1-63 negated, so index 66 gives -4.
void build_delta_table() {
    WadyStream& w = wady_stream;
    for (int i = 0; i < 64; ++i)
        w.delta_table[i] = WADY_DELTA_STEPS[i];
    w.delta_table[64] = 0;
    for (int i = 1; i < 64; ++i)
        w.delta_table[64 + i] = static_cast<int16_t>(-WADY_DELTA_STEPS[i]);
}

// Reads `bytes` bytes at `position` into the raw buffer; what the file does not hold is zero.
void read_raw(int64_t position, int bytes) {
    // Partial reads are added up until `bytes` arrive, the file ends or a read throws. The
    // shortfall is zeroed, so the decoder always gets exactly `bytes` bytes. `bytes` must fit the
    // raw buffer.
    WadyStream& w = wady_stream;
    uint8_t* into = w.raw.data();
    size_t got = 0;
    try {
        w.file.seek(position);
        while (got < static_cast<size_t>(bytes)) {
            const size_t n = w.file.read_some(into + got, static_cast<size_t>(bytes) - got);
            if (n == 0) break;
            got += n;
        }
    } catch (const std::exception&) {
    }
    std::memset(into + got, 0, static_cast<size_t>(bytes) - got);
}

// Decodes the next `frames` frames of the data into `dest`; at the data end the stream goes
// on from the loop position with the loop predictors (as often as a short loop needs).
void stream_frames(int16_t* dest, int frames) {
    // Counts are in frames (one byte per channel). At data_end it jumps to loop_position with the
    // loop predictors and sets past_end, which lets decode_wady_samples mute output when
    // S_MUSIC_ONCE is set.
    WadyStream& w = wady_stream;
    const int c = w.channels;
    int done = 0;
    bool just_wrapped = false;
    while (done < frames) {
        // Only whole frames count: with two channels and 11 bytes left, 5 frames are available.
        const int64_t available = std::max<int64_t>(0, (w.data_end - w.read_position) / c);
        const int n = static_cast<int>(std::min<int64_t>(frames - done, available));
        if (n > 0) {
            read_raw(w.read_position, n * c);
            decode_wady_samples(w.raw.data(), dest + static_cast<size_t>(done) * c, n, w.multiplier,
                                c);
            w.read_position += static_cast<int64_t>(n) * c;
            done += n;
            just_wrapped = false;
        }
        if (done >= frames) break;
        // A wrap that yields no frames at all means the loop section is empty; without this check
        // the loop would never end.
        if (just_wrapped) {
            // An empty loop section: the rest stays silent.
            std::fill(dest + static_cast<size_t>(done) * c, dest + static_cast<size_t>(frames) * c,
                      int16_t{0});
            break;
        }
        w.predictors[0] = w.loop_predictors[0];
        w.predictors[1] = w.loop_predictors[1];
        w.past_end = true;
        w.read_position = w.loop_position;
        just_wrapped = true;
    }
}

// The lock can return two regions when the range runs past the ring's end. If the lock fails,
// nothing is written.
void copy_into_buffer(int offset, int bytes, const int16_t* from) {
    WadyStream& w = wady_stream;
    uint8_t* first = nullptr;
    uint8_t* second = nullptr;
    int first_bytes = 0;
    int second_bytes = 0;
    if (lock_stream_buffer(w.buffer, offset, bytes, &first, &first_bytes, &second, &second_bytes) !=
        0)
        return;
    // The decoded samples go out little-endian as the buffer holds them.
    auto put = [&](uint8_t* to, int n, int from_byte) {
        // Bytes count across both regions, so the second region goes on from sample first_bytes /
        // 2. An odd last byte of a region is left unwritten.
        for (int i = 0; i + 1 < n; i += 2) {
            const uint16_t v = static_cast<uint16_t>(from[(from_byte + i) / 2]);
            to[i] = static_cast<uint8_t>(v);
            to[i + 1] = static_cast<uint8_t>(v >> 8);
        }
    };
    put(first, first_bytes, 0);
    if (second != nullptr) put(second, second_bytes, first_bytes);
    unlock_stream_buffer(w.buffer);
}

}  // namespace

// A byte with the top bit set sets the predictor outright to b * 512 cut to 16 bits: 0x81 gives
// 66048 & 0xFFFF = 512, and 0xFF gives -512. Any other byte adds multiplier * delta_table[b] to
// the predictor, wrapping in 16 bits.
void decode_wady_samples(const uint8_t* raw, int16_t* dest, int frames, int multiplier,
                         int channels) {
    WadyStream& w = wady_stream;
    // Muted output still updates the predictors, because only the stored value is replaced by 0.
    const bool silent = w.past_end && system_word(S_MUSIC_ONCE) != 0;
    for (int f = 0; f < frames; ++f) {
        for (int ch = 0; ch < channels; ++ch) {
            const uint8_t b = raw[static_cast<size_t>(f) * channels + ch];
            // Channel 0 and 1 each keep their own predictor; channels is limited to 1 or 2 on
            // open.
            int16_t& p = w.predictors[ch & 1];
            if (b & 0x80)
                p = static_cast<int16_t>(static_cast<uint16_t>((b * 512) & 0xFFFF));
            else
                p = static_cast<int16_t>(static_cast<uint16_t>(p + multiplier * w.delta_table[b]));
            dest[static_cast<size_t>(f) * channels + ch] = silent ? int16_t{0} : p;
        }
    }
}

void init_direct_sound() {
    // If the output cannot be opened, nothing is set up and sound_ready is left unset here.
    if (open_sound_output() != 0) return;
    sound_channels.sound_ready = true;
    build_delta_table();
    WadyStream& w = wady_stream;
    w.raw.assign(WADY_RAW_BUFFER_BYTES, 0);
    w.decoded.assign(WADY_DECODED_BUFFER_BYTES / 2, 0);
    w.active = false;
}

// Each failure path returns 1 before the current stream is touched. The only exception is
// fade_counter, which is cleared first.
int open_wady_stream(std::string_view archive_path, uint32_t offset) {
    WadyStream& w = wady_stream;
    if (!sound_channels.sound_ready) return 1;
    w.fade_counter = 0;
    File file = File::try_open(archive_path, FileMode::read);
    if (!file.is_open()) return 1;
    uint8_t h[WADY_HEADER_SIZE] = {};
    int64_t file_bytes = 0;
    try {
        file_bytes = file.size();
        file.seek(offset);
        size_t got = 0;
        while (got < sizeof h) {
            const size_t n = file.read_some(h + got, sizeof h - got);
            if (n == 0) break;
            got += n;
        }
        if (got < sizeof h) return 1;
    } catch (const std::exception&) {
        return 1;
    }
    const int channels = load_u16(h + 6);
    const uint32_t rate = load_u32(h + 8);
    // The rate cap keeps four chunks within the decoded buffer: 44100 × 2 channels × 2 bytes × 4 =
    // 705600 bytes.
    if (std::memcmp(h, "WADY", 4) != 0 || channels < 1 || channels > 2 || rate < 1 ||
        rate > WADY_MAX_RATE)
        return 1;

    // A stream being replaced goes first (its file and buffer).
    if (w.buffer >= 0) {
        stop_stream_buffer(w.buffer);
        release_stream_buffer(w.buffer);
        w.buffer = -1;
    }
    w.file = std::move(file);
    w.active = true;
    w.multiplier = h[5];
    w.channels = channels;
    w.rate = static_cast<int>(rate);
    const int64_t data_start = static_cast<int64_t>(offset) + WADY_HEADER_SIZE;
    // Data the file does not hold is not there.
    w.data_length = static_cast<uint32_t>(
        std::clamp<int64_t>(file_bytes - data_start, 0, static_cast<int64_t>(load_u32(h + 12))));
    // Bytes of one second of 16-bit samples: 22050 Hz stereo gives 88200.
    w.chunk = w.rate * 2 * w.channels;
    w.data_end = data_start + w.data_length;
    const uint32_t loop_start = load_u32(h + 24);
    // A loop start outside the data falls back to the data start.
    w.loop_position = data_start + (loop_start < w.data_length ? loop_start : 0);
    w.loop_predictors[0] = static_cast<int16_t>(load_u16(h + 28));
    w.loop_predictors[1] = static_cast<int16_t>(load_u16(h + 30));
    w.predictors[0] = 0;
    w.predictors[1] = 0;
    w.read_position = data_start;
    w.past_end = false;

    const int buffer_bytes = 4 * w.chunk;
    // A piece shorter than 4 × rate bytes (four seconds mono, two stereo) is decoded once into the
    // buffer with silence after it. refill_wady_stream skips such a piece.
    w.plays_once = w.data_length < 4 * rate;
    if (w.plays_once) {
        const int frames = static_cast<int>(w.data_length / w.channels);
        read_raw(data_start, frames * w.channels);
        decode_wady_samples(w.raw.data(), w.decoded.data(), frames, w.multiplier, w.channels);
        // The rest of the buffer is silence.
        std::fill(w.decoded.begin() + frames * w.channels, w.decoded.begin() + buffer_bytes / 2,
                  int16_t{0});
        w.read_position = data_start + static_cast<int64_t>(frames) * w.channels;
    } else {
        // Fills all four chunks: 4 × rate frames, at most 352800 raw bytes.
        stream_frames(w.decoded.data(), 4 * w.rate);
    }

    // The buffer takes the header's own PCM format record.
    const int format_tag = load_u16(h + 32);
    const int format_channels = load_u16(h + 34);
    const int format_rate = static_cast<int>(std::min<uint32_t>(load_u32(h + 36), 0x7FFFFFFF));
    const int format_bits = load_u16(h + 46);
    // For any other format no buffer is made, yet the stream still counts as open and playing.
    // refill then returns at once because buffer is negative.
    if (format_tag == 1 && format_bits == 16)
        w.buffer = create_stream_buffer(format_channels, format_rate, buffer_bytes);
    if (w.buffer >= 0) {
        copy_into_buffer(0, buffer_bytes, w.decoded.data());
        set_stream_buffer_position(w.buffer, 0);
        set_wady_volume();
        play_stream_buffer(w.buffer, !w.plays_once);
    }
    w.ring_index = 0;
    w.past_end = false;
    w.frames_since_open = 0;
    w.wady_playing = WADY_PLAYING;
    return 0;
}

void stop_wady_stream() {
    WadyStream& w = wady_stream;
    if (!w.active) return;
    w.active = false;
    if (w.buffer >= 0) {
        stop_stream_buffer(w.buffer);
        release_stream_buffer(w.buffer);
        w.buffer = -1;
    }
    w.file.close();
    w.wady_playing = WADY_STOPPED;
}

// Attenuation is in hundredths of a decibel. A fade adds fade_counter/1000 of the base: a = 2000
// at counter 500 gives 3000. Silencing, or a zero master or music volume, gives 9999 in total.
void set_wady_volume() {
    WadyStream& w = wady_stream;
    const int master = setting(SETTING_MASTER_VOLUME);
    const int music = setting(SETTING_BGM_VOLUME);
    // Scripts may set the volume words to anything: the product is taken in 64 bits and the
    // attenuation held to what the buffer takes.
    int a = static_cast<int>(std::clamp<int64_t>(5420 - int64_t{master} * music / 12, 0, 9999));
    // A fade's first step is the script's own number: past the end reads as the end.
    const int64_t faded = std::clamp(w.fade_counter, 0, WADY_FADE_END);
    int f = w.fade_counter != 0 ? static_cast<int>(a * faded / WADY_FADE_END) : 0;
    if (sound_silenced()) f = 9999 - a;
    if (master == 0 || music == 0) {
        a = 9999;
        f = 0;
    }
    w.attenuation = a + f;
    if (w.buffer >= 0) set_stream_buffer_volume(w.buffer, -w.attenuation);
}

// From here on, refill adds `step` to the counter every frame until it passes WADY_FADE_END, and
// then stops the stream.
void start_wady_fade(int step) {
    wady_stream.fade_counter = step;
    wady_stream.fade_step = step;
}

void pause_wady_stream() {
    WadyStream& w = wady_stream;
    // Only a playing stream pauses, and only a paused one resumes, so repeated calls change
    // nothing.
    if (w.wady_playing != WADY_PLAYING) return;
    if (w.buffer >= 0) stop_stream_buffer(w.buffer);
    w.wady_playing = WADY_PAUSED;
}

void resume_wady_stream() {
    WadyStream& w = wady_stream;
    if (w.wady_playing != WADY_PAUSED) return;
    if (w.buffer >= 0) play_stream_buffer(w.buffer, true);
    w.wady_playing = WADY_PLAYING;
}

void refill_wady_stream() {
    WadyStream& w = wady_stream;
    if (!sound_channels.sound_ready || w.buffer < 0 || !w.active) return;
    // While fading, no chunks are refilled.
    if (w.fade_counter != 0) {
        // The step is a script's number: the sum is taken in 64 bits.
        w.fade_counter = held_to_int32(int64_t{w.fade_counter} + w.fade_step);
        if (w.fade_counter > WADY_FADE_END) {
            stop_wady_stream();
            w.fade_counter = 0;
        }
        return;
    }
    if (w.plays_once) return;
    // The first seven calls after an open refill nothing.
    if (++w.frames_since_open < 8) return;
    const int cursor = get_stream_buffer_position(w.buffer);
    if (cursor < 0 || w.chunk <= 0) return;
    const int playing_chunk = cursor / w.chunk;
    // ring_index is the next chunk to rewrite. Every chunk up to the one now playing gets the next
    // second, four at most. With chunk 88200 and cursor 200000, the playing chunk is 2, so chunks
    // 0 and 1 are rewritten.
    for (int guard = 0; guard < 4 && playing_chunk != w.ring_index; ++guard) {
        stream_frames(w.decoded.data(), w.rate);
        copy_into_buffer(w.ring_index * w.chunk, w.chunk, w.decoded.data());
        w.ring_index = (w.ring_index + 1) % 4;
    }
}

}  // namespace vesk
