// The sound mixer: Ogg sounds decoded whole behind never-reused sound handles, and streaming
// buffers of 16-bit PCM that the caller refills around a play cursor (the streamed music).
// Everything is mixed into 44.1 kHz 16-bit stereo. With a window the SDL audio device pulls
// the mix; headless (or when no device opens) the mix advances with the kit's clock, and it
// can be written to a WAV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

constexpr int kMixRate = 44100;
// Volumes are attenuations in hundredths of a decibel; this one and below are silence.
constexpr int kSilentVolume = -10000;

enum SoundPlayType : int {
    SOUND_PLAY_ONCE = 1,
    SOUND_PLAY_LOOP = 3,
};

// --- sound handles ---

// Decodes the Ogg file at the engine path (found as files.h finds paths) into a new handle
// that can play `buffers` (1-8) overlapping copies. -1 when the file is missing or cannot be
// decoded.
int dxlib_load_sound(std::string_view path, int buffers = 3);
int dxlib_delete_sound(int handle);
// Plays from the start, once or looping; a handle whose copies all play restarts its oldest.
int dxlib_play_sound(int handle, int play_type);
int dxlib_stop_sound(int handle);
// 1 while a copy plays, 0 when none does, -1 for an invalid handle.
int dxlib_check_sound_playing(int handle);
// Volume 0-255, kept as the attenuation sound_volume_to_attenuation gives.
int dxlib_set_sound_volume(int volume, int handle);
// The handle's attenuation in hundredths of a decibel, or 1 for an invalid handle.
int dxlib_get_sound_volume(int handle);
// Where a looping play goes back to after the end, in milliseconds from the start.
int dxlib_set_loop_position(int ms, int handle);

// Whether `size` bytes open as an Ogg Vorbis sound that dxlib_load_sound takes, as far as the
// stream's headers tell (mono or stereo, a rate the mixer takes, a file within its size
// limit). Nothing is decoded, so minutes of music are checked at once and a stream damaged
// past its headers passes. The tools check the sounds they pack with it.
bool ogg_sound_headers_valid(const uint8_t* bytes, size_t size);

// 255 -> 0, lower values 20 log10(v / 255) dB (amplitude follows v linearly), 0 -> silence.
int sound_volume_to_attenuation(int volume);

// --- output and streaming buffers ---

// Opens the output: the SDL audio device, or headless the clock-driven mix. 0, or -1 when
// no device can be opened (sounds then still play, silently, on the clock).
int open_sound_output();
// Stops the audio device for the rest of the run: paused, closed and SDL's audio thread
// ended, so the mix is never pulled again (the program's way out, before anything the mix
// reads is freed). Sounds and handles stay as they are; nothing is mixed after.
void close_sound_output();
// How many mixes the audio device has pulled since the program started (tests).
uint64_t sound_output_mixes();

// A buffer of `bytes` bytes of 16-bit PCM (`channels` 1 or 2, `rate` samples a second); -1
// for a bad format or size.
int create_stream_buffer(int channels, int rate, int bytes);
int release_stream_buffer(int buffer);
// Gives `bytes` bytes from `offset` as up to two regions (the second when the range wraps
// past the end). The regions are written back by unlock_stream_buffer. -1 for a bad range.
int lock_stream_buffer(int buffer, int offset, int bytes, uint8_t** first, int* first_bytes,
                       uint8_t** second, int* second_bytes);
int unlock_stream_buffer(int buffer);
// Plays from the current position, once (it stops at the end) or looping.
int play_stream_buffer(int buffer, bool looping);
int stop_stream_buffer(int buffer);
// The play cursor in bytes (whole frames), or -1 for an invalid buffer.
int get_stream_buffer_position(int buffer);
int set_stream_buffer_position(int buffer, int position);
// Attenuation in hundredths of a decibel, kSilentVolume to 0.
int set_stream_buffer_volume(int buffer, int volume);
// 1 while playing, 0 stopped, -1 invalid.
int stream_buffer_playing(int buffer);

// --- headless capture and tests ---

// Headless: mixes everything due up to the clock now. Every call above does this first.
void advance_sound_mixer();
// Headless: from now on what is mixed is written to a 16-bit stereo WAV file at the engine
// path (the header's sizes are filled in by end_sound_capture; into a pipe they stay those
// of a stream of unknown length). False when it cannot be created, with the reason in
// last_file_error().
bool begin_sound_capture(std::string_view path);
// The capture's 44-byte header for `data_bytes` of sound. A size past its 32 bits (a capture
// beyond 4 GiB), or 0xFFFFFFFF for a length not known, is given as 0xFFFFFFFF, as for a pipe.
std::vector<uint8_t> wav_capture_header(uint64_t data_bytes);
// Completes the capture's file and puts it in place. False when any of it could not be
// written: the file is then not made (an older one stays), and `why` gets the reason.
bool end_sound_capture(std::string* why = nullptr);
// Frees every sound and buffer, closes the output and the capture (tests).
void reset_sound_mixer();

}  // namespace vesk
