/*
 * Tests loading pictures from archives the fixture writes. A JPEG entry wins over packed entries
 * of the same name, packed entries follow the append-then-graphics search order, and damaged
 * entries load as -1. Entries are collected per archive file with `add` and written all at once by
 * `open`, which also opens the archives.
 */
#include "data/archive_images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "data/archives.h"
#include "data/packed_image.h"
#include "platform/jpeg.h"
#include "platform/soft_image.h"
#include "shell/engine_state.h"
#include "test_support.h"
#include "tools/archive_writer.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// RGBA rows whose red and green bytes vary (wrapping at 256), with fixed blue and the given alpha.
Bytes gradient(int w, int h, uint8_t alpha) {
    Bytes p(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = static_cast<uint8_t>(i);
        p[i + 1] = static_cast<uint8_t>(i / 7);
        p[i + 2] = 0x60;
        p[i + 3] = alpha;
    }
    return p;
}

// Alpha 0x80, so an exact round trip shows that packed images keep partial alpha.
Bytes packed(int w, int h) {
    Bytes p = gradient(w, h, 0x80);
    return encode_packed_image(p.data(), w, h);
}

// Encoded with alpha 0 at quality 90; the loader is expected to report every pixel opaque.
Bytes jpeg(int w, int h) {
    Bytes p = gradient(w, h, 0);
    Bytes out;
    EXPECT_TRUE(encode_jpeg(p.data(), w, h, 90, out));
    return out;
}

// Frees the image after reading its size, so each handle may be passed only once.
int width_of(int image) {
    int w = -1, h = -1;
    dxlib_get_soft_image_size(image, &w, &h);
    dxlib_delete_soft_image(image);
    return w;
}

struct ArchiveImageTest : ::testing::Test {
    test::TempDir dir{true};
    void SetUp() override { reset_engine_state(); }
    // Entries for one file accumulate in call order; the family from the latest call for that file
    // is used.
    void add(const std::string& file, ArchiveFamily family, const std::string& name, Bytes data,
             int kind = APPEND_IMAGE) {
        archives[file].first = family;
        archives[file].second.push_back({name, std::move(data), 0, kind});
    }
    void open() {
        for (auto& [file, a] : archives)
            ASSERT_TRUE(write_archive(file, a.first, a.second));
        ASSERT_EQ(open_archives(), 0);
    }
    std::map<std::string, std::pair<ArchiveFamily, std::vector<ArchiveWriterEntry>>> archives;
};

// BG01 exists in graphics, JPEG and append archives, and only the JPEG result may come back: its
// pixels match a direct decode and it is 24 wide, not 5 or 6.
TEST_F(ArchiveImageTest, JpegPicturesAreOpaqueAndExact) {
    const Bytes j = jpeg(24, 16);
    // The script and graphics archives are both needed for open_archives to succeed.
    add("vk_scr.vsk", ArchiveFamily::script, "_START", {});
    add("vk_gra.vsk", ArchiveFamily::graphics, "BG01", packed(5, 5));
    add("vk_jpg.vsk", ArchiveFamily::jpeg, "BG01", j);
    add("vk_apnd1.vsk", ArchiveFamily::append, "BG01", packed(6, 6));
    open();
    const int image = load_archive_image("bg01");
    ASSERT_GE(image, 0);
    const int direct = decode_jpeg_soft_image(j.data(), j.size());
    const uint8_t* p = dxlib_get_soft_image_pixels(image);
    EXPECT_EQ(0, std::memcmp(p, dxlib_get_soft_image_pixels(direct), 24 * 16 * 4));
    // Every alpha byte is 255 even though the source alpha was 0.
    for (int i = 3; i < 24 * 16 * 4; i += 4)
        ASSERT_EQ(p[i], 255);
    EXPECT_EQ(width_of(image), 24);
    dxlib_delete_soft_image(direct);
}

// BG01 comes from append archive 2, because entries of a non-image kind in append 9 are skipped.
// BG02 comes from vk_gra3 over vk_gra, and names match regardless of case.
TEST_F(ArchiveImageTest, PackedPicturesInSearchOrder) {
    add("vk_scr.vsk", ArchiveFamily::script, "_START", {});
    add("vk_gra.vsk", ArchiveFamily::graphics, "BG01", packed(1, 1));
    add("vk_gra.vsk", ArchiveFamily::graphics, "BG02", packed(2, 2));
    add("vk_gra3.vsk", ArchiveFamily::graphics, "BG02", packed(3, 3));
    add("vk_apnd2.vsk", ArchiveFamily::append, "BG01", packed(4, 4));
    add("vk_apnd9.vsk", ArchiveFamily::append, "BG01", packed(9, 9), APPEND_OGG);
    add("vk_apnd9.vsk", ArchiveFamily::append, "VOICE", packed(9, 9), APPEND_OGG);
    open();
    EXPECT_EQ(width_of(load_archive_image("BG01")), 4);
    EXPECT_EQ(width_of(load_archive_image_flagged("bg02")), 3);
    // VOICE exists only as an Ogg entry, so it is no picture.
    EXPECT_EQ(load_archive_image("VOICE"), -1);
    EXPECT_EQ(load_archive_image("NONE"), -1);

    // Pixels come back exactly as they were packed.
    const int image = load_archive_image("BG02");
    const Bytes expected = gradient(3, 3, 0x80);
    EXPECT_EQ(0, std::memcmp(dxlib_get_soft_image_pixels(image), expected.data(), expected.size()));
    dxlib_delete_soft_image(image);
}

TEST_F(ArchiveImageTest, DamagedPicturesAreMissing) {
    // Cut to 20 bytes so the JPEG cannot decode.
    Bytes bad_jpeg = jpeg(8, 8);
    bad_jpeg.resize(20);
    Bytes bad_header = packed(4, 4);
    bad_header[3] = 3;
    // Its code length reaches past the end of the archive file.
    Bytes truncated = packed(4, 4);
    truncated[4] = 0xF0;
    add("vk_scr.vsk", ArchiveFamily::script, "_START", {});
    add("vk_jpg.vsk", ArchiveFamily::jpeg, "J", bad_jpeg);
    add("vk_gra.vsk", ArchiveFamily::graphics, "H", bad_header);
    add("vk_gra.vsk", ArchiveFamily::graphics, "T", truncated);
    open();
    // Each damaged entry loads as -1 instead of throwing or returning a partial image.
    for (const char* name : {"J", "H", "T"})
        EXPECT_EQ(load_archive_image(name), -1) << name;
}

}  // namespace
}  // namespace vesk
