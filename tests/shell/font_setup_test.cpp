/*
 * Checks how the message font face and glyph cell are chosen, which installed faces the font list
 * holds, and when the glyph atlas cache file is reused. A fixture resets the engine before and
 * after each test, so the face, the list and glyph_atlas.atlas start empty. The cache tests write
 * a file into a temporary directory, then call read_font_atlas_cache, which either fills
 * glyph_atlas.atlas from the bytes after the 128-byte header or leaves it empty.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "scene/glyph_atlas.h"
#include "shell/config.h"
#include "shell/engine_state.h"
#include "shell/font_setup.h"
#include "test_support.h"

namespace vesk {
namespace {

// Face names are kept as the raw multi-byte strings that the font list and config hold, and are
// compared byte for byte.
const std::string kMsMincho = "\x82\x6c\x82\x72\x20\x96\xbe\x92\xa9";
const std::string kMsGothic = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
const std::string kMeiryo = "\x83\x81\x83\x43\x83\x8a\x83\x49";
const std::string kIpaMincho = "IPA\x96\xbe\x92\xa9";
const std::string kIpaGothic = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";

// Each test starts from the engine's start and leaves no face, list or atlas to the next.
struct FontSetup : ::testing::Test {
    void SetUp() override { reset_engine_state(); }
    void TearDown() override { reset_engine_state(); }
};

// The list must hold the IPA faces under these names and not under their Latin names, leave out
// other faces, and hold no name starting with '@'.
TEST_F(FontSetup, FontListHoldsJapaneseFacesByJapaneseName) {
    build_font_list();
    const StringList& list = font_setup.font_list;
    EXPECT_GE(list.index_of(kIpaGothic), 0);
    EXPECT_GE(list.index_of(kIpaMincho), 0);
    EXPECT_LT(list.index_of("IPAGothic"), 0);
    EXPECT_LT(list.index_of("DejaVu Sans"), 0);
    for (const std::string& name : list.items)
        EXPECT_NE(name[0], '@');
}

TEST_F(FontSetup, FaceChoice) {
    struct Case {
        int font_face, prefer_meiryo;
        std::string registry_face;
        bool meiryo_installed;
        std::string face;
        int glyph_size;
    } cases[] = {
        {0, 0, "", false, kMsMincho, 24},    {1, 0, "", false, kMsGothic, 24},
        {2, 0, "", false, "", 24},           {1, 1, "", true, kMeiryo, 25},
        {1, 1, "", false, kMsGothic, 24},    {0, 0, kIpaMincho, true, kIpaMincho, 24},
        {0, 0, kMeiryo, false, kMeiryo, 25}, {0, 1, kIpaGothic, true, kIpaGothic, 24},
    };
    // Each case sets the installed faces itself: IPA Gothic always, Meiryo only when the case says
    // so, so choices do not depend on the machine.
    for (const auto& c : cases) {
        font_setup.font_list.clear();
        font_setup.font_list.add(kIpaGothic);
        if (c.meiryo_installed) font_setup.font_list.add(kMeiryo);
        config.config_slots[SLOT_MESSAGE_FONT_FACE] = c.font_face;
        config.config_slots[SLOT_MESSAGE_FONT_PREFER_MEIRYO] = c.prefer_meiryo;
        config.font_face_name = c.registry_face;
        config.glyph_size = 24;
        // Expected: a registry face wins as stored; otherwise 0 gives MS Mincho, 1 gives MS
        // Gothic, 2 gives no face, and preferring Meiryo switches to it only when installed.
        // Meiryo, chosen or stored, raises glyph_size from 24 to 25.
        choose_font_face();
        EXPECT_EQ(config.font_face_name, c.face)
            << c.font_face << c.prefer_meiryo << c.registry_face;
        EXPECT_EQ(config.glyph_size, c.glyph_size)
            << c.font_face << c.prefer_meiryo << c.registry_face;
    }
    config.glyph_size = 24;
    compute_glyph_cell();
    // For glyph_size 24 the cell is 36 by 44, and glyph_cell_bytes is 3168, twice 36 × 44.
    EXPECT_EQ(font_setup.glyph_cell_width, 36);
    EXPECT_EQ(font_setup.glyph_cell_height, 44);
    EXPECT_EQ(font_setup.glyph_cell_bytes, 3168);
}

TEST_F(FontSetup, AtlasCacheIsReusedOnlyWhenItMatches) {
    test::TempDir dir(true);
    config.glyph_size = 0;  // 12 x 20 cells keep the files small
    config.font_face_name = kIpaGothic;
    compute_glyph_cell();
    // 9264 glyph slots of 480 bytes each, twice the 12 × 20 cell.
    const size_t atlas_bytes = 9264u * 480u;

    // Builds a cache file: a 128-byte header with width, height and at most 120 name bytes from
    // offset 2, then atlas_bytes + extra atlas bytes, patterned i * 7 or all zero.
    auto cache = [&](int w, int h, const std::string& name, long extra, bool blank = false) {
        std::vector<uint8_t> bytes(128, 0);
        bytes[0] = static_cast<uint8_t>(w);
        bytes[1] = static_cast<uint8_t>(h);
        std::copy(name.begin(), name.begin() + std::min<size_t>(name.size(), 120),
                  bytes.begin() + 2);
        for (size_t i = 0; i < atlas_bytes + extra; ++i)
            bytes.push_back(blank ? 0 : static_cast<uint8_t>(i * 7));
        return bytes;
    };
    // 130 bytes is more than the header stores, so only its first 120 are written; the case still
    // matches, so the face name is compared only as far as it fits.
    std::string long_name(130, 'x');
    struct Case {
        const char* what;
        std::string file;
        std::vector<uint8_t> bytes;
        std::string face;
        bool reused;
    } cases[] = {
        {"match", "_FONTSET.VSK", cache(12, 20, kIpaGothic, 0), kIpaGothic, true},
        {"file name case", "_fontset.vsk", cache(12, 20, kIpaGothic, 0), kIpaGothic, true},
        {"other face", "_FONTSET.VSK", cache(12, 20, kIpaMincho, 0), kIpaGothic, false},
        {"other width", "_FONTSET.VSK", cache(13, 20, kIpaGothic, 0), kIpaGothic, false},
        {"other height", "_FONTSET.VSK", cache(12, 21, kIpaGothic, 0), kIpaGothic, false},
        {"short file", "_FONTSET.VSK", cache(12, 20, kIpaGothic, -1), kIpaGothic, false},
        {"long file", "_FONTSET.VSK", cache(12, 20, kIpaGothic, 5), kIpaGothic, true},
        {"name over 120 bytes", "_FONTSET.VSK", cache(12, 20, long_name, 0), long_name, true},
        {"empty face", "_FONTSET.VSK", cache(12, 20, "", 0), "", true},
        {"empty face stored", "_FONTSET.VSK", cache(12, 20, "", 0), kIpaGothic, false},
        {"every cell blank", "_FONTSET.VSK", cache(12, 20, kIpaGothic, 0, true), kIpaGothic, false},
        {"ink in the last byte only", "_FONTSET.VSK",
         [&] {
             auto bytes = cache(12, 20, kIpaGothic, 0, true);
             bytes.back() = 1;
             return bytes;
         }(),
         kIpaGothic, true},
    };
    // Expected: a file one byte short, another face, width or height, an empty stored face against
    // a configured one, or an all-zero atlas is rejected; extra bytes or a single nonzero byte are
    // accepted.
    for (const auto& c : cases) {
        dir.write(c.file, c.bytes);
        config.font_face_name = c.face;
        // Clearing the atlas first lets an empty atlas after a rejected read show that the reader
        // loaded nothing.
        glyph_atlas.atlas.clear();
        EXPECT_EQ(read_font_atlas_cache(), c.reused) << c.what;
        if (c.reused) {
            // Only the first atlas_bytes after the header are loaded, so the five extra bytes of
            // the long file are ignored.
            EXPECT_TRUE(std::equal(glyph_atlas.atlas.begin(), glyph_atlas.atlas.end(),
                                   c.bytes.begin() + 128, c.bytes.begin() + 128 + atlas_bytes))
                << c.what;
        } else {
            EXPECT_TRUE(glyph_atlas.atlas.empty()) << c.what;
        }
        // Each case removes its file, so the next case starts afresh and the final read finds no
        // file at all.
        std::remove(dir.file(c.file).c_str());
    }
    EXPECT_FALSE(read_font_atlas_cache());  // no file

    // A cell wider than a header byte can say never matches.
    config.glyph_size = 250;
    compute_glyph_cell();
    // glyph_size 250 gives a 262 by 270 cell, too wide for a header byte; a file holding only the
    // low bytes of those sizes must still not match.
    dir.write("_FONTSET.VSK", cache(262 & 0xFF, 270 & 0xFF, kIpaGothic, 0));
    EXPECT_FALSE(read_font_atlas_cache());
}

// The atlas read at start-up is the game's own: a program that truncates or rewrites the
// file afterwards changes no glyph, and reading the atlas through faults nowhere.
TEST_F(FontSetup, AtlasReadAtStartUpOutlivesChangesToItsFile) {
    test::TempDir dir(true);
    config.glyph_size = 0;
    config.font_face_name = kIpaGothic;
    compute_glyph_cell();
    std::vector<uint8_t> file(128, 0);
    file[0] = 12, file[1] = 20;
    std::copy(kIpaGothic.begin(), kIpaGothic.end(), file.begin() + 2);
    // i * 13 + 1 varies the bytes and makes the first one nonzero, so the atlas is not blank and
    // the read is accepted.
    for (size_t i = 0; i < 9264u * 480u; ++i)
        file.push_back(static_cast<uint8_t>(i * 13 + 1));
    const std::vector<uint8_t> atlas(file.begin() + 128, file.end());

    const struct {
        const char* what;
        void (*change)(const std::string& path, size_t size);
    } cases[] = {
        {"truncated",
         [](const std::string& path, size_t) { std::filesystem::resize_file(path, 0); }},
        {"rewritten in place",
         [](const std::string& path, size_t size) {
             // Opening for both reading and writing overwrites the bytes in place without
             // truncating the file first.
             std::fstream out(path, std::ios::in | std::ios::out | std::ios::binary);
             const std::string zeros(size, '\0');
             out.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
         }},
    };
    for (const auto& c : cases) {
        dir.write("_FONTSET.VSK", file);
        ASSERT_TRUE(read_font_atlas_cache()) << c.what;
        // The file changes only after the read returns, so the atlas must no longer depend on it.
        c.change(dir.file("_FONTSET.VSK"), file.size());
        // Comparing the whole atlas also reads every byte of it, which must not fault after the
        // file shrank.
        EXPECT_TRUE(glyph_atlas.atlas == atlas) << c.what;
    }
}

}  // namespace
}  // namespace vesk
