/*
 * Tests the game maker from both ends: config text turned into its fixed-size record, and whole
 * source folders turned into a game folder by make_game_folder or the vesk-mkgame program. Source
 * folders hold pictures, JPEGs, music, WADY sounds, movies, voices, scripts and appendN patch
 * folders. Most tests build a source tree in a test::TempDir and make the game into another
 * folder. They then make that folder current and open it with open_made_game, so what the tool
 * writes is checked by what the engine reads back. Other tests compare the exact errors and
 * warnings the tool returns or prints. The engine's config, archive_state and media_state are
 * process-wide, as is the current folder, so each open through open_made_game first resets the
 * engine.
 */
#include "tools/game_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "data/archive_images.h"
#include "data/archives.h"
#include "data/media.h"
#include "data/packed_image.h"
#include "movie_fixture.h"
#include "ogg_fixture.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/jpeg.h"
#include "platform/png_image.h"
#include "platform/png_reader/png_reader.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "png_fixture.h"
#include "shell/config.h"
#include "shell/engine_state.h"
#include "shell/startup.h"
#include "test_support.h"
#include "tools/archive_writer.h"
#include "tools/wady_writer.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads a little-endian integer of width bytes at offset at, assembling it from the last byte
// down. A width of 2 is sign-extended through int16_t, so the bytes FB FF give 0xFFFB and then -5,
// which is how quick_button_x[15] = -5 reads back. A width of 4 goes through int32_t, so 0xFFFFFF
// stays positive.
int32_t le(const Bytes& b, size_t at, int width) {
    int64_t v = 0;
    for (int i = width - 1; i >= 0; --i)
        v = v << 8 | b[at + i];
    if (width == 2) return static_cast<int16_t>(v);
    return static_cast<int32_t>(v);
}

// The engine, from its start, opens the game in the current folder: open_archives()'s result.
int open_made_game() {
    // Engine globals left by an earlier test, or by an earlier case of the same loop, would
    // otherwise leak into the lookups, so they are reset before the current folder's archives are
    // opened; 0 means the game opened.
    reset_engine_state();
    return open_archives();
}

TEST(ConfigText, NamedFieldsReachTheRecord) {
    // The text mixes a comment line, a UTF-8 title, a list that fills elements from 0, an indexed
    // element, a hex number, a rectangle of four values and a quoted text whose outer blanks are
    // kept.
    const char* text =
        "# a comment\n"
        "game_title = \xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88\n"  // テスト
        "game_width = 1280\n"
        "game_height = 720\n"
        "quick_button_x = 1, 2, 3\n"
        "quick_button_x[15] = -5\n"
        "text_colour[1] = 0xFFFFFF\n"
        "settings_button[2] = 10, 20, 30, 40\n"
        "default_character_name[1] = \" Ann \"\n";
    Bytes record;
    std::vector<std::string> errors;
    // The streamed errors.front() is evaluated only when the assertion fails, and a failed build
    // is expected to have reported at least one error.
    ASSERT_TRUE(build_config_record(text, record, errors)) << errors.front();
    // The record has one fixed size, however few fields the text names.
    ASSERT_EQ(record.size(), CONFIG_RECORD_SIZE);
    // The title starts the record at offset 0 and is stored re-encoded: the expected bytes are not
    // the UTF-8 bytes of the text, and the zero after them ends the string read here.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.data())),
              "\x83\x65\x83\x58\x83\x67");
    // game_width sits at 0x200 as a 2-byte value.
    EXPECT_EQ(le(record, 0x200, 2), 1280);
    // quick_button_x keeps 2-byte elements 4 bytes apart from 0x270; the list "1, 2, 3" fills
    // elements 0 to 2, so element 2 is at 0x270 + 2 * 4 = 0x278 and reads 3.
    EXPECT_EQ(le(record, 0x278, 2), 3);
    // Element 15, the last index the parser accepts, lies at 0x270 + 60 = 0x2AC; the negative
    // value needs the sign extension in le.
    EXPECT_EQ(le(record, 0x270 + 15 * 4, 2), -5);
    // text_colour[1] is a 4-byte value at 0x724.
    EXPECT_EQ(le(record, 0x724, 4), 0xFFFFFF);
    // Each settings_button element is four 2-byte values, 8 bytes apart from 0x2F8: element 2
    // starts at 0x2F8 + 16, and its fourth value, 40, is 6 bytes further on.
    EXPECT_EQ(le(record, 0x2f8 + 16 + 6, 2), 40);
    // The quoted name keeps its outer blanks; default names are 16-byte texts, so element 1 is at
    // 0xD0.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[0xd0])), " Ann ");

    // The engine's own decoder reads the same values.
    decode_config_record(record);
    // decode_config_record fills the global config, so these checks confirm that the tool's
    // offsets match the engine's decoder: slot 2 of quick_button_x holds the 3 from the list.
    EXPECT_EQ(config.config_slots[nth_slot(SLOT_QUICK_BUTTON_X, 2)], 3);
    EXPECT_EQ(config.config_slots.text[nth_slot(SLOT_DEFAULT_CHARACTER_NAME, 1)], " Ann ");
    // The fourth value of a settings_button rectangle is read by the engine as its bottom.
    EXPECT_EQ(config.ui_rects[2].bottom, 40);

    // Each line carries one fault: an unknown name, a width of 99999, a name without "=", index 16
    // one past the last element, three values where a rectangle takes four, a word where a number
    // goes, and a 70-byte title.
    const std::string bad =
        "no_such_field = 1\n"
        "game_width = 99999\n"
        "game_width\n"
        "quick_button_x[16] = 1\n"
        "settings_button[0] = 1, 2, 3\n"
        "game_height = ten\n"
        "game_title = " +
        std::string(70, 'x') + "\n";
    errors.clear();
    EXPECT_FALSE(build_config_record(bad, record, errors));
    // Seven errors show that a bad line does not stop the parse: each bad line reports once.
    ASSERT_EQ(errors.size(), 7u);
    // rfind with position 0 is a prefix test: the first error must begin with the number of the
    // line that holds the unknown name.
    EXPECT_EQ(errors[0].rfind("line 1:", 0), 0u);
}

// A list fills a text array from element 0, as it fills a number array; a quoted element
// keeps its commas and outer blanks. A single text takes the whole line, commas and all.
TEST(ConfigText, ListsFillTextArrays) {
    const char* text =
        "default_character_name = \xE6\xB9\x8A, \xE7\xB4\x97\xE5\xB8\x8C , "  // 湊, 紗希
        "\"\xE6\x9F\x8A, Q\", \" Dee \"\n"                                    // "柊, Q"
        "voice_switch_prefix = AK,RI, \"S,\"\n"
        "game_title = Hello, world\n";
    Bytes record;
    std::vector<std::string> errors;
    ASSERT_TRUE(build_config_record(text, record, errors)) << errors.front();
    auto text_at = [&](size_t at) {
        return std::string(reinterpret_cast<const char*>(&record[at]));
    };
    // Default names: 16 bytes each from 0xC0; voice-switch prefixes: 4 bytes every 12 from 0x400.
    EXPECT_EQ(text_at(0x0c0), "\x96\xa9");
    EXPECT_EQ(text_at(0x0d0), "\x8e\xd1\x8a\xf3");
    // The literal is split after \x95 because a hex escape runs on through every hex digit:
    // "\x95A" would be a single escape, not the byte 0x95 followed by 'A'. The quoted element
    // keeps its comma and its two-byte character.
    EXPECT_EQ(text_at(0x0e0),
              "\x95"
              "A, Q");
    EXPECT_EQ(text_at(0x0f0), " Dee ");
    // Unquoted elements lose any blank after a comma, while the quoted "S," keeps its comma.
    EXPECT_EQ(text_at(0x400), "AK");
    EXPECT_EQ(text_at(0x40c), "RI");
    EXPECT_EQ(text_at(0x418), "S,");
    // Three values filled elements 0 to 2, so element 3, 12 bytes further on at 0x424, stays
    // empty.
    EXPECT_EQ(text_at(0x424), "");
    // game_title takes a single text, so the comma is part of the value instead of splitting it.
    EXPECT_EQ(text_at(0x000), "Hello, world");

    // "LONG" is 4 bytes against a 3-byte limit, five names are more than the array takes (four
    // were accepted above), and a quote left open or followed by more text counts as an unmatched
    // quote.
    const struct {
        const char* line;
        const char* said;  // in the one error
    } bad[] = {
        {"voice_switch_prefix = AK, LONG",
         "voice_switch_prefix[1] \"LONG\" is longer than 3 bytes"},
        {"default_character_name = a, b, c, d, e", "wrong number of values"},
        {"voice_switch_prefix = \"AK, RI", "unmatched quote"},
        {"voice_switch_prefix = \"AK\" RI", "unmatched quote"},
    };
    // Each bad line is parsed on its own and must give exactly one error containing the expected
    // words.
    for (const auto& b : bad) {
        SCOPED_TRACE(b.line);
        errors.clear();
        EXPECT_FALSE(build_config_record(b.line, record, errors));
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(b.said), std::string::npos) << errors[0];
    }
}

// Builds w × h pixels of four bytes each, in a pattern (i * 7 + i / 13, cut to a byte) that varies
// every byte, alpha included, so any copy that drops, reorders or shifts bytes fails the
// comparison.
Bytes picture_pixels(int w, int h) {
    Bytes p(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(i * 7 + i / 13);
    return p;
}

// Saves the pixels as a PNG through a soft image. The ASSERT inside returns from this helper only,
// so a failed save marks the test failed while the caller goes on.
void write_png(const std::string& path, const Bytes& pixels, int w, int h) {
    const int image = dxlib_make_soft_image(w, h);
    std::memcpy(dxlib_get_soft_image_pixels(image), pixels.data(), pixels.size());
    ASSERT_EQ(save_soft_image_png(path, image), 0);
    dxlib_delete_soft_image(image);
}

// Makes a 17-byte compiled script: a 16-byte header of six fields and the one closing code byte
// that the first field's size of 1 accounts for.
Bytes compiled_script(uint16_t lines) {
    Bytes b;
    test::put_u32(b, 1);  // rest size: the code's one closing byte
    test::put_u32(b, 1);
    test::put_u16(b, 0);
    test::put_u16(b, 0);
    // lines goes in the fifth header field; find_compiled_script reports a running total of these
    // fields over earlier scripts as flag_base, as the tests below check.
    test::put_u16(b, lines);
    test::put_u16(b, 0);
    b.push_back(0);
    return b;
}

TEST(MakeGame, EngineReadsTheGameFolderBack) {
    test::TempDir src;
    test::TempDir game{true};  // restores the current folder however the test ends
    // These are the source folders the tool reads; append2 is a patch folder whose files override
    // or add to those of the base folders.
    for (const char* sub : {"pictures", "jpeg", "music", "movies", "voice", "scripts", "append2"})
        ASSERT_TRUE(make_folder(src.file(sub)));
    src.write("config.txt", std::string("game_width = 800\ngame_height = 600\n"));
    const Bytes bg = picture_pixels(37, 21);
    const Bytes over = picture_pixels(5, 3);
    // bg01 exists both at 8 × 8 in pictures/ and at 5 × 3 in append2/; the engine should load the
    // patch folder's one.
    write_png(src.file("pictures/bg01.png"), picture_pixels(8, 8), 8, 8);
    write_png(src.file("pictures/bg02.png"), bg, 37, 21);
    write_png(src.file("append2/bg01.png"), over, 5, 3);
    Bytes jpeg;
    // JPEG is lossy, so ev01 is compared below with the engine's own decoding of the same bytes
    // rather than with bg.
    ASSERT_TRUE(encode_jpeg(bg.data(), 37, 21, 85, jpeg));
    src.write("jpeg/ev01.jpg", jpeg);
    const Bytes music = test::tone_ogg(100);
    // Music files are named by number; the engine looks up 3.ogg as BGM03.
    src.write("music/3.ogg", music);
    test::write_movie(src.file("movies/op01.mpg"), 16, 16, false);
    src.write("voice/v001.ogg", test::tone_ogg(50));
    // Compiled scripts are taken whatever the case of the extension; the second.CMP in append2
    // goes into the patch archive.
    src.write("scripts/_start.CMP", compiled_script(4));
    src.write("scripts/second.cmp", compiled_script(6));
    src.write("append2/second.CMP", compiled_script(2));

    std::vector<std::string> errors;
    // The game goes to a folder the tool must create, out, inside the temporary folder.
    ASSERT_TRUE(make_game_folder(src.path(), game.path() + "/out", errors)) << errors.front();

    const std::string out = game.path() + "/out";
    const std::string old_folder = current_folder();
    // open_archives reads the game in the current folder, so the current folder is switched to out
    // first and put back at the end.
    ASSERT_TRUE(set_current_folder(out));
    ASSERT_EQ(open_made_game(), 0);
    EXPECT_EQ(file_size("_CONFIG.VSK"), 4096);
    // Voices are copied as loose files into vk_cv/, and either case of the name is accepted.
    EXPECT_TRUE(file_exists("vk_cv/V001.ogg") || file_exists("vk_cv/v001.ogg"));

    // Copies a soft image's w × h × 4 bytes and deletes the image, so no lookup below leaves an
    // image behind.
    auto pixels_of = [](int image) {
        int w = 0, h = 0;
        dxlib_get_soft_image_size(image, &w, &h);
        const uint8_t* p = dxlib_get_soft_image_pixels(image);
        Bytes b(p, p + static_cast<size_t>(w) * h * 4);
        dxlib_delete_soft_image(image);
        return b;
    };
    // Names are looked up whatever their case: bg02.png is found as BG02, with its pixels
    // unchanged.
    EXPECT_EQ(pixels_of(load_archive_image("BG02")), bg);
    // The patch folder's 5 × 3 picture wins over the base picture of the same name.
    EXPECT_EQ(pixels_of(load_archive_image("bg01")), over);
    EXPECT_EQ(pixels_of(load_archive_image("EV01")),
              pixels_of(decode_jpeg_soft_image(jpeg.data(), jpeg.size())));

    ArchiveEntry e;
    // second exists in both scripts/ and append2/, and the lookup returns the patch archive's
    // copy.
    ASSERT_TRUE(find_compiled_script("SECOND", e));
    EXPECT_EQ(e.archive, "vk_apnd2.vsk");
    EXPECT_EQ(e.flag_base, 10u);  // after the base archive's 4 + 6 lines
    ASSERT_TRUE(find_compiled_script("_START", e));
    EXPECT_EQ(e.flag_base, 0u);
    // The archive holds the compiled script byte for byte.
    EXPECT_EQ(read_archive_entry(e), compiled_script(4));

    test::TempDir temp;
    // extract_archived_media writes into media_state.temp_folder, which is set here with its
    // trailing slash.
    media_state.temp_folder = temp.path() + "/";
    Bytes copied;
    // BGM03 is extracted as the Ogg file unchanged.
    ASSERT_TRUE(read_whole_file(extract_archived_media("BGM03", 1), copied));
    EXPECT_EQ(copied, music);
    // A movie is extracted under its file name; an empty path would mean it was not found.
    EXPECT_NE(extract_archived_media("op01.mpg", 0), "");
    set_current_folder(old_folder);
}

TEST(MakeGame, ScriptSourcesAreCompiledIntoTheScriptArchive) {
    test::TempDir src;
    test::TempDir game{true};
    ASSERT_TRUE(make_folder(src.file("scripts")));
    ASSERT_TRUE(make_folder(src.file("append1")));
    // _DEF.S defines #N, which start.s uses; both sources end their lines in CR LF.
    src.write("scripts/_DEF.S", std::string("defs\r\n#N\t5\r\n"));
    src.write("scripts/start.s", std::string("!V1=#N\r\n"));
    src.write("append1/extra.CMP", compiled_script(1));
    std::vector<std::string> errors;
    ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors)) << errors.front();
    // The compiled form is also written beside its source in the source folder.
    EXPECT_TRUE(file_exists(src.file("scripts/start.CMP")));

    ASSERT_EQ(open_made_game(), 0);
    ArchiveEntry e;
    ASSERT_TRUE(find_compiled_script("START", e));
    EXPECT_EQ(e.flag_base, 2u);  // after _DEF's two lines
    Bytes compiled;
    ASSERT_TRUE(read_whole_file(src.file("scripts/start.CMP"), compiled));
    // The archive entry equals that written .CMP file.
    EXPECT_EQ(read_archive_entry(e), compiled);
    // extra comes from append1 after the base archive's 2 lines of _DEF and 1 of start, so its
    // flag_base is 3.
    ASSERT_TRUE(find_compiled_script("EXTRA", e));
    EXPECT_EQ(e.flag_base, 3u);  // append archives go on counting

    // @NOSUCH is no known command, so the rebuild must fail with the single error shown, which
    // names the source upper-cased with its line number.
    src.write("scripts/start.s", std::string("@NOSUCH\r\n"));
    errors.clear();
    EXPECT_FALSE(make_game_folder(src.path(), game.path(), errors));
    EXPECT_EQ(errors, (std::vector<std::string>{"START.S:1: Syntax: NOSUCH"}));
}

TEST(MakeGame, BadSourcesAreReported) {
    test::TempDir src;
    test::TempDir game;
    ASSERT_TRUE(make_folder(src.file("pictures")));
    ASSERT_TRUE(make_folder(src.file("scripts")));
    // Three bad sources follow: a .png that is not a PNG, a 3-byte compiled script, and a config
    // line with an unknown name.
    src.write("pictures/broken.png", std::string("not a png"));
    src.write("scripts/short.cmp", std::string("abc"));
    src.write("config.txt", std::string("nonsense = 1\n"));
    std::vector<std::string> errors;
    EXPECT_FALSE(make_game_folder(src.path(), game.path(), errors));
    // Errors from pictures, scripts and config are collected together, one per bad file, instead
    // of stopping at the first.
    EXPECT_EQ(errors.size(), 3u);
}

// A picture larger than the engine takes would be a missing picture in the game: it is
// refused from its header, without decoding gigabytes of pixels.
TEST(MakeGame, PicturesLargerThanTheEngineTakesAreRefused) {
    // The tool's PNG limit and the engine's packed-image limit are the same value, so any picture
    // the tool takes, the engine can load.
    EXPECT_EQ(kMaxPngPixelBytes, kMaxPackedPixelBytes);
    test::TempDir src;
    test::TempDir game;
    ASSERT_TRUE(make_folder(src.file("pictures")));
    // png_claiming writes a header for a 16384 × 16384 picture: at four bytes a pixel that is 1
    // GiB, and the header alone is enough to refuse it.
    src.write("pictures/huge.png", test::png_claiming(16384, 16384));
    std::vector<std::string> errors;
    EXPECT_FALSE(make_game_folder(src.path(), game.path(), errors));
    // The error names the file and quotes the limit.
    EXPECT_EQ(errors, (std::vector<std::string>{
                          src.file("pictures/huge.png") +
                          ": larger than the engine takes (16384 a side, 256 MiB of pixels)"}));
}

// A picture is its samples scaled to 8 bits: the same picture written at 8 and at 16 bits (its
// 16-bit samples off the exact multiples of 257 by up to half a step), or through a palette,
// packs to the same pixels, with no gamma the file does not ask for.
TEST(MakeGame, PicturesAtEveryDepthPackToTheirSamples) {
    // 4 x 2 pixels: each an entry of the fixture's palette (alpha from its transparency).
    constexpr int kW = 4, kH = 2;
    // Each pixel's palette index. Every depth and form below is built from these same eight
    // pixels, so all cases expect one result.
    const uint8_t index[kW * kH] = {1, 0, 2, 3, 3, 2, 1, 1};
    const uint8_t palette[4][3] = {{10, 20, 30}, {200, 100, 50}, {0, 255, 128}, {255, 255, 255}};
    // Each palette entry's transparency, also used as the alpha samples of the RGBA and grey-alpha
    // forms.
    const uint8_t alpha[4] = {0, 128, 255, 255};
    // Each index's grey level, used by the grey forms.
    const uint8_t grey[4] = {64, 100, 200, 255};
    // Kind chooses which samples a pixel carries; each Case pairs a PNG colour type and depth with
    // a Kind.
    enum Kind { colour, colour_alpha, grey_only, grey_alpha };
    struct Case {
        const char* name;
        int type;
        int depth;
        Kind kind;
        int srgb = 0;  // as test::PngForm
    };
    // The sRGB and gamma forms of rgb16 must pack to the same 8-bit pixels as rgb8.
    const Case cases[] = {
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, colour},
        {"rgb16", PNG_COLOR_TYPE_RGB, 16, colour},
        {"rgb16_srgb", PNG_COLOR_TYPE_RGB, 16, colour, 1},
        {"rgb16_gamma", PNG_COLOR_TYPE_RGB, 16, colour, 2},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, colour},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, colour_alpha},
        {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, colour_alpha},
        {"palette_alpha", PNG_COLOR_TYPE_PALETTE, 8, colour_alpha},
        {"grey8", PNG_COLOR_TYPE_GRAY, 8, grey_only},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, grey_only},
        {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, grey_alpha},
        {"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, grey_alpha},
    };
    // A pixel's samples in the file's order, at 8 bits.
    auto samples_of = [&](Kind kind, int p) -> std::vector<uint16_t> {
        // The palette forms write the index itself; this lambda gives the samples that index
        // stands for in the other forms.
        const uint8_t i = index[p];
        switch (kind) {
            case colour:
                return {palette[i][0], palette[i][1], palette[i][2]};
            case colour_alpha:
                return {palette[i][0], palette[i][1], palette[i][2], alpha[i]};
            case grey_only:
                return {grey[i]};
            case grey_alpha:
                return {grey[i], alpha[i]};
        }
        // Unreached for the four Kinds; it keeps every path of the lambda returning a value.
        return {};
    };
    test::TempDir src;
    test::TempDir game{true};
    ASSERT_TRUE(make_folder(src.file("pictures")));
    for (const Case& c : cases) {
        std::vector<uint16_t> samples;
        for (int p = 0; p < kW * kH; ++p) {
            // A palette picture stores only one index per pixel.
            if (c.type == PNG_COLOR_TYPE_PALETTE) {
                samples.push_back(index[p]);
                continue;
            }
            for (uint16_t v : samples_of(c.kind, p)) {
                // off runs from -128 to 128 as the sample count grows, so each 16-bit sample lands
                // within half a step of 257 around v * 257. For v = 200, 51400 + off spans 51272
                // to 51528, and dividing by 257 rounds back to 200 (199.5 to 200.5).
                const int off = static_cast<int>(samples.size() * 37 % 257) - 128;
                // The clamp keeps 0 - 128 and 255 * 257 + 128 inside 0 to 65535; 8-bit cases take
                // v unchanged.
                samples.push_back(
                    static_cast<uint16_t>(c.depth == 8 ? v : std::clamp(v * 257 + off, 0, 65535)));
            }
        }
        test::PngForm form{c.name, c.type, c.depth};
        form.srgb = c.srgb;
        // The palette carries a transparency chunk only in the palette_alpha case, so plain
        // palette pixels get full alpha.
        form.transparency = c.type == PNG_COLOR_TYPE_PALETTE && c.kind == colour_alpha;
        form.samples = &samples;
        // Each case becomes one PNG named after it, and all of them are packed in a single build.
        src.write(std::string("pictures/") + c.name + ".png", test::write_png(form, kW, kH));
    }
    std::vector<std::string> errors;
    ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors)) << errors.front();
    ASSERT_EQ(open_made_game(), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes expected;
        for (int p = 0; p < kW * kH; ++p) {
            const std::vector<uint16_t> v = samples_of(c.kind, p);
            // Expected pixels are in B, G, R, A order; a grey pixel repeats its level in all three
            // colours.
            const bool is_grey = c.kind == grey_only || c.kind == grey_alpha;
            const uint16_t r = v[0], g = is_grey ? v[0] : v[1], b = is_grey ? v[0] : v[2];
            // Forms without alpha expect 255; grey_alpha takes its second sample as alpha.
            const uint16_t a = c.kind == colour_alpha ? v[3] : c.kind == grey_alpha ? v[1] : 255;
            for (uint16_t byte : {b, g, r, a})
                expected.push_back(static_cast<uint8_t>(byte));
        }
        // Each picture is looked up by its case name, so the names must be distinct.
        const int image = load_archive_image(c.name);
        ASSERT_GE(image, 0);
        const uint8_t* pixels = dxlib_get_soft_image_pixels(image);
        // Only the first kW * kH * 4 bytes are compared.
        EXPECT_EQ(Bytes(pixels, pixels + expected.size()), expected);
        dxlib_delete_soft_image(image);
    }
}

// When the game folder cannot be made nothing is built: the one error, naming the folder and
// the reason, stands alone, without the warnings an empty configuration record would bring
// nor a message for each file it would have held.
TEST(MakeGame, AnErrorThatStopsTheBuildIsTheOnlyMessage) {
    test::TempDir src;
    ASSERT_TRUE(make_folder(src.file("scripts")));
    // These sources would build on their own, so any other message could only come from the build
    // going ahead.
    src.write("scripts/_DEF.S", std::string("; macros\r\n"));
    src.write("scripts/_start.S", std::string("!S1 = 1\r\nHello.\r\n"));
    // A regular file stands at one output path; it must survive the failed build unchanged.
    src.write("a file", std::string("kept"));
    // This is a link whose target does not exist.
    test::make_odd_entry(test::OddEntry::dangling_link, src.file("dangling"));
    // None of these output paths can be created as a folder, each for its own system reason: a
    // missing parent, an existing file, a dangling link and a device file.
    const struct {
        std::string out;
        const char* why;
    } cases[] = {
        {src.file("no such folder/game"), "No such file or directory"},
        {src.file("a file"), "Not a directory"},
        {src.file("dangling"), "File exists"},
        {"/dev/null", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        // The exact message is the path, what failed, then the system's reason text.
        const std::string said = c.out + ": cannot create the game folder: " + c.why;
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        // A warnings list is passed so that any warning would show; it must stay empty.
        EXPECT_FALSE(make_game_folder(src.path(), c.out, errors, &warnings));
        EXPECT_EQ(errors, std::vector<std::string>{said});
        EXPECT_TRUE(warnings.empty()) << warnings.front();

        const std::string err = src.file("err.txt");
        // The same failure through the program gives exit status 1 and the message, prefixed with
        // the program name, as the only line on stderr.
        EXPECT_EQ(
            test::run_tool("vesk-mkgame", "'" + src.path() + "' '" + c.out + "' 2>'" + err + "'"),
            1);
        std::string text;
        ASSERT_TRUE(read_whole_file(err, text));
        EXPECT_EQ(text, "vesk-mkgame: " + said + "\n");
    }
    // The file that stood at the output path is not written over.
    std::string kept;
    EXPECT_TRUE(read_whole_file(src.file("a file"), kept));
    EXPECT_EQ(kept, "kept");
}

// Pipes, links and folders named like sources are not read (a pipe would hold the tool
// for good); the game is made from the real sources.
TEST(MakeGame, OddEntriesInTheSourceFolderAreNotRead) {
    // Each odd entry kind is tried in a fresh pair of folders; names like odd.S and odd2.CMP would
    // be taken as sources if they were read.
    for (test::OddEntry kind : test::kOddEntries) {
        SCOPED_TRACE(test::odd_entry_name(kind));
        test::TempDir src;
        test::TempDir game{true};
        ASSERT_TRUE(make_folder(src.file("scripts")));
        ASSERT_TRUE(make_folder(src.file("pictures")));
        src.write("scripts/_DEF.S", std::string("defs\r\n"));
        src.write("scripts/start.s", std::string("!V1=1\r\n"));
        write_png(src.file("pictures/bg01.png"), picture_pixels(4, 4), 4, 4);
        for (const char* name : {"scripts/odd.S", "scripts/odd2.CMP", "pictures/odd.png"})
            test::make_odd_entry(kind, src.file(name));
        std::vector<std::string> errors, warnings;  // the checks read the sources too
        ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors, &warnings)) << errors.front();
        ASSERT_EQ(open_made_game(), 0);
        ArchiveEntry e;
        // The real source still compiles beside the odd entries.
        EXPECT_TRUE(find_compiled_script("START", e));
        // No archive entry is made under an odd entry's name.
        EXPECT_FALSE(find_compiled_script("ODD", e));
        EXPECT_FALSE(find_compiled_script("ODD2", e));
        EXPECT_TRUE(archive_image_exists("BG01"));
        EXPECT_FALSE(archive_image_exists("ODD"));
    }
}

TEST(MakeGame, ManyPicturesKeepTheirOrderAndABrokenOneIsLeftOut) {
    test::TempDir src;
    test::TempDir game;
    ASSERT_TRUE(make_folder(src.file("pictures")));
    // More pictures than workers, of sizes that finish out of order, and a broken one with
    // the longest name, so that the index is smaller than the room kept for it.
    std::vector<ArchiveWriterEntry> expected;
    for (int i = 0; i < 40; ++i) {
        // Sizes vary with i: i = 1 gives 40 × 13 and i = 6 gives 25 × 8, so packing times differ
        // and the pictures finish out of order.
        const int w = 3 + (i * 37) % 200;
        const int h = 2 + (i * 11) % 60;
        const Bytes pixels = picture_pixels(w, h);
        char name[16];
        // The names run P00 to P39, and two digits keep them in name order.
        std::snprintf(name, sizeof name, "P%02d", i);
        write_png(src.file(std::string("pictures/") + name + ".png"), pixels, w, h);
        // The expected archive is built separately, with encode_packed_image and build_archive,
        // from the good pictures in name order.
        expected.push_back({name, encode_packed_image(pixels.data(), w, h), 0, APPEND_IMAGE});
    }
    // P20_BROKEN sorts between P20 and P21, in the middle of the run.
    src.write("pictures/P20_BROKEN.png", std::string("not a png"));
    std::vector<std::string> errors;
    // The build fails over the one broken picture but still writes the archive of the rest.
    EXPECT_FALSE(make_game_folder(src.path(), game.path(), errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("P20_BROKEN.png: not a PNG picture"), std::string::npos);
    Bytes archive;
    ASSERT_TRUE(read_whole_file(game.file("vk_gra.vsk"), archive));
    // Byte-for-byte equality shows the entries are ordered by name, not by finishing time, and the
    // broken picture leaves no gap or stray entry.
    EXPECT_EQ(archive, build_archive(ArchiveFamily::graphics, expected));
}

TEST(MakeGame, CommandLine) {
    test::TempDir src;
    test::TempDir game;
    src.write("config.txt", std::string("game_width = 640\n"));
    const std::string tool = std::string(VESK_BINARY_DIR) + "/vesk-mkgame";
    // --help succeeds and a run without arguments fails; std::system reports the program's exit
    // status, nonzero on failure.
    EXPECT_EQ(std::system((tool + " --help > /dev/null").c_str()), 0);
    EXPECT_NE(std::system((tool + " 2> /dev/null").c_str()), 0);
    // With only a config file, the program still writes the config record and the script and
    // graphics archives.
    ASSERT_EQ(std::system((tool + " '" + src.path() + "' '" + game.path() + "'").c_str()), 0);
    EXPECT_EQ(file_size(game.file("_CONFIG.VSK")), 4096);
    EXPECT_TRUE(file_exists(game.file("vk_scr.vsk")));
    EXPECT_TRUE(file_exists(game.file("vk_gra.vsk")));
}

// WADY files named by number become the streamed music archive; a folder left out on the
// command line (here the Ogg music) is not built, so the streamed music is the one played.
TEST(MakeGame, WadyMusicAndLeftOutFolders) {
    test::TempDir src;
    test::TempDir game{true};
    ASSERT_TRUE(make_folder(src.file("music")));
    ASSERT_TRUE(make_folder(src.file("wady")));
    src.write("music/1.ogg", test::tone_ogg(100));
    // A short WADY sound made by encode_wady; the same bytes are stored under two names.
    const Bytes piece = encode_wady({0, 900, 1800, 900, 0, -900}, 2, 22050, 1);
    src.write("wady/1.wady", piece);
    // A numbered name becomes M01, and any other name is upper-cased, as the index checked below
    // shows.
    src.write("wady/theme.WADY", piece);
    const std::string tool = std::string(VESK_BINARY_DIR) + "/vesk-mkgame";
    // --without music skips the music/ folder, so no Ogg music archive is written.
    ASSERT_EQ(
        std::system((tool + " --without music '" + src.path() + "' '" + game.path() + "'").c_str()),
        0);
    EXPECT_FALSE(file_exists(game.file("vk_ogm.vsk")));

    ASSERT_EQ(open_made_game(), 0);
    // wady_music tells the engine to play music from the WADY archive.
    EXPECT_EQ(archive_state.wady_music, 1);
    EXPECT_EQ(archive_state.wady.names.items, (std::vector<std::string>{"M01", "THEME"}));
    // The index's first entry, read back from vk_bgm.vsk, is the WADY file unchanged.
    ArchiveEntry e{"vk_bgm.vsk", archive_state.wady.offsets[0], archive_state.wady.sizes[0]};
    EXPECT_EQ(read_archive_entry(e), piece);

    // Without --without both music archives are made; a file that is no WADY sound is refused.
    src.write("wady/2.wady", std::string("RIFF...."));
    std::vector<std::string> errors;
    // Without a left-out folder the build also packs the Ogg music, and the RIFF file fails the
    // build as its one error.
    EXPECT_FALSE(make_game_folder(src.path(), game.path(), errors));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("not a WADY sound"), std::string::npos) << errors[0];
    // The failing WADY file does not stop vk_ogm.vsk from being written.
    EXPECT_TRUE(file_exists(game.file("vk_ogm.vsk")));
}

// vesk-mkgame names what a made game lacks for the screens its player can reach, without
// failing the build.
TEST(MakeGame, WarnsWhatTheSystemScreensLack) {
    test::TempDir src;
    test::TempDir game;
    ASSERT_TRUE(make_folder(src.file("scripts")));
    ASSERT_TRUE(make_folder(src.file("pictures")));
    src.write("scripts/_DEF.S", std::string("; macros\r\n"));
    // The script saves (!S1), shows text and offers a choice, so it reaches the message window,
    // backlog, choices, save screens and confirmation panel.
    src.write("scripts/_start.S",
              std::string("!S1 = 1\r\nHello.\r\n@SELECT V1\r\n{\r\n<One\r\n}\r\n"));
    // text_colour = 0xFFFFFF sets element 0 only, which leaves text_colour[2] at 0;
    // click_mark_cells is set, so its warning stays away in this run.
    src.write("config.txt", std::string("text_colour = 0xFFFFFF\nclick_mark_cells = 4\n"));
    const std::string tool = std::string(VESK_BINARY_DIR) + "/vesk-mkgame";
    const std::string run =
        tool + " '" + src.path() + "' '" + game.path() + "' 2> '" + src.file("err.txt") + "'";
    // Warnings go to stderr with the prefix "vesk-mkgame: warning: " and leave the exit status at
    // 0.
    ASSERT_EQ(std::system(run.c_str()), 0);
    std::string err;
    ASSERT_TRUE(read_whole_file(src.file("err.txt"), err));
    // The first expected text is a whole line, prefix included; the rest are only the beginnings
    // of warnings.
    for (const char* expected : {
             "vesk-mkgame: warning: confirmation panel: no picture sys_panel_y1: no Yes or No "
             "button is drawn or can be clicked",
             "confirmation panel: no picture sys_panel: the question is invisible",
             "message window: no picture sys_tw:",
             "message window: no picture sys_clickw:",
             "message window: window0_text_width is 0:",
             "text colours: text_colour[2] is 0: choice texts are black",
             "choices: no picture sys_sel2:",
             "save and load screen: no picture sys_sv1:",
             "backlog: no picture sys_bl_base:",
             "settings screen: settings_button is 0:",
             "settings screen: settings_button_64_70[0] is 0: there is no OK button",
             "save and load screen: save_back_button[0] is 0:",
         })
        EXPECT_NE(err.find(expected), std::string::npos) << expected << "\n" << err;

    // With the panel's pictures and the colours set those warnings go; screens the scripts
    // never reach are not asked for.
    for (const char* name : {"sys_panel", "sys_panel_y1", "sys_panel_y2", "sys_panel_n1",
                             "sys_panel_n2", "sys_panel_o1", "sys_panel_o2"})
        write_png(src.file(std::string("pictures/") + name + ".png"), picture_pixels(4, 4), 4, 4);
    // Eight colours fill text_colour, and click_mark_cells is no longer set.
    src.write("config.txt", std::string("text_colour = 1, 2, 3, 4, 5, 6, 7, 8\n"));
    // A script that only shows text reaches no choice, backlog or panel, so no warning names them.
    src.write("scripts/_start.S", std::string("Hello.\r\n"));
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors, &warnings));
    for (const std::string& w : warnings) {
        EXPECT_EQ(w.find("confirmation panel"), std::string::npos) << w;
        EXPECT_EQ(w.find("text colours"), std::string::npos) << w;
        EXPECT_EQ(w.find("backlog"), std::string::npos) << w;
        EXPECT_EQ(w.find("choices"), std::string::npos) << w;
    }
    // The click-mark warning, given here in full, returns now that click_mark_cells is 0.
    EXPECT_NE(std::find(warnings.begin(), warnings.end(),
                        "message window: click_mark_cells is 0: no mark shows that the game "
                        "waits for a click"),
              warnings.end());
}

// The game maker's warnings that begin with one of `prefixes`, a line each.
std::string warnings_about(const test::TempDir& src, const test::TempDir& game,
                           std::initializer_list<std::string_view> prefixes) {
    std::vector<std::string> errors, warnings;
    // The build is expected to succeed, but warnings are gathered even if it does not.
    EXPECT_TRUE(make_game_folder(src.path(), game.path(), errors, &warnings));
    std::string all;
    // Warnings keep the tool's order; one that matched two prefixes would be added twice.
    for (const std::string& w : warnings)
        for (const std::string_view prefix : prefixes)
            if (w.starts_with(prefix)) all += w + "\n";
    return all;
}

// A game that opens the dictionary is told of each of its pictures that is missing: the
// page, the six buttons and the picture of each entry mon_dic holds.
TEST(MakeGame, WarnsWhatTheDictionaryLacks) {
    test::TempDir src;
    test::TempDir game;
    ASSERT_TRUE(make_folder(src.file("scripts")));
    ASSERT_TRUE(make_folder(src.file("pictures")));
    src.write("scripts/_DEF.S", std::string("; macros\r\n"));
    // @DICT reaches the dictionary screen.
    src.write("scripts/_start.S", std::string("@DICT 1\r\n@DICT 0\r\n"));
    // MON_DIC declares MAX,3 but holds only entries 001 and 003, so only those two get a picture
    // warning.
    src.write("scripts/MON_DIC.S",
              std::string("#RULE_DIC\r\nMAX,3\r\n:001\r\nA word.\r\n:003\r\nAnother.\r\n"));
    src.write("config.txt", std::string());
    // The names' cases differ, and the PNGs are written under exactly these names.
    const char* const pictures[] = {"sys_mp_base",  "SYS_MP_BAR",   "SYS_MP_BACK1",
                                    "SYS_MP_NEXT1", "SYS_MP_EXIT1", "SYS_MP_UP1",
                                    "SYS_MP_DOWN1", "mondic001",    "mondic003"};
    // Each call rebuilds the game from the sources as they stand.
    auto dictionary_warnings = [&] { return warnings_about(src, game, {"dictionary: "}); };

    // Every picture must be named in a warning of the form "dictionary: no picture NAME: reason".
    const std::string before = dictionary_warnings();
    for (const char* name : pictures)
        EXPECT_NE(before.find(std::string("dictionary: no picture ") + name + ": "),
                  std::string::npos)
            << name << "\n"
            << before;
    // The reason tells what the player would see.
    EXPECT_NE(before.find("no picture SYS_MP_EXIT1: the exit button is invisible"),
              std::string::npos);
    EXPECT_NE(before.find("no picture mondic003: entry 3 shows no picture"), std::string::npos);
    EXPECT_EQ(before.find("mondic002"), std::string::npos) << before;  // no such entry

    // Once every picture is present, a rebuild gives no dictionary warning.
    for (const char* name : pictures)
        write_png(src.file(std::string("pictures/") + name + ".png"), picture_pixels(4, 4), 4, 4);
    EXPECT_EQ(dictionary_warnings(), "");
}

// A game that opens the map screen is told of each picture it lacks among those its mapctrl
// lets the player see: the base map, the lit map, the buttons mapctrl places and every page
// a player can reach (the previous-page button leads down to page 1 through pages no place
// opens). One that opens the course select is told of each of its pictures.
TEST(MakeGame, WarnsWhatTheMapAndTheCourseSelectLack) {
    test::TempDir src;
    test::TempDir game;
    ASSERT_TRUE(make_folder(src.file("scripts")));
    ASSERT_TRUE(make_folder(src.file("pictures")));
    src.write("scripts/_DEF.S", std::string("; macros\r\n"));
    // @MAP with a name opens the map screen and @MAP without one opens the course select, so both
    // screens are reached.
    src.write("scripts/_start.S", std::string("@MAP CAPE\r\n@MAP\r\n"));
    // SIZE, BACK, EXIT and EXIT2 set up the page buttons, places 2 and 4 lead to pages 2 and 4,
    // and the 120 line asks for no page.
    src.write("scripts/MAPCTRL.S",
              std::string("#RULE_ETC\r\nSIZE,40,40\r\nBACK,10,10,50,50\r\nEXIT,60,10,90,50\r\n"
                          "EXIT2,60,10,90,50\r\n2,100,100\r\n4,200,200\r\n120,1,1\r\n"));
    src.write("config.txt", std::string());
    // These are full warnings or their beginnings. page03 is asked for though no place opens it,
    // since the previous-page button leads down from page 4 through it.
    const char* const pictures[] = {
        "map screen: no picture map_base1: the map screen is black",
        "map screen: no picture map_base2: no place lights up under the mouse",
        "map screen: no picture SYS_MP_BACK1: a page's previous-page button is invisible",
        "map screen: no picture SYS_MP_BACK2: a page's previous-page button vanishes",
        "map screen: no picture SYS_MP_EXIT1: a page's back-to-the-map button is invisible",
        "map screen: no picture SYS_MP_EXIT2: ",
        "map screen: no picture page01: page 1 is black",
        "map screen: no picture page02: ",
        "map screen: no picture page03: ",
        "map screen: no picture page04: ",
        "course select: no picture sys_cs_base: ",
        "course select: no picture sys_cs_a1: ",
        "course select: no picture sys_cs_b1: ",
        "course select: no picture sys_cs_c1: ",
        "course select: no picture sys_cs_c3: the third course's panel is not drawn while it is "
        "locked",
        "course select: no picture sys_cs_a2: ",
        "course select: no picture sys_cs_b2: ",
        "course select: no picture sys_cs_c2: ",
        "course select: no picture sys_cs_d1: ",
        "course select: no picture sys_cs_d2: ",
        "course select: no picture sys_cs_e1: ",
        "course select: no picture sys_cs_e2: ",
    };
    auto screen_warnings = [&] {
        return warnings_about(src, game, {"map screen: ", "course select: "});
    };

    const std::string before = screen_warnings();
    for (const char* warning : pictures)
        EXPECT_NE(before.find(warning), std::string::npos) << warning << "\n" << before;
    // No NEXT or NEXT2 button, no page past the last place's, no place 120.
    for (const char* absent : {"SYS_MP_NEXT", "page05", "page120"})
        EXPECT_EQ(before.find(absent), std::string::npos) << absent << "\n" << before;

    for (const char* warning : pictures) {
        const std::string_view w = warning;
        // 11 is the length of "no picture ", so the name starts at the picture's name and runs to
        // the next colon: "map screen: no picture page01: page 1 is black" gives page01.
        const size_t name = w.find("no picture ") + 11;
        const std::string file(w.substr(name, w.find(':', name) - name));
        write_png(src.file("pictures/" + file + ".png"), picture_pixels(4, 4), 4, 4);
    }
    // Once every named picture exists, neither screen warns.
    EXPECT_EQ(screen_warnings(), "");
}

// Each screen is asked for only when a script reaches it.
TEST(MakeGame, WarnsByWhatTheScriptsReach) {
    // Each case builds a game from _DEF, one _start script and a config, with an optional
    // definition script and picture, then checks the warnings for one text and for the lack of
    // another.
    struct Case {
        const char* script;
        const char* config;
        const char* warning;  // expected, or nullptr for none of `absent`
        const char* absent;
        const char* definition = nullptr;  // a second script, "NAME.S" then its text
        const char* definition_text = nullptr;
        const char* picture = nullptr;  // a picture the game has
    };
    // kView holds VIEW_0 (the tabs), VIEW_1 of TYPE 0 whose PLATE name keeps the blank before its
    // ";;" note, and VIEW_2 of TYPE 4 whose GRA names LABEL and BG_X, which no case finds asked
    // for.
    constexpr const char* kView =
        "#RULE_VIEWER\r\n:VIEW_0\r\n{\r\n}\r\n"
        ":VIEW_1\r\n{\r\nTYPE:0\r\nGRA:GAL_A,GAL_B\r\nPLATE:GAL_LOCK ;; "
        "locked\r\n}\r\n"
        ":VIEW_2\r\n{\r\nTYPE:4\r\nGRA:LABEL,BG_X\r\n}\r\n";
    // kViewWithoutTabs has no VIEW_0 section, so VIEWER does nothing.
    constexpr const char* kViewWithoutTabs = "#RULE_VIEWER\r\n:VIEW_1\r\n{\r\nTYPE:2\r\n}\r\n";
    // Scenes: the header's GRA has the thumbnails drawn; a page's GRA alone does not.
    constexpr const char* kScenes =
        "#RULE_VIEWER\r\n:VIEW_0\r\n{\r\n}\r\n"
        ":VIEW_1\r\n{\r\nTYPE:1\r\nGRA:SC_A,SC_B\r\n1:10,20\r\nSET:1\r\n}\r\n"
        "{\r\n1:5,START.L1,The first scene,SC_THUMB1\r\n}\r\n";
    constexpr const char* kScenesWithoutHeaderPictures =
        "#RULE_VIEWER\r\n:VIEW_0\r\n{\r\n}\r\n"
        ":VIEW_1\r\n{\r\nTYPE:1\r\n1:10,20\r\nSET:1\r\n}\r\n"
        "{\r\nGRA:SC_A,SC_B\r\n1:5,START.L1,The first scene,SC_THUMB1\r\n}\r\n";
    // CGs likewise; a thumbnail's marks are no part of its picture's name ("\x81\xaa" up).
    constexpr const char* kCgs =
        "#RULE_VIEWER\r\n:VIEW_0\r\n{\r\n}\r\n"
        ":VIEW_1\r\n{\r\nTYPE:0\r\nGRA:CG_P,CG_Q\r\n1:10,20\r\nSET:1\r\n}\r\n"
        "{\r\n1:CG_THUMB1\x81\xaa,CG_A,CG_B\r\n}\r\n";
    // The gallery looks a name up as stored: a blank beside it is part of it.
    constexpr const char* kCgsWithABlank =
        "#RULE_VIEWER\r\n:VIEW_0\r\n{\r\n}\r\n"
        ":VIEW_1\r\n{\r\nTYPE:0\r\nGRA:CG_P,CG_Q\r\n1:10,20\r\nSET:1\r\n}\r\n"
        "{\r\n1:CG_THUMB1 ,CG_A\r\n}\r\n";
    // A blank after the comma stays in front of the thumbnail's name.
    constexpr const char* kScenesWithABlank =
        "#RULE_VIEWER\r\n:VIEW_0\r\n{\r\n}\r\n"
        ":VIEW_1\r\n{\r\nTYPE:1\r\nGRA:SC_A,SC_B\r\n1:10,20\r\nSET:1\r\n}\r\n"
        "{\r\n1:5,START.L1,The first scene, SC_THUMB1\r\n}\r\n";
    // Here GRA sits only in the page block, so the thumbnails go unasked for while the GRA
    // pictures are.
    constexpr const char* kCgsWithoutHeaderPictures =
        "#RULE_VIEWER\r\n:VIEW_0\r\n{\r\n}\r\n"
        ":VIEW_1\r\n{\r\nTYPE:0\r\n1:10,20\r\nSET:1\r\n}\r\n"
        "{\r\nGRA:CG_P,CG_Q\r\n1:CG_THUMB1,CG_A\r\n}\r\n";
    // One map section, Hill, whose label line carries a note after a tab.
    constexpr const char* kMap = "#RULE_MAP_OLD\r\n:Hill\t;; the first map\r\n*,1,2,3,4\r\n";
    // Opens the click map's hill section; labels are compared upper-cased, as the DALE case shows.
    constexpr const char* kClickMap = "@CLICKMAP hill\r\n{\r\n<One\r\n}\r\n";
    // 2 × 4 = 8 slots a page. Ten auto saves from page 9's first slot run 2 slots into page 10,
    // the quick-save page, and ten quick saves from page 10 run past the last page.
    constexpr const char* kSmallPages =
        "save_columns = 2\nsave_rows = 4\nsave_pages = 10\nauto_save_page = 9\n"
        "quick_save_page = 10\n";
    // The cases are grouped by what the script reaches. Inline @IF commands with their ";;" notes
    // count. With five rows a page holds ten slots, so the save rotation fits.
    const Case cases[] = {
        {">NAME\r\n", "", "message window: no picture sys_np:", nullptr},
        {">NAME\r\n", "name_plate_mode = 1\n", nullptr, "sys_np"},
        {"@VIEWER 1\r\n", "", "gallery: no definition script _view:", nullptr},
        {"@IF V1=0 @VIEWER 1 ;; inline\r\n", "", "gallery: no definition script _view:", nullptr},
        {"@IF V1=0 !S1 = 1 ;; saving\r\n", "", "backlog: no picture sys_bl_base:", nullptr},
        {"@MAP CAPE\r\n", "", "map screen: no definition script mapctrl:", nullptr},
        {"@MAP\r\n", "", nullptr, "mapctrl"},
        {"@MAP\r\n", "", "course select: no picture sys_cs_base:", "map screen"},
        {"@MAP CAPE\r\n", "", "map screen: no definition script mapctrl:", "course select"},
        {"@MAP CAPE\r\n", "", nullptr, "map screen: no picture"},  // without mapctrl
        {"@LOAD 0\r\n", "", "save and load screen: no picture sys_ld1:", "backlog"},
        {"!V1=1\r\n", "", nullptr, "save and load"},
        {"!V1=1\r\n", "game_width = 800\n", "game screen: screen_size_selector is 0:", nullptr},
        {"!V1=1\r\n", "screen_size_selector = 255\ngame_width = 800\n", nullptr, "game screen"},
        {"@VIEWER 1\r\n", "",
         "gallery: no picture \"GAL_LOCK \" (its blanks are part of it): locked items have no "
         "plate",
         "BG_X", "_VIEW.S", kView},
        {"@VIEWER 1\r\n", "", "character viewer: no picture charview_panel:", "LABEL", "_VIEW.S",
         kView},
        {"@VIEWER 1\r\n", "", "gallery: no picture SC_THUMB1: an unlocked scene shows an empty box",
         nullptr, "_VIEW.S", kScenes},
        {"@VIEWER 1\r\n", "", "gallery: no picture SC_A:", "SC_THUMB1", "_VIEW.S",
         kScenesWithoutHeaderPictures},
        {"@VIEWER 1\r\n", "", "gallery: no picture CG_THUMB1: an unlocked CG shows an empty box",
         "CG_A", "_VIEW.S", kCgs},
        {"@VIEWER 1\r\n", "", "gallery: no picture CG_P:", "CG_THUMB1", "_VIEW.S",
         kCgsWithoutHeaderPictures},
        {"@VIEWER 1\r\n", "", nullptr, "CG_THUMB1", "_VIEW.S", kCgs, "CG_THUMB1"},
        {"@VIEWER 1\r\n", "",
         "gallery: no picture \"CG_THUMB1 \" (its blanks are part of it): an unlocked CG shows "
         "an empty box",
         nullptr, "_VIEW.S", kCgsWithABlank, "CG_THUMB1"},
        {"@VIEWER 1\r\n", "",
         "gallery: no picture \" SC_THUMB1\" (its blanks are part of it): an unlocked scene "
         "shows an empty box",
         nullptr, "_VIEW.S", kScenesWithABlank, "SC_THUMB1"},
        {"!V1=1\r\n", "", "settings screen: no picture sys_pv1:", nullptr, "_SYSTEM.S",
         "#RULE_ETC\r\nFILTER_PAGE,1,2,3,4\r\n"},
        {"!V1=1\r\n", "", nullptr, "sys_pv1", "_SYSTEM.S", "#RULE_ETC\r\nVOLUME_KNOB,4\r\n"},
        // Definition sections the scripts open.
        {"@VIEWER 1\r\n", "", nullptr, "section", "_VIEW.S", kView},
        {"@VIEWER 1\r\n", "",
         "gallery: _view has no :VIEW_0 section (the tabs): VIEWER does nothing", nullptr,
         "_VIEW.S", kViewWithoutTabs},
        {"@VIEWER 3\r\n@VIEWER 2\r\n", "", "gallery: _view has no :VIEW_3 section: VIEWER 3 opens",
         ":VIEW_2", "_VIEW.S", kView},
        {kClickMap, "", nullptr, "click map", "_MAP.S", kMap},
        {"@CLICKMAP Dale\r\n{\r\n<One\r\n}\r\n", "",
         "click map: _map has no :DALE section: CLICKMAP DALE is passed over", nullptr, "_MAP.S",
         kMap},
        // The screens match the label line whole: a blank before a note is part of it.
        {kClickMap, "", "click map: _map has no :HILL section", nullptr, "_MAP.S",
         "#RULE_MAP_OLD\r\n:HILL ;; a blank too many\r\n"},
        // The backlog's voice icons, once a page can record a voice.
        {"!S1 = 1\r\n@CV v01\r\nHello.\r\n", "", "backlog: no picture sys_bl_vr1:", nullptr},
        {"!S1 = 1\r\nHello[cv v01].\r\n", "", "backlog: no picture sys_bl_vr1:", nullptr},
        {"!S1 = 1\r\nHello.\r\n", "", nullptr, "sys_bl_vr1"},
        {"@CV v01\r\n", "", nullptr, "sys_bl_vr1"},
        // Auto and quick saves rotate through ten slots, whatever a page holds.
        {"!V1=1\r\n", kSmallPages,
         "auto and quick saves: a page holds 8 slots (save_columns x save_rows) but "
         "auto_save_page 9 keeps ten auto saves from its first slot: they run on into the "
         "quick-save page and delete its saves",
         nullptr},
        {"!V1=1\r\n", kSmallPages,
         "quick_save_page 10 keeps ten quick saves from its first slot: they run on past the "
         "page; some land in slots that no page shows",
         nullptr},
        {"!V1=1\r\n", "save_columns = 2\nsave_rows = 4\nquick_save_page = 3\n",
         "quick_save_page 3 keeps ten quick saves", "auto_save_page"},
        {"!V1=1\r\n", "save_columns = 2\nsave_rows = 5\nsave_pages = 10\nauto_save_page = 9\n",
         nullptr, "auto and quick saves"},
        {"!V1=1\r\n", "save_columns = 2\nsave_rows = 4\n", nullptr, "auto and quick saves"},
        // Compile warnings come through vesk-build's own code.
        {"@SLEEP 60000\r\n", "", "_START.S:1: SLEEP: 60000 does not fit its operand", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        test::TempDir src;
        test::TempDir game;
        ASSERT_TRUE(make_folder(src.file("scripts")));
        src.write("scripts/_DEF.S", std::string("; macros\r\n"));
        src.write("scripts/_start.S", std::string(c.script));
        // Every case writes config.txt, even when the config is empty.
        src.write("config.txt", std::string(c.config));
        if (c.definition != nullptr)
            src.write(std::string("scripts/") + c.definition, std::string(c.definition_text));
        // The pictures folder is made only when a case has a picture, so the other cases run
        // without one.
        if (c.picture != nullptr) {
            ASSERT_TRUE(make_folder(src.file("pictures")));
            write_png(src.file(std::string("pictures/") + c.picture + ".png"), picture_pixels(4, 4),
                      4, 4);
        }
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        // Every case must build: warnings never fail a build.
        ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors, &warnings));
        // All warnings are joined with newlines, so a single find covers them all.
        std::string all;
        for (const std::string& w : warnings)
            all += w + "\n";
        if (c.warning != nullptr) {
            EXPECT_NE(all.find(c.warning), std::string::npos) << all;
        }
        if (c.absent != nullptr) {
            EXPECT_EQ(all.find(c.absent), std::string::npos) << all;
        }
    }
}

// Music, voices, sound effects and movies, in their own folders and in a patch folder, are
// checked as pictures are: one the engine could not play is an error that fails the build and
// is left out of the game; one it plays goes in.
TEST(MakeGame, SoundsAndMoviesTheEngineCannotPlayAreRefused) {
    test::TempDir scratch;
    // A 16 × 16 MPEG program stream.
    test::write_movie(scratch.file("m.mpg"), 16, 16, false);
    Bytes movie;
    ASSERT_TRUE(read_whole_file(scratch.file("m.mpg"), movie));
    // A transport stream that starts inside a packet plays.
    test::write_movie(scratch.file("ts.mpg"), 16, 16, false, AV_CODEC_ID_MPEG1VIDEO, "mpegts");
    Bytes transport;
    ASSERT_TRUE(read_whole_file(scratch.file("ts.mpg"), transport));
    // Dropping 100 bytes, fewer than one 188-byte transport packet, makes the file start
    // mid-packet.
    transport.erase(transport.begin(), transport.begin() + 100);
    const Bytes tone = test::tone_ogg(100);
    const std::string text_string = "a text file\n";
    const Bytes text(text_string.begin(), text_string.end());
    // Three channels of silence: a well-formed Ogg that the engine still cannot play.
    const Bytes three_channels = test::encode_ogg(3, 8000, 800, [](int, int) { return 0.0f; });
    constexpr const char* kNotOgg = "not an Ogg Vorbis sound the engine can play";
    constexpr const char* kNotMpeg = "not an MPEG movie the engine can play";
    // Each file sits alone in its folder; an error of nullptr means the file is taken.
    const struct {
        const char* folder;
        const char* name;
        const Bytes* bytes;
        const char* error;  // nullptr: none, and the file is in the game
    } cases[] = {
        {"music", "1.ogg", &tone, nullptr},
        {"music", "1.ogg", &text, kNotOgg},
        {"music", "1.ogg", &three_channels, kNotOgg},
        {"music", "1.ogg", &movie, kNotOgg},
        {"voice", "V1.ogg", &tone, nullptr},
        {"voice", "V1.ogg", &text, kNotOgg},
        {"se", "S1.ogg", &tone, nullptr},
        {"se", "S1.ogg", &text, kNotOgg},
        {"append1", "V2.ogg", &tone, nullptr},
        {"append1", "V2.ogg", &text, kNotOgg},
        {"movies", "OP.mpg", &movie, nullptr},
        {"movies", "OP.mpg", &transport, nullptr},
        {"movies", "OP.mpg", &text, kNotMpeg},
        {"movies", "OP.mpg", &tone, kNotMpeg},
        {"append1", "OP2.mpg", &movie, nullptr},
        {"append1", "OP2.mpg", &text, kNotMpeg},
    };
    // Whether the made game (the current folder) holds the file.
    auto in_game = [](const std::string& folder, const std::string& name) {
        // Files are looked up as the engine does, by the upper-cased stem, so "1.ogg" is looked
        // for as BGM01 and "OP.mpg" as OP.
        const std::string upper = to_upper_sjis(name.substr(0, name.find('.')));
        ArchiveEntry e;
        if (folder == "music") return find_in_index(archive_state.ogm, "BGM0" + upper) >= 0;
        if (folder == "movies") return find_in_index(archive_state.movie, upper) >= 0;
        // Voices and sound effects are copied as files and found under their names as given.
        if (folder == "voice") return file_exists("vk_cv/" + name);
        if (folder == "se") return file_exists("vk_se/" + name);
        // Any other folder is a patch folder, holding an Ogg or movie entry in the patch archive.
        const bool movie_file = ends_with_ignore_case(name, ".mpg");
        return find_append_entry(upper, movie_file ? APPEND_MOVIE : APPEND_OGG, e);
    };
    for (const auto& c : cases) {
        const std::string file = std::string(c.folder) + "/" + c.name;
        SCOPED_TRACE(file + (c.error ? " refused" : " taken"));
        test::TempDir src;
        test::TempDir game{true};
        ASSERT_TRUE(make_folder(src.file(c.folder)));
        src.write(file, *c.bytes);
        std::vector<std::string> errors;
        // make_game_folder succeeds exactly when no error is expected.
        EXPECT_EQ(make_game_folder(src.path(), game.path(), errors), c.error == nullptr);
        if (c.error == nullptr) {
            EXPECT_TRUE(errors.empty()) << errors.front();
        } else {
            ASSERT_EQ(errors.size(), 1u);
            // The error begins with the source file's path, then the reason.
            EXPECT_EQ(errors[0].rfind(src.file(file) + ": " + c.error, 0), 0u) << errors[0];
        }
        // The game opens even after a failed build, and it must then lack the refused file.
        ASSERT_EQ(open_made_game(), 0);
        EXPECT_EQ(in_game(c.folder, c.name), c.error == nullptr);
    }
}

// A game without the script _start, which the engine starts with, is warned of: exactly when
// the engine, opening the made game, finds none.
TEST(MakeGame, WarnsOfAGameWithoutAStartScript) {
    const struct {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> without;
        bool warned;
    } cases[] = {
        {"no scripts", {}, {}, true},
        {"sources without _start", {"scripts/_DEF.S", "scripts/story.S"}, {}, true},
        {"a _start source", {"scripts/_DEF.S", "scripts/_start.S"}, {}, false},
        {"a compiled _START", {"scripts/_START.CMP", "scripts/story.cmp"}, {}, false},
        {"a compiled _START beside sources, which go in instead",
         {"scripts/_DEF.S", "scripts/story.S", "scripts/_START.CMP"},
         {},
         true},
        {"_START in a patch folder",
         {"scripts/_DEF.S", "scripts/story.S", "append3/_start.cmp"},
         {},
         false},
        {"the scripts left out", {"scripts/_DEF.S", "scripts/_start.S"}, {"scripts"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir src;
        test::TempDir game{true};
        // Each file's first path part is its folder; a .S file gets a one-line source and anything
        // else a one-line compiled script.
        for (const std::string& file : c.files) {
            ASSERT_TRUE(make_folder(src.file(file.substr(0, file.find('/')))));
            if (ends_with_ignore_case(file, ".S"))
                src.write(file, std::string("!V1=1\r\n"));
            else
                src.write(file, compiled_script(1));
        }
        std::vector<std::string> errors, warnings;
        // The case's list of left-out folders goes to make_game_folder; "scripts" leaves the
        // script sources out.
        ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors, &warnings, c.without))
            << errors.front();
        const auto warning = std::find_if(
            warnings.begin(), warnings.end(),
            [](const std::string& w) { return w.starts_with("start-up: no _start script"); });
        EXPECT_EQ(warning != warnings.end(), c.warned);
        if (warning != warnings.end()) {
            // The warning quotes the engine's missing-files message, converted from cp932 to
            // UTF-8.
            EXPECT_NE(warning->find("\"" + cp932_to_utf8(kMissingFilesMessage) + "\""),
                      std::string::npos)
                << *warning;
        }
        ASSERT_EQ(open_made_game(), 0);
        ArchiveEntry e;
        // The warning agrees with the engine: _START is found exactly when no warning came.
        EXPECT_EQ(find_compiled_script("_START", e), !c.warned);
    }
}

// Each file of a patch folder that the engine never takes from a patch archive is named with
// what a patch folder takes: a script source, other files and the files of a subfolder are
// left out, a movie is packed still, and an Ogg file is played only as a voice: one the game
// names as a sound effect (in se/ or played by SE and the like) or a music piece (BGMnn, or a
// number as music/ names them), and not as a voice, is never heard.
TEST(MakeGame, NamesWhatAPatchFolderHoldsInVain) {
    test::TempDir src;
    test::TempDir game{true};
    for (const char* folder :
         {"append2", "append2/sub", "append2/sub/deeper", "se", "voice", "scripts"})
        ASSERT_TRUE(make_folder(src.file(folder)));
    // _DEF defines #DING as @SE SE_M, so SE_M is played as a sound effect only through a macro.
    src.write("scripts/_DEF.S", std::string("; macros\r\n#DING\t@SE SE_M\r\n"));
    // The script plays SE_Y by SE, LOOP_A by SELOOP, 0 by SELOOP 0, voice 2 by CV and se_z by an
    // inline [se] tag.
    src.write("scripts/_start.S",
              std::string("@SE SE_Y\r\n@SELOOP LOOP_A,1\r\n@SELOOP 0,1\r\n@CV 2\r\nHello[se "
                          "se_z].\r\n#DING\r\n"));
    // These Ogg files are named as sound effects, music or voices, spread over se/, voice/ and
    // append2/.
    for (const char* file :
         {"se/SE_X.ogg", "se/V3.ogg", "voice/V3.ogg", "append2/SE_X.ogg", "append2/SE_Y.ogg",
          "append2/SE_Z.ogg", "append2/SE_M.ogg", "append2/LOOP_A.ogg", "append2/BGM01.ogg",
          "append2/1.ogg", "append2/2.ogg", "append2/0.ogg", "append2/BGM1.ogg", "append2/V3.ogg"})
        src.write(file, test::tone_ogg(50));
    write_png(src.file("append2/sub/BG1.png"), picture_pixels(4, 4), 4, 4);
    src.write("append2/sub/deeper/NOTE.txt", std::string("notes\n"));
    // Links to folders, two of them back up: each is named, none is entered.
    std::filesystem::create_directory_symlink("..", src.file("append2/sub/up"));
    std::filesystem::create_directory_symlink("../..", src.file("append2/sub/deeper/top"));
    std::filesystem::create_directory_symlink("sub", src.file("append2/alias"));
    test::write_movie(src.file("append2/OP.mpg"), 16, 16, false);
    src.write("append2/start.S", std::string("!V1=1\r\n"));
    src.write("append2/NOTE.txt", std::string("notes\n"));
    Bytes jpeg;
    ASSERT_TRUE(encode_jpeg(picture_pixels(8, 8).data(), 8, 8, 85, jpeg));
    src.write("append2/BG.jpg", jpeg);
    src.write("append2/V1.ogg", test::tone_ogg(50));
    src.write("append2/EXTRA.CMP", compiled_script(1));
    write_png(src.file("append2/PIC.png"), picture_pixels(4, 4), 4, 4);
    // The suffix of most warnings, telling what a patch folder does take.
    constexpr const char* kTakes =
        ": a patch folder takes compiled scripts (NAME.CMP), PNG pictures (.png) and Ogg voices "
        "(.ogg)";
    const struct {
        const char* file;
        std::string warning;  // its beginning; empty: none
    } cases[] = {
        {"start.S", std::string(": not compiled or packed") + kTakes},
        {"OP.mpg",
         std::string(": packed, but the engine never plays a movie from a patch archive, only "
                     "from movies/") +
             kTakes},
        {"NOTE.txt", std::string(": left out") + kTakes},
        {"BG.jpg", std::string(": left out") + kTakes},
        {"V1.ogg", ""},
        {"EXTRA.CMP", ""},
        {"PIC.png", ""},
        {"sub", ""},
        {"sub/BG1.png",
         std::string(": left out: a patch folder's subfolders are not read") + kTakes},
        {"sub/deeper/NOTE.txt",
         std::string(": left out: a patch folder's subfolders are not read") + kTakes},
        {"sub/up", std::string(": left out: a patch folder's subfolders are not read") + kTakes},
        {"sub/deeper/top", ": left out: a patch folder's subfolders are not read"},
        {"alias", ": left out: a patch folder's subfolders are not read"},
        {"SE_X.ogg",
         std::string(": played only as a voice: SE_X is a sound effect, and the engine plays sound "
                     "effects from se/ alone") +
             kTakes},
        {"SE_Y.ogg", ": played only as a voice: SE_Y is a sound effect"},
        {"SE_Z.ogg", ": played only as a voice: SE_Z is a sound effect"},
        {"SE_M.ogg", ": played only as a voice: SE_M is a sound effect"},  // by a macro
        {"LOOP_A.ogg", ": played only as a voice: LOOP_A is a sound effect"},
        {"BGM01.ogg",
         std::string(": played only as a voice: BGM01 names music 1, and the engine plays music "
                     "from music/ and wady/ alone") +
             kTakes},
        {"1.ogg", ": played only as a voice: 1 names music 1"},
        {"2.ogg", ""},     // CV plays it
        {"0.ogg", ""},     // SELOOP 0 stops the loop sound, MUSIC 0 the music
        {"BGM1.ogg", ""},  // MUSIC 1 looks for BGM01
        {"V3.ogg", ""},    // a voice too
    };
    std::vector<std::string> errors, warnings;
    ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors, &warnings)) << errors.front();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Warnings start with the file's path under append2 and a colon, which tells "sub" apart
        // from "sub/BG1.png".
        const std::string named = std::string("append2/") + c.file + ":";
        const auto w = std::find_if(warnings.begin(), warnings.end(),
                                    [&](const std::string& w) { return w.starts_with(named); });
        // Where no warning is expected, none may begin with that name.
        if (c.warning.empty()) {
            EXPECT_EQ(w, warnings.end()) << *w;
        } else {
            ASSERT_NE(w, warnings.end());
            // The warning must begin with the path followed by the expected text.
            EXPECT_EQ(w->rfind(std::string("append2/") + c.file + c.warning, 0), 0u) << *w;
        }
    }
    // Each file inside sub is named exactly once, though the links up, top and alias lead back to
    // it.
    for (const char* file : {"/BG1.png:", "/NOTE.txt:"})
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [&](const std::string& w) {
                                    return w.starts_with("append2/sub/") &&
                                           w.find(file) != std::string::npos;
                                }),
                  1)
            << file;
    // The movie and the voice went in as patch entries along with the compiled script, while
    // start.S was not compiled and the JPEG was not packed.
    ASSERT_EQ(open_made_game(), 0);
    ArchiveEntry e;
    EXPECT_TRUE(find_append_entry("OP", APPEND_MOVIE, e));
    EXPECT_TRUE(find_append_entry("V1", APPEND_OGG, e));
    EXPECT_TRUE(find_compiled_script("EXTRA", e));
    EXPECT_FALSE(find_compiled_script("START", e));
    EXPECT_TRUE(archive_image_exists("PIC"));
    EXPECT_FALSE(archive_image_exists("BG"));
}

}  // namespace
}  // namespace vesk
