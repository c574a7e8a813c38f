// Writes the seed corpora of the media fuzz targets under argv[1] with our own writers: WADY
// pieces from the WADY encoder, WAV files for it, JPEGs through the JPEG wrapper and a small
// libjpeg writer (grey and colour, baseline and progressive), Ogg sounds from libvorbisenc, and
// MPEG movies from the movie tests' writer. Each kept small: short, low-rate, tiny pictures.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// clang-format off
#include <jpeglib.h>
// clang-format on

#include "movie_fixture.h"
#include "ogg_fixture.h"
#include "platform/jpeg.h"
#include "tools/wady_writer.h"
#include "wav_fixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

fs::path root;

void write_seed(const char* target, const char* name, const Bytes& bytes) {
    const fs::path folder = root / target;
    fs::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "cannot write %s/%s\n", target, name);
        std::exit(1);
    }
}

// The fuzz targets' option byte, then the file.
Bytes with_options(uint8_t options, const Bytes& file) {
    Bytes b{options};
    b.insert(b.end(), file.begin(), file.end());
    return b;
}

// --- WADY ---

std::vector<int16_t> wave(int frames, int channels, double cycles_per_frame) {
    std::vector<int16_t> s;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            s.push_back(static_cast<int16_t>(
                12000 * std::sin(2 * M_PI * cycles_per_frame * f + c) +
                (f % 37 == 0 ? 9000 : 0)));  // a jump now and then takes an absolute byte
    return s;
}

void write_wady_seeds() {
    // Options: bit 0 plays once, bit 1 fades, bit 2 pauses, bits 4-6 seconds - 1.
    write_seed("wady_stream", "mono_loop",
               with_options(0x30, vesk::encode_wady(wave(400, 1, 0.03), 1, 200, 100)));
    write_seed("wady_stream", "stereo_fade",
               with_options(0x52, vesk::encode_wady(wave(450, 2, 0.05), 2, 300, 0)));
    write_seed("wady_stream", "short_once",
               with_options(0x11, vesk::encode_wady(wave(500, 1, 0.01), 1, 1000)));
    write_seed("wady_stream", "stereo_pause",
               with_options(0x74, vesk::encode_wady(wave(750, 2, 0.02), 2, 150, 700, 3)));
}

// --- WAV ---

// A 16-bit PCM WAV file of `samples`; `extensible` writes its format in the extensible form,
// `list_first` puts an odd-sized LIST chunk and the data before the format.
Bytes wav_seed(const std::vector<int16_t>& samples, uint32_t channels, uint32_t rate,
               bool extensible, bool list_first) {
    using namespace vesk::test;
    const Bytes fmt = riff_chunk("fmt ", extensible ? wav_extensible_fmt_body(channels, rate)
                                                    : wav_fmt_body(1, channels, rate));
    const Bytes data = riff_chunk("data", wav_pcm_body(samples));
    if (list_first) return wav_file({riff_chunk("LIST", {'I', 'N', 'F', 'O', 'x'}), data, fmt});
    return wav_file({fmt, data});
}

void write_wav_seeds() {
    write_seed("wav", "mono", wav_seed(wave(300, 1, 0.03), 1, 22050, false, false));
    write_seed("wav", "stereo_list_first", wav_seed(wave(200, 2, 0.05), 2, 44100, false, true));
    write_seed("wav", "extensible", wav_seed(wave(150, 2, 0.02), 2, 8000, true, false));
}

// --- JPEG ---

uint8_t pixel(int x, int y, int c) {
    return static_cast<uint8_t>((x * 37 + y * 11 + c * 80) ^ (x * y));
}

// A JPEG of `components` 1 (grey) or 3 (colour) written with libjpeg directly, for what the
// wrapper's encoder does not make: grey pictures, progressive scans, restart markers.
Bytes libjpeg_picture(int w, int h, int components, bool progressive, int restart_rows) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* mem = nullptr;
    unsigned long mem_size = 0;
    jpeg_mem_dest(&cinfo, &mem, &mem_size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 60, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.restart_in_rows = restart_rows;
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<uint8_t> row(static_cast<size_t>(w) * components);
    while (cinfo.next_scanline < cinfo.image_height) {
        const int y = static_cast<int>(cinfo.next_scanline);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c)
                row[static_cast<size_t>(x) * components + c] = pixel(x, y, c);
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&cinfo, &p, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(mem, mem + mem_size);
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    return out;
}

void write_jpeg_seeds() {
    const int w = 24, h = 16;
    Bytes bgra(static_cast<size_t>(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                bgra[(static_cast<size_t>(y) * w + x) * 4 + c] = pixel(x, y, c);
    Bytes ours;
    if (!vesk::encode_jpeg(bgra.data(), w, h, 75, ours)) std::exit(1);
    write_seed("jpeg", "colour_baseline", ours);
    write_seed("jpeg", "grey_baseline", libjpeg_picture(16, 16, 1, false, 0));
    write_seed("jpeg", "colour_progressive", libjpeg_picture(16, 16, 3, true, 0));
    write_seed("jpeg", "grey_progressive", libjpeg_picture(8, 24, 1, true, 0));
    write_seed("jpeg", "colour_restarts", libjpeg_picture(16, 32, 3, false, 1));
}

// --- Ogg ---

void write_ogg_seeds() {
    using vesk::test::encode_ogg;
    using vesk::test::tone_ogg;
    // Options: bit 0 loops, bit 1 keeps the page checksums, bits 2-7 the loop point in 20 ms
    // steps.
    write_seed("ogg_sound", "mono_once", with_options(0x00, tone_ogg(150)));
    write_seed("ogg_sound", "stereo_loop", with_options(0x0D, tone_ogg(100, 22050, 2)));
    write_seed("ogg_sound", "noise_loop",
               with_options(0x01, encode_ogg(1, 11025, 1500, [](int f, int) {
                                return static_cast<float>((f * 7919) % 200 - 100) / 150.0f;
                            })));
}

// --- movies ---

Bytes movie(int w, int h, bool tone, AVCodecID video = AV_CODEC_ID_MPEG1VIDEO,
            const char* format = "mpeg") {
    const std::string path = (root / "movie.tmp").string();
    vesk::test::write_movie(path, w, h, tone, video, format);
    std::ifstream in(path, std::ios::binary);
    Bytes b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove(path);
    if (b.empty() || ::testing::Test::HasFailure()) std::exit(1);
    return b;
}

void write_movie_seeds() {
    write_seed("movie", "picture_only", movie(16, 16, false));
    write_seed("movie", "with_sound", movie(16, 16, true));
    write_seed("movie", "wide", movie(48, 16, false));
    write_seed("movie", "mpeg2", movie(16, 16, false, AV_CODEC_ID_MPEG2VIDEO));
    write_seed("movie", "transport", movie(16, 16, true, AV_CODEC_ID_MPEG1VIDEO, "mpegts"));
    write_seed("movie", "bare_pictures",
               movie(16, 32, false, AV_CODEC_ID_MPEG1VIDEO, "mpeg1video"));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    root = argv[1];
    write_wady_seeds();
    write_wav_seeds();
    write_jpeg_seeds();
    write_ogg_seeds();
    write_movie_seeds();
    return 0;
}
