// Streamed WADY music: a one-byte-per-sample compressed format decoded to 16-bit PCM into a
// looping buffer of four one-second chunks, refilled once a frame behind the play cursor.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace vesk {

constexpr int WADY_HEADER_SIZE = 48;
constexpr int WADY_RAW_BUFFER_BYTES = 352800;      // four seconds of 44.1 kHz stereo bytes
constexpr int WADY_DECODED_BUFFER_BYTES = 705600;  // the same decoded to 16 bits
constexpr int WADY_FADE_END = 1000;
// The buffers hold four seconds of 44.1 kHz stereo; a header asking for more is refused.
constexpr int WADY_MAX_RATE = 44100;

// The delta table's first half: entry i (0-63); entry 64 is 0 and 64 + i is -entry i.
inline constexpr int16_t WADY_DELTA_STEPS[64] = {
    0,   2,   4,   6,   8,   10,  12,  15,  18,  21,  24,  28,  32,  36,  40,  44,
    49,  54,  59,  64,  70,  76,  82,  88,  95,  102, 109, 116, 124, 132, 140, 148,
    160, 170, 180, 190, 200, 210, 220, 230, 240, 255, 270, 285, 300, 320, 340, 360,
    380, 400, 425, 450, 475, 500, 525, 550, 580, 610, 650, 700, 750, 800, 900, 1000};

enum WadyPlaying : int {
    WADY_STOPPED = 0,
    WADY_PLAYING = 1,
    WADY_PAUSED = 2,
};

struct WadyStream {
    int16_t delta_table[128] = {};
    int buffer = -1;  // streaming buffer of the current stream
    File file;
    bool active = false;
    int multiplier = 0;
    int channels = 1;
    int rate = 0;
    uint32_t data_length = 0;
    int chunk = 0;  // bytes of one decoded second
    int64_t data_end = 0;
    int64_t loop_position = 0;
    int16_t loop_predictors[2] = {};
    int64_t read_position = 0;
    int16_t predictors[2] = {};
    int ring_index = 0;
    int frames_since_open = 0;
    bool plays_once = false;
    bool past_end = false;
    int fade_counter = 0;
    int fade_step = 0;
    int attenuation = 0;  // hundredths of a decibel
    std::vector<uint8_t> raw;
    std::vector<int16_t> decoded;
    int wady_playing = WADY_STOPPED;
};
extern WadyStream wady_stream;

// Opens the music output; sets sound_ready when it can be had.
void init_direct_sound();
// Starts streaming the WADY piece at `offset` of the archive file: 0 started, 1 failed.
int open_wady_stream(std::string_view archive_path, uint32_t offset);
void stop_wady_stream();
// Applies master and music volume, the fade and audibility as the buffer's attenuation.
void set_wady_volume();
void start_wady_fade(int step);
void pause_wady_stream();
void resume_wady_stream();
// Once a frame: the fade, and every chunk the play cursor has left gets the next second.
void refill_wady_stream();
// Decodes `frames` frames of `raw` into `dest` with the stream's predictors.
void decode_wady_samples(const uint8_t* raw, int16_t* dest, int frames, int multiplier,
                         int channels);

}  // namespace vesk
