/*
 * Supports the end-to-end tests. It runs the replay tool, moves PNG screenshots into plain BGRA
 * `Picture`s, cuts and shrinks a region, and then either compares it with a stored fixture or
 * rewrites that fixture. It also reads a run's WAV and measures its loudness. Each image step
 * borrows a soft image and deletes it before returning, so no image handle outlives a call.
 */
#include "e2e/e2e_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/files.h"
#include "platform/png_image.h"
#include "platform/png_reader/png_reader.h"
#include "platform/soft_image.h"
#include "test_support.h"
#include "tools/wav_reader.h"

namespace vesk::test {

namespace {

// The region of the picture, each output pixel the rounded mean of its block.
Picture cut(const Picture& p, const ShotRegion& r) {
    // The height follows `r.w` too: with w 0 the whole picture is taken whatever `h` says.
    const int w = r.w > 0 ? r.w : p.width, h = r.w > 0 ? r.h : p.height;
    // A scale of 0 or less counts as 1, which avoids a division by zero below.
    const int s = std::max(1, r.scale);
    Picture out;
    // Integer division drops leftover edge pixels; 1280 x 620 at scale 4 gives 320 x 155.
    out.width = w / s;
    out.height = h / s;
    // Prefilled with 255 so alpha stays opaque, since the loop writes only channels 0-2.
    out.bgra.assign(static_cast<size_t>(out.width) * out.height * 4, 255);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                for (int dy = 0; dy < s; ++dy)
                    for (int dx = 0; dx < s; ++dx)
                        sum += p.bgra[((static_cast<size_t>(r.y + y * s + dy) * p.width) + r.x +
                                       x * s + dx) *
                                          4 +
                                      c];
                // Rounded mean: at scale 2, values 10, 11, 11, 11 sum to 43, and (43 + 2) / 4
                // gives 11.
                out.bgra[(static_cast<size_t>(y) * out.width + x) * 4 + c] =
                    static_cast<uint8_t>((sum + s * s / 2) / (s * s));
            }
    return out;
}

bool save_picture(const Picture& p, const std::string& path) {
    const int image = dxlib_make_soft_image(p.width, p.height);
    if (image == -1) return false;
    // Copies the BGRA bytes straight into the soft image's pixel buffer, so both need the same
    // 4-bytes-a-pixel layout.
    std::memcpy(dxlib_get_soft_image_pixels(image), p.bgra.data(), p.bgra.size());
    const bool ok = save_soft_image_png(path, image) == 0;
    dxlib_delete_soft_image(image);
    return ok;
}

}  // namespace

void solid_png(const TempDir& dir, const std::string& name, int w, int h, uint32_t rgb) {
    const int image = dxlib_make_soft_image(w, h);
    dxlib_fill_soft_image(image, rgb >> 16 & 255, rgb >> 8 & 255, rgb & 255, 255);
    ASSERT_EQ(save_soft_image_png(dir.file("src/pictures/" + name + ".png"), image), 0);
    dxlib_delete_soft_image(image);
}

int replay(const std::string& arguments) {
    return run_tool("vesk-replay", arguments);
}

std::string quoted(const std::string& path) {
    return "'" + path + "'";
}

std::string read_text(const std::string& path) {
    std::string text;
    EXPECT_TRUE(read_whole_file(path, text)) << path;
    return text;
}

uint32_t Picture::rgb(int x, int y) const {
    const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
    // Bytes are stored B, G, R, A, so `p[2]` is red and becomes the top byte of 0xRRGGBB.
    return uint32_t{p[2]} << 16 | uint32_t{p[1]} << 8 | p[0];
}

Picture load_picture(const std::string& path) {
    Picture p;
    const int image = load_png_soft_image(path);
    // An unreadable file yields width 0, which callers assert against.
    if (image == -1) return p;
    dxlib_get_soft_image_size(image, &p.width, &p.height);
    const uint8_t* pixels = dxlib_get_soft_image_pixels(image);
    p.bgra.assign(pixels, pixels + static_cast<size_t>(p.width) * p.height * 4);
    dxlib_delete_soft_image(image);
    return p;
}

void expect_shot(const std::string& shot, const std::string& name, ShotRegion region,
                 int tolerance) {
    const Picture whole = load_picture(shot);
    ASSERT_GT(whole.width, 0) << shot;
    // Bounds are checked only for an explicit rectangle, because `cut` does not check them itself.
    if (region.w > 0) {
        ASSERT_TRUE(region.x >= 0 && region.y >= 0 && region.x + region.w <= whole.width &&
                    region.y + region.h <= whole.height)
            << name << ": the region leaves the " << whole.width << " x " << whole.height
            << " shot";
    }
    const Picture actual = cut(whole, region);
    const std::string stored = source_dir() + "/tests/fixtures/e2e/" + name + ".png";
    // Update mode writes the fixture and returns without comparing.
    if (std::getenv("VESK_UPDATE_FIXTURES") != nullptr) {
        EXPECT_TRUE(save_picture(actual, stored)) << stored;
        return;
    }
    const Picture expected = load_picture(stored);
    ASSERT_GT(expected.width, 0) << stored << " is missing: run with VESK_UPDATE_FIXTURES=1";
    // On a size mismatch the loop is skipped; the failure then reports both sizes with 0 differing
    // pixels.
    bool same = actual.width == expected.width && actual.height == expected.height;
    int differing = 0, first_x = -1, first_y = -1;
    for (int y = 0; same && y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            for (int c = 0; c < 3; ++c) {
                const size_t at = (static_cast<size_t>(y) * actual.width + x) * 4 + c;
                if (std::abs(int{actual.bgra[at]} - int{expected.bgra[at]}) <= tolerance) continue;
                if (differing++ == 0) first_x = x, first_y = y;
                // Counts pixels, not channels: once one channel is off, the rest of that pixel is
                // skipped. The first pixel found in row order is kept for the message.
                break;
            }
    if (same && differing == 0) return;
    const std::string failed = std::string(VESK_BINARY_DIR) + "/e2e-failures/" + name + ".png";
    std::filesystem::create_directories(std::string(VESK_BINARY_DIR) + "/e2e-failures");
    save_picture(actual, failed);
    ADD_FAILURE() << name << ": " << actual.width << " x " << actual.height << " against "
                  << expected.width << " x " << expected.height << ", " << differing
                  << " pixels differ, the first at " << first_x << ", " << first_y
                  << "; the shot is in " << failed;
}

double Wav::seconds() const {
    // With interleaved samples, 88200 stereo samples at 44100 Hz give 1 second.
    return rate > 0 && channels > 0 ? static_cast<double>(samples.size()) / channels / rate : 0;
}

double Wav::rms(double from, double to) const {
    // The start is floored to a whole frame before multiplying by channels, so it lands on a
    // frame's first sample. For example, 1.0 to 1.5 s in 44100 Hz stereo covers samples 88200 to
    // 132300.
    const size_t begin = static_cast<size_t>(std::max(0.0, from) * rate) * channels;
    const size_t end = std::min(samples.size(), static_cast<size_t>(to * rate) * channels);
    // An empty, reversed or past-the-end window gives 0.
    if (end <= begin) return 0;
    double sum = 0;
    for (size_t i = begin; i < end; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(end - begin));
}

bool read_wav(const std::string& path, Wav& wav) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(from_os_path(path), bytes)) return false;
    try {
        WavSound sound = vesk::read_wav(bytes);
        wav.rate = sound.rate;
        wav.channels = sound.channels;
        // Fixed at 16 because the samples are kept as int16.
        wav.bits = 16;
        wav.samples = std::move(sound.samples);
        return true;
    } catch (const WavError&) {
        return false;
    }
}

}  // namespace vesk::test
