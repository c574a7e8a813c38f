/*
 * Mixes decoded Ogg Vorbis sounds and raw 16-bit PCM stream buffers into one stereo 16-bit stream
 * at kMixRate. All state sits in the global mixer, and every public call takes a MixerLock, which
 * opens output on first use. With an SDL device, the lock holds the device lock while the callback
 * pulls mixes on SDL's thread. Headless or without a device, the lock first advances clocked
 * mixing to the current time. In clocked mode advance_sound_mixer renders what the elapsed time
 * calls for and can write it to a WAV capture; reset_sound_mixer starts afresh but keeps the
 * handle counters.
 */
#include "platform/sound.h"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/kit.h"

namespace vesk {

namespace {

// Most plays of one sound that can sound at once; load clamps the requested count to the range 1
// to this.
constexpr int kMaxBuffers = 8;
// Decoded sounds and streaming buffers larger than this are refused (a bad or hostile file
// must not take all memory): about 25 minutes of 44.1 kHz stereo.
constexpr int64_t kMaxPcmBytes = 256LL << 20;
// The same cap applies to the compressed file, checked before it is read.
constexpr int64_t kMaxOggFileBytes = 256LL << 20;
constexpr int kMaxRate = 192000;
// Frames rendered per pass in clocked mixing; out holds this many stereo frames.
constexpr int kMixChunk = 2048;

struct Play {
    bool active = false;
    bool loop = false;
    uint64_t position = 0;  // source frames, 32.32 fixed point
    uint64_t serial = 0;    // order of starting, to restart the oldest
};

struct Sound {
    std::vector<int16_t> samples;  // interleaved
    int channels = 1;
    int rate = kMixRate;
    // Whole frames held in samples, channels samples each.
    int64_t frames = 0;
    int64_t loop_start = 0;  // frames
    int volume = 0;          // hundredths of a decibel
    // Linear factor derived from volume by gain_of; the setters update the two together.
    float gain = 1.0f;
    // One slot per allowed simultaneous play; the count is fixed at load.
    std::vector<Play> plays;
};

struct StreamBuffer {
    int channels = 2;
    int rate = kMixRate;
    // Size in bytes, a whole number of frames of channels × 2 bytes.
    int bytes = 0;
    int64_t frames = 0;
    std::vector<uint8_t> data;
    std::vector<uint8_t> staging;  // what a lock hands out until the unlock
    // Only one lock at a time; a second lock fails until the unlock.
    bool locked = false;
    int lock_offset = 0;
    int lock_bytes = 0;
    bool playing = false;
    bool looping = false;
    uint64_t position = 0;  // frames, 32.32 fixed point
    int volume = 0;
    float gain = 1.0f;
};

struct Mixer {
    bool opened = false;
    bool clocked = true;  // advanced by the clock, not by a device
    // Set when no device could be opened; mixing then stays clocked.
    bool device_failed = false;
    SDL_AudioDeviceID device = 0;
    bool audio_subsystem = false;
    int next_sound = 1;
    int next_buffer = 1;
    // Grows with each play; when all slots are busy, the slot with the smallest serial is
    // restarted.
    uint64_t play_serial = 0;
    std::map<int, Sound> sounds;
    std::map<int, StreamBuffer> buffers;
    // Clocked mixing.
    uint32_t last_ms = 0;
    // Milliseconds the clock has run since opening; mixed_frames counts the frames already
    // rendered for that time.
    uint64_t elapsed_ms = 0;
    uint64_t mixed_frames = 0;
    // Capture: written whole or not at all.
    AtomicFile capture;
    bool capturing = false;
    std::string capture_error;  // why a write failed, kept for end_sound_capture
    uint64_t captured_bytes = 0;
    int64_t capture_start = -1;  // where the header is, -1 when it cannot be written again
    // Float sums for one mix, before they are clamped to 16 bits.
    std::vector<float> accumulator;
    std::vector<int16_t> out;
};
Mixer mixer;
// Mixes the device has pulled, ever.
std::atomic<uint64_t> device_mixes{0};
// The last guard: a program that ends by another way than the exit sequence still stops the
// device before the mixer it reads is freed (statics end in the reverse order).
struct OutputGuard {
    ~OutputGuard() { close_sound_output(); }
} output_guard;

// Converts a volume in hundredths of a dB to a linear factor: -600 gives 10^-0.3, about 0.5, and 0
// gives 1.
float gain_of(int volume) {
    if (volume <= kSilentVolume) return 0.0f;
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

uint32_t clock_ms() {
    // Headless runs use the kit's virtual time, so clocked mixing follows it.
    if (kit_state.headless) return kit_state.virtual_now;
    return static_cast<uint32_t>(dxlib_get_now_count());
}

int16_t sound_sample(const Sound& s, int64_t frame, int channel) {
    // A channel the sound lacks reads channel 0, so a mono sound plays the same on both sides.
    return s
        .samples[static_cast<size_t>(frame * s.channels + (channel < s.channels ? channel : 0))];
}

void mix_sound(Sound& s, float* acc, int frames) {
    // A sound with no frames cannot play, so its plays end here.
    if (s.frames <= 0) {
        for (Play& p : s.plays)
            p.active = false;
        return;
    }
    // Source frames per output frame, in 32.32; a source at half the mix rate gives 0x80000000,
    // half a frame.
    const uint64_t step = (static_cast<uint64_t>(s.rate) << 32) / kMixRate;
    const uint64_t end = static_cast<uint64_t>(s.frames) << 32;
    for (Play& p : s.plays) {
        if (!p.active) continue;
        for (int i = 0; i < frames; ++i) {
            const int64_t at = static_cast<int64_t>(p.position >> 32);
            const float frac = static_cast<float>(p.position & 0xFFFFFFFFu) / 4294967296.0f;
            int64_t next = at + 1;
            // Interpolating past the last frame takes the loop start when looping, and otherwise
            // repeats the last frame.
            if (next >= s.frames) next = p.loop ? s.loop_start : at;
            for (int c = 0; c < 2; ++c) {
                const float a = sound_sample(s, at, c);
                const float b = sound_sample(s, next, c);
                // Linear interpolation between frames at and next by the fractional part, scaled
                // by gain and added onto what earlier sounds put there.
                acc[i * 2 + c] += (a + (b - a) * frac) * s.gain;
            }
            p.position += step;
            if (p.position >= end) {
                if (!p.loop) {
                    p.active = false;
                    break;
                }
                const uint64_t loop = static_cast<uint64_t>(s.loop_start) << 32;
                // Wraps into the loop region while keeping the overshoot: 100 frames looping from
                // 40 turn a position of 100.5 into 40.5. end - loop is not zero, because
                // set_loop_position keeps loop_start below frames.
                p.position = loop + (p.position - end) % (end - loop);
            }
        }
    }
}

int16_t buffer_sample(const StreamBuffer& b, int64_t frame, int channel) {
    const size_t at =
        static_cast<size_t>((frame * b.channels + (channel < b.channels ? channel : 0)) * 2);
    // Samples are read as little-endian 16-bit values from the raw bytes, so callers must store
    // them that way before unlocking.
    return static_cast<int16_t>(b.data[at] | (b.data[at + 1] << 8));
}

void mix_buffer(StreamBuffer& b, float* acc, int frames) {
    // Mixing reads data, not staging, so a locked buffer keeps playing its old contents.
    if (!b.playing || b.frames <= 0) return;
    const uint64_t step = (static_cast<uint64_t>(b.rate) << 32) / kMixRate;
    const uint64_t end = static_cast<uint64_t>(b.frames) << 32;
    for (int i = 0; i < frames; ++i) {
        const int64_t at = static_cast<int64_t>(b.position >> 32);
        const float frac = static_cast<float>(b.position & 0xFFFFFFFFu) / 4294967296.0f;
        int64_t next = at + 1;
        if (next >= b.frames) next = b.looping ? 0 : at;
        for (int c = 0; c < 2; ++c) {
            const float x = buffer_sample(b, at, c);
            const float y = buffer_sample(b, next, c);
            acc[i * 2 + c] += (x + (y - x) * frac) * b.gain;
        }
        b.position += step;
        if (b.position >= end) {
            if (!b.looping) {
                b.playing = false;
                // A buffer that is not looping stops when it runs out and rewinds to 0.
                b.position = 0;
                break;
            }
            // A looping buffer wraps to its start and keeps the fraction.
            b.position %= end;
        }
    }
}

void mix(int16_t* out, int frames) {
    // assign zeroes the sums on every call.
    mixer.accumulator.assign(static_cast<size_t>(frames) * 2, 0.0f);
    float* acc = mixer.accumulator.data();
    for (auto& [handle, s] : mixer.sounds)
        mix_sound(s, acc, frames);
    for (auto& [handle, b] : mixer.buffers)
        mix_buffer(b, acc, frames);
    for (int i = 0; i < frames * 2; ++i) {
        // Rounding and clamping make loud mixes saturate at the 16-bit limits instead of wrapping
        // around.
        const float v = std::round(acc[i]);
        out[i] = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
    }
}

bool anything_playing() {
    for (const auto& [handle, s] : mixer.sounds)
        for (const Play& p : s.plays)
            if (p.active) return true;
    for (const auto& [handle, b] : mixer.buffers)
        if (b.playing) return true;
    return false;
}

void write_capture(const int16_t* samples, int frames) {
    if (!mixer.capturing) return;
    // Four bytes per stereo frame.
    const uint64_t bytes = static_cast<uint64_t>(frames) * 4;
    try {
        std::vector<uint8_t> le(bytes);
        for (int i = 0; i < frames * 2; ++i) {
            const uint16_t v = static_cast<uint16_t>(samples[i]);
            le[static_cast<size_t>(i) * 2] = static_cast<uint8_t>(v);
            le[static_cast<size_t>(i) * 2 + 1] = static_cast<uint8_t>(v >> 8);
        }
        // The bytes are built little-endian whatever the host order, matching the WAV header.
        mixer.capture.file().write_all(le.data(), le.size());
        mixer.captured_bytes += bytes;
    } catch (const ReadError&) {
        // A failed write ends the capture; the message is kept for end_sound_capture to report.
        mixer.capturing = false;
        mixer.capture_error = last_file_error();
    } catch (const std::exception& e) {
        mixer.capturing = false;
        mixer.capture_error = e.what();
    }
}

void audio_callback(void*, Uint8* stream, int len) {
    // Runs on SDL's audio thread with the device lock held; len is in bytes, 4 per stereo 16-bit
    // frame.
    mix(reinterpret_cast<int16_t*>(stream), len / 4);
    device_mixes.fetch_add(1, std::memory_order_relaxed);
}

void ensure_open() {
    if (mixer.opened) return;
    // The mixer is marked opened before anything can fail, so a failed open is not retried until
    // reset_sound_mixer.
    mixer.opened = true;
    mixer.clocked = true;
    mixer.last_ms = clock_ms();
    mixer.elapsed_ms = 0;
    mixer.mixed_frames = 0;
    if (kit_state.headless) return;
    // The flag survives reset_sound_mixer, so the audio subsystem is initialized only once.
    if (!mixer.audio_subsystem) mixer.audio_subsystem = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (mixer.audio_subsystem) {
        SDL_AudioSpec want{};
        SDL_AudioSpec have{};
        want.freq = kMixRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = 1024;
        want.callback = audio_callback;
        // With no allowed changes, SDL converts to the wanted format itself, so the callback
        // always receives S16 stereo at kMixRate.
        mixer.device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    // A failed subsystem and a failed open both land here, and mixing stays clocked.
    if (mixer.device == 0) {
        mixer.device_failed = true;
        return;
    }
    // clocked is cleared before unpausing, because unpausing is what starts the callback.
    mixer.clocked = false;
    SDL_PauseAudioDevice(mixer.device, 0);
}

// Holds the device's lock while the mixer state changes; first catches a clocked mix up.
class MixerLock {
  public:
    MixerLock() {
        ensure_open();
        // Without a device, mixing catches up to now first, so a change takes effect at the
        // current time rather than on time already passed.
        if (mixer.device != 0)
            SDL_LockAudioDevice(mixer.device);
        else
            advance_sound_mixer();
    }
    ~MixerLock() {
        if (mixer.device != 0) SDL_UnlockAudioDevice(mixer.device);
    }
    MixerLock(const MixerLock&) = delete;
    MixerLock& operator=(const MixerLock&) = delete;
};

Sound* find_sound(int handle) {
    auto it = mixer.sounds.find(handle);
    return it == mixer.sounds.end() ? nullptr : &it->second;
}

StreamBuffer* find_buffer(int handle) {
    auto it = mixer.buffers.find(handle);
    return it == mixer.buffers.end() ? nullptr : &it->second;
}

// --- Ogg decoding from memory ---

struct MemoryFile {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// Works like fread: returns the number of whole items of size bytes copied, 0 at the end, and
// advances the position.
size_t memory_read(void* ptr, size_t size, size_t count, void* source) {
    auto* f = static_cast<MemoryFile*>(source);
    if (size == 0) return 0;
    const size_t left = f->size - f->at;
    const size_t n = std::min(count, left / size);
    if (n == 0) return 0;
    std::memcpy(ptr, f->data + f->at, n * size);
    f->at += n * size;
    return n;
}

// The formats the mixer takes.
bool playable_format(const vorbis_info* info) {
    return info != nullptr && (info->channels == 1 || info->channels == 2) && info->rate > 0 &&
           info->rate <= kMaxRate;
}

bool decode_ogg(const std::vector<uint8_t>& bytes, Sound& out) {
    MemoryFile file{bytes.data(), bytes.size(), 0};
    // The sound is decoded once from start to end, so it is opened as a stream (no seek
    // callback). Opened as seekable, vorbisfile first walks every link of the file, and where a
    // later link is damaged it loses what it read of the links before (libvorbisfile 1.3.7).
    ov_callbacks callbacks{memory_read, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) return false;
    const vorbis_info* info = ov_info(&vf, -1);
    bool ok = playable_format(info);
    if (ok) {
        out.channels = info->channels;
        out.rate = static_cast<int>(info->rate);
        int link = -1;
        char chunk[8192];
        std::vector<int16_t>& samples = out.samples;
        for (;;) {
            int current = 0;
            const long got = ov_read(&vf, chunk, sizeof chunk, 0, 2, 1, &current);
            // A hole in the data is skipped and decoding goes on.
            if (got == OV_HOLE) continue;
            if (got <= 0) {
                // got == 0 is the end of the stream. A read error after some sound keeps what was
                // decoded; an error before any sound fails the load.
                if (got < 0 && samples.empty()) ok = false;
                break;
            }
            if (link < 0) link = current;
            if (current != link) {
                // A chained stream whose format changes ends where the change is.
                const vorbis_info* next = ov_info(&vf, current);
                if (next == nullptr || next->channels != out.channels || next->rate != out.rate)
                    break;
                link = current;
            }
            // The whole load fails rather than pass kMaxPcmBytes of decoded samples.
            if (static_cast<int64_t>(samples.size()) * 2 + got > kMaxPcmBytes) {
                ok = false;
                break;
            }
            const size_t old = samples.size();
            samples.resize(old + static_cast<size_t>(got) / 2);
            // The bytes are joined little-endian, as ov_read was asked for them (bigendian 0, word
            // 2, signed 1).
            for (long i = 0; i + 1 < got; i += 2)
                samples[old + static_cast<size_t>(i) / 2] = static_cast<int16_t>(
                    static_cast<uint8_t>(chunk[i]) | (static_cast<uint8_t>(chunk[i + 1]) << 8));
        }
        out.frames = static_cast<int64_t>(samples.size()) / out.channels;
        // Drops a trailing partial frame: 5 stereo samples become 2 frames and 4 samples.
        samples.resize(static_cast<size_t>(out.frames * out.channels));
    }
    // Runs on every path once the open succeeded.
    ov_clear(&vf);
    return ok;
}

}  // namespace

int sound_volume_to_attenuation(int volume) {
    // Maps a 0–255 scale to hundredths of a dB: 128 gives round(2000 × log10(128/255)) = -599.
    // Results below kSilentVolume are raised to it.
    if (volume <= 0) return kSilentVolume;
    if (volume >= 255) return 0;
    const double mb = std::round(2000.0 * std::log10(volume / 255.0));
    return std::max(kSilentVolume, static_cast<int>(mb));
}

bool ogg_sound_headers_valid(const uint8_t* bytes, size_t size) {
    if (static_cast<uint64_t>(size) > static_cast<uint64_t>(kMaxOggFileBytes)) return false;
    MemoryFile file{bytes, size, 0};
    ov_callbacks callbacks{memory_read, nullptr, nullptr, nullptr};
    OggVorbis_File vf;
    // ov_test reads the three Vorbis headers and stops before the first sound packet.
    if (ov_test_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) return false;
    const bool ok = playable_format(ov_info(&vf, -1));
    ov_clear(&vf);
    return ok;
}

// --- sound handles ---

int dxlib_load_sound(std::string_view path, int buffers) {
    if (path.empty()) return -1;
    const int64_t size = file_size(path);
    // The size is checked before reading, so an oversized file is refused without being loaded.
    if (size < 0 || size > kMaxOggFileBytes) return -1;
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) return -1;
    Sound s;
    // Decoding happens before the lock is taken, so it does not hold up the audio thread.
    if (!decode_ogg(bytes, s)) return -1;
    // buffers sets how many plays of this sound can overlap.
    s.plays.resize(static_cast<size_t>(std::clamp(buffers, 1, kMaxBuffers)));
    MixerLock lock;
    const int handle = mixer.next_sound++;
    mixer.sounds.emplace(handle, std::move(s));
    return handle;
}

int dxlib_delete_sound(int handle) {
    MixerLock lock;
    return mixer.sounds.erase(handle) != 0 ? 0 : -1;
}

int dxlib_play_sound(int handle, int play_type) {
    MixerLock lock;
    Sound* s = find_sound(handle);
    if (s == nullptr) return -1;
    Play* slot = nullptr;
    for (Play& p : s->plays)
        if (!p.active) {
            slot = &p;
            break;
        }
    // Every slot is busy, so the oldest play, the one with the lowest serial, is restarted.
    if (slot == nullptr) {
        slot = &s->plays[0];
        for (Play& p : s->plays)
            if (p.serial < slot->serial) slot = &p;
    }
    slot->active = true;
    slot->loop = play_type == SOUND_PLAY_LOOP;
    // A new play starts at frame 0; loop_start applies only when a play wraps.
    slot->position = 0;
    slot->serial = ++mixer.play_serial;
    return 0;
}

int dxlib_stop_sound(int handle) {
    MixerLock lock;
    Sound* s = find_sound(handle);
    if (s == nullptr) return -1;
    for (Play& p : s->plays)
        p.active = false;
    return 0;
}

int dxlib_check_sound_playing(int handle) {
    MixerLock lock;
    const Sound* s = find_sound(handle);
    if (s == nullptr) return -1;
    for (const Play& p : s->plays)
        if (p.active) return 1;
    return 0;
}

int dxlib_set_sound_volume(int volume, int handle) {
    MixerLock lock;
    Sound* s = find_sound(handle);
    if (s == nullptr) return -1;
    s->volume = sound_volume_to_attenuation(volume);
    s->gain = gain_of(s->volume);
    return 0;
}

int dxlib_get_sound_volume(int handle) {
    MixerLock lock;
    const Sound* s = find_sound(handle);
    // A missing handle gives 1, which no stored volume can equal, since volumes are 0 or below.
    return s == nullptr ? 1 : s->volume;
}

int dxlib_set_loop_position(int ms, int handle) {
    MixerLock lock;
    Sound* s = find_sound(handle);
    if (s == nullptr) return -1;
    // Converts milliseconds to source frames: 1500 ms at 44100 Hz is 66150. A point at or past the
    // end resets the loop to the start.
    const int64_t frame = static_cast<int64_t>(std::max(ms, 0)) * s->rate / 1000;
    s->loop_start = frame < s->frames ? frame : 0;
    return 0;
}

// --- output and streaming buffers ---

int open_sound_output() {
    MixerLock lock;
    // Taking the lock opens the output. -1 only reports that no device opened; mixing still runs
    // clocked.
    return mixer.device_failed ? -1 : 0;
}

int create_stream_buffer(int channels, int rate, int bytes) {
    if (channels < 1 || channels > 2 || rate < 1 || rate > kMaxRate) return -1;
    const int frame_bytes = channels * 2;
    // The size must be at least one frame and a whole number of frames: stereo frames are 4 bytes,
    // so 10 bytes is refused.
    if (bytes < frame_bytes || bytes > kMaxPcmBytes || bytes % frame_bytes != 0) return -1;
    StreamBuffer b;
    b.channels = channels;
    b.rate = rate;
    b.bytes = bytes;
    b.frames = bytes / frame_bytes;
    b.data.assign(static_cast<size_t>(bytes), 0);
    b.staging.assign(static_cast<size_t>(bytes), 0);
    MixerLock lock;
    const int handle = mixer.next_buffer++;
    mixer.buffers.emplace(handle, std::move(b));
    return handle;
}

int release_stream_buffer(int buffer) {
    MixerLock lock;
    return mixer.buffers.erase(buffer) != 0 ? 0 : -1;
}

int lock_stream_buffer(int buffer, int offset, int bytes, uint8_t** first, int* first_bytes,
                       uint8_t** second, int* second_bytes) {
    MixerLock lock;
    StreamBuffer* b = find_buffer(buffer);
    if (b == nullptr || b->locked || offset < 0 || offset >= b->bytes || bytes <= 0 ||
        bytes > b->bytes)
        return -1;
    // The region wraps: in a 1000-byte buffer, offset 800 with 500 bytes gives 200 bytes at 800
    // and 300 at 0.
    const int head = std::min(bytes, b->bytes - offset);
    // All of data is copied into staging, so the handed-out pointers show the current contents.
    std::memcpy(b->staging.data(), b->data.data(), b->data.size());
    b->locked = true;
    b->lock_offset = offset;
    b->lock_bytes = bytes;
    if (first != nullptr) *first = b->staging.data() + offset;
    if (first_bytes != nullptr) *first_bytes = head;
    // second is null when the region does not wrap.
    if (second != nullptr) *second = bytes > head ? b->staging.data() : nullptr;
    if (second_bytes != nullptr) *second_bytes = bytes - head;
    return 0;
}

int unlock_stream_buffer(int buffer) {
    MixerLock lock;
    StreamBuffer* b = find_buffer(buffer);
    if (b == nullptr || !b->locked) return -1;
    const int head = std::min(b->lock_bytes, b->bytes - b->lock_offset);
    // Only the locked region is written back, the head bytes at the offset and the rest at the
    // start; other changes to staging are dropped.
    std::memcpy(b->data.data() + b->lock_offset, b->staging.data() + b->lock_offset,
                static_cast<size_t>(head));
    std::memcpy(b->data.data(), b->staging.data(), static_cast<size_t>(b->lock_bytes - head));
    b->locked = false;
    return 0;
}

int play_stream_buffer(int buffer, bool looping) {
    MixerLock lock;
    StreamBuffer* b = find_buffer(buffer);
    if (b == nullptr) return -1;
    // Playback resumes from the current position; stopping keeps that position, so play continues
    // where it stopped.
    b->playing = true;
    b->looping = looping;
    return 0;
}

int stop_stream_buffer(int buffer) {
    MixerLock lock;
    StreamBuffer* b = find_buffer(buffer);
    if (b == nullptr) return -1;
    b->playing = false;
    return 0;
}

int get_stream_buffer_position(int buffer) {
    MixerLock lock;
    const StreamBuffer* b = find_buffer(buffer);
    if (b == nullptr) return -1;
    // Converts the frame index to bytes, 4 per frame for stereo; the fraction is dropped.
    return static_cast<int>(b->position >> 32) * b->channels * 2;
}

int set_stream_buffer_position(int buffer, int position) {
    MixerLock lock;
    StreamBuffer* b = find_buffer(buffer);
    if (b == nullptr || position < 0 || position >= b->bytes) return -1;
    // A byte offset is rounded down to its frame, and the fraction is cleared.
    b->position = static_cast<uint64_t>(position / (b->channels * 2)) << 32;
    return 0;
}

int set_stream_buffer_volume(int buffer, int volume) {
    MixerLock lock;
    StreamBuffer* b = find_buffer(buffer);
    if (b == nullptr) return -1;
    // Takes hundredths of a dB directly, clamped to the range kSilentVolume to 0.
    b->volume = std::clamp(volume, kSilentVolume, 0);
    b->gain = gain_of(b->volume);
    return 0;
}

int stream_buffer_playing(int buffer) {
    MixerLock lock;
    const StreamBuffer* b = find_buffer(buffer);
    if (b == nullptr) return -1;
    return b->playing ? 1 : 0;
}

void close_sound_output() {
    if (mixer.device == 0) return;
    // Paused, the callback has returned and is not called again; closing ends SDL's thread.
    SDL_PauseAudioDevice(mixer.device, 1);
    SDL_CloseAudioDevice(mixer.device);
    // With device 0, MixerLock stops locking. clocked stays false, so no further mixing happens
    // until reset_sound_mixer.
    mixer.device = 0;
}

uint64_t sound_output_mixes() {
    return device_mixes.load(std::memory_order_relaxed);
}

// --- headless capture and tests ---

void advance_sound_mixer() {
    ensure_open();
    if (!mixer.clocked) return;
    const uint32_t now = clock_ms();
    // The unsigned difference stays correct across a wrap of the 32-bit millisecond counter.
    const uint32_t step = now - mixer.last_ms;
    // A clock set back (a new headless run) starts counting afresh instead of wrapping.
    if (step < 0x80000000u) mixer.elapsed_ms += step;
    mixer.last_ms = now;
    // Counts from the opening; 1000 elapsed ms equals kMixRate frames.
    const uint64_t target = mixer.elapsed_ms * kMixRate / 1000;
    if (target <= mixer.mixed_frames) return;
    // With nothing to hear and nothing to record, the frames are skipped without mixing.
    if (!mixer.capturing && !anything_playing()) {
        mixer.mixed_frames = target;
        return;
    }
    mixer.out.resize(kMixChunk * 2);
    while (mixer.mixed_frames < target) {
        // At most kMixChunk frames per pass, the size of out.
        const int n = static_cast<int>(std::min<uint64_t>(kMixChunk, target - mixer.mixed_frames));
        mix(mixer.out.data(), n);
        write_capture(mixer.out.data(), n);
        mixer.mixed_frames += static_cast<uint64_t>(n);
        // If the last play ended in this chunk and no capture runs, the rest is skipped.
        if (!mixer.capturing && !anything_playing()) mixer.mixed_frames = target;
    }
}

namespace {

void put_le(std::vector<uint8_t>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A WAV size that is not known, or does not fit in its 32 bits: what readers of piped WAV take
// as "to the end of the stream".
constexpr uint32_t kUnknownLength = 0xFFFFFFFFu;

uint32_t wav_size(uint64_t bytes) {
    // Sizes too large for 32 bits saturate to kUnknownLength.
    return bytes < kUnknownLength ? static_cast<uint32_t>(bytes) : kUnknownLength;
}

}  // namespace

std::vector<uint8_t> wav_capture_header(uint64_t data_bytes) {
    std::vector<uint8_t> h;
    h.insert(h.end(), {'R', 'I', 'F', 'F'});
    // The RIFF size is the data plus the 44-byte header, minus the 8 bytes of the RIFF id and size
    // field.
    put_le(h, wav_size(36 + data_bytes), 4);
    h.insert(h.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    // A 16-byte fmt chunk: PCM, 2 channels, kMixRate, kMixRate × 4 bytes per second, block align
    // 4, 16 bits.
    put_le(h, 16, 4);
    put_le(h, 1, 2);  // PCM
    put_le(h, 2, 2);
    put_le(h, kMixRate, 4);
    put_le(h, kMixRate * 4, 4);
    put_le(h, 4, 2);
    put_le(h, 16, 2);
    h.insert(h.end(), {'d', 'a', 't', 'a'});
    put_le(h, wav_size(data_bytes), 4);
    return h;
}

bool begin_sound_capture(std::string_view path) {
    end_sound_capture();
    // Catching up first keeps sound from before this call out of the capture.
    advance_sound_mixer();
    // Capture needs clocked mixing, so it is refused while a device is live.
    if (!mixer.clocked) return false;
    AtomicFile f = AtomicFile::create(path);
    if (!f.is_open()) return false;
    // A pipe takes one header, before the sound; a file gets the sizes once they are known.
    const int64_t start = f.file().rewritable_position();
    // The header goes first with unknown sizes, the form a pipe keeps.
    const std::vector<uint8_t> header = wav_capture_header(kUnknownLength);
    if (!f.file().try_write_all(header.data(), header.size())) return false;
    mixer.capture = std::move(f);
    mixer.capturing = true;
    mixer.capture_error.clear();
    mixer.captured_bytes = 0;
    mixer.capture_start = start;
    return true;
}

bool end_sound_capture(std::string* why) {
    if (!mixer.capture.is_open()) return true;
    // Mixing up to now makes the capture end at the current time.
    advance_sound_mixer();
    bool ok = mixer.capturing;
    // Real sizes are written back only when the header's position is known; a pipe keeps the
    // unknown sizes.
    if (ok && mixer.capture_start >= 0) {
        const std::vector<uint8_t> header = wav_capture_header(mixer.captured_bytes);
        if (!mixer.capture.file().try_write_at(mixer.capture_start, header.data(), header.size())) {
            ok = false;
            mixer.capture_error = last_file_error();
        }
    }
    // Nothing is committed after a failed write.
    if (ok && !mixer.capture.commit()) {
        ok = false;
        mixer.capture_error = last_file_error();
    }
    mixer.capture = AtomicFile();  // a capture cut short goes with its temporary
    mixer.capturing = false;
    // why is written only on failure.
    if (!ok && why != nullptr) *why = mixer.capture_error;
    return ok;
}

void reset_sound_mixer() {
    end_sound_capture();
    // The device is closed here; assigning a fresh Mixer below clears its handle along with all
    // sounds and buffers.
    if (mixer.device != 0) SDL_CloseAudioDevice(mixer.device);
    // The subsystem flag is carried over, so SDL audio is not initialized a second time.
    const bool subsystem = mixer.audio_subsystem;
    const int next_sound = mixer.next_sound;
    const int next_buffer = mixer.next_buffer;
    mixer = Mixer();
    // Handles stay unique across resets.
    mixer.audio_subsystem = subsystem;
    mixer.next_sound = next_sound;
    mixer.next_buffer = next_buffer;
}

}  // namespace vesk
