/*
 * Tests configuration loading. decode_config_record turns a fixed-size little-endian record into
 * frame_state, config slots, UI rectangles and user settings. load_configuration finds the record
 * file, decodes it and then applies values from the registry. Records are built byte by byte at
 * fixed offsets with the put helpers below. The fixture resets engine state and points the
 * registry at a file in a temporary folder, so registry writes stay inside each test. The
 * config_fields table is checked for a consistent layout and for its writers by name.
 */
#include "shell/config.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "script/variables.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "shell/frame_state.h"
#include "test_support.h"

namespace vesk {
namespace {

using Record = std::vector<uint8_t>;

// Keeps only the low byte, so 0xFD stores as the int8 -3.
void put8(Record& r, size_t at, int v) {
    r[at] = static_cast<uint8_t>(v);
}
// Writes the low byte first: 1024 becomes 0x00, 0x04, and -2 becomes 0xFE, 0xFF.
void put16(Record& r, size_t at, int v) {
    r[at] = static_cast<uint8_t>(v);
    r[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Low 16 bits go first, so 0xFF808080 lands as 80 80 80 FF.
void put32(Record& r, size_t at, uint32_t v) {
    put16(r, at, static_cast<int>(v & 0xFFFF));
    put16(r, at + 2, static_cast<int>(v >> 16));
}
// A rectangle is four 16-bit sides in 8 bytes: left, top, right, bottom.
void put_rect(Record& r, size_t at, int l, int t, int rt, int b) {
    put16(r, at, l);
    put16(r, at + 2, t);
    put16(r, at + 4, rt);
    put16(r, at + 6, b);
}
// No NUL is written. Strings end at the record's zero fill, and a text as long as its field has no
// terminator at all.
void put_text(Record& r, size_t at, const std::string& s) {
    std::copy(s.begin(), s.end(), r.begin() + static_cast<long>(at));
}

class ConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        reset_engine_state();
        // The registry test expects system_vars[6] to mirror names_changed, so it starts at 0.
        vars.system_vars[6] = 0;
        // Gives each test its own registry file. TearDown unsets it.
        set_registry_file(registry_dir.file("registry.ini"));
    }
    void TearDown() override { set_registry_file(""); }

    test::TempDir registry_dir;
};

TEST_F(ConfigTest, AllZeroRecordGivesTheDefaults) {
    test::TempDir game(true);
    // An all-zero record decodes to 640 x 480, a 2 x 5 save grid and speeds 127 and 100, which are
    // copied into G69 and G58. Only rectangles 71 and 72 are buttons.
    game.write("_CONFIG.VSK", Record(CONFIG_RECORD_SIZE, 0));
    ASSERT_EQ(load_configuration(), 0);

    const ConfigSlots& s = config.config_slots;
    EXPECT_EQ(frame_state.game_width, 640);
    EXPECT_EQ(frame_state.game_height, 480);
    EXPECT_EQ(s[SLOT_SAVE_COLUMNS], 2);
    EXPECT_EQ(s[SLOT_SAVE_ROWS], 5);
    EXPECT_EQ(s[SLOT_DEFAULT_AUTO_SPEED], 127);
    EXPECT_EQ(s[SLOT_DEFAULT_TEXT_SPEED], 100);
    EXPECT_EQ(vars.user_settings.g[69], 127);
    EXPECT_EQ(vars.user_settings.g[58], 100);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(config.ui_rects[i].kind, (i == 71 || i == 72) ? 1 : 0) << "rect " << i;
    }
    EXPECT_EQ(config.settings_registry_key, "");
    EXPECT_EQ(config.settings_registry_section, "");
    EXPECT_EQ(config.screen_mode, 0);
    EXPECT_EQ(config.names_changed, 0);
}

// Selectors 0 to 3 pick fixed sizes. Selectors 4 and 255 take the width and height fields. A zero
// or negative side falls back to 640 x 480 without a report. Only the last three cases raise the
// three reports counted at the end.
TEST_F(ConfigTest, GameSizeFromSelectorOrFields) {
    struct Case {
        int selector, width, height, want_w, want_h;
    } cases[] = {
        {0, 1280, 720, 640, 480},
        {1, 100, 100, 800, 600},
        {2, 0, 0, 1024, 768},
        {3, 0, 0, 1280, 720},
        {4, 1024, 576, 1024, 576},
        {255, 960, 540, 960, 540},
        {4, 0, 576, 640, 480},
        {4, 800, -600, 640, 480},
        // A side no screen has counts as absent, with a report.
        {4, 4096, 2160, 4096, 2160},
        {4, 4097, 600, 640, 480},
        {255, 800, 16384, 640, 480},
        {4, 32767, 32767, 640, 480},
    };
    std::vector<std::string> reports;
    set_report_observer([&reports](int, std::string_view m) { reports.emplace_back(m); });
    for (const Case& c : cases) {
        Record r(CONFIG_RECORD_SIZE, 0);
        put16(r, 0x200, c.width);
        put16(r, 0x202, c.height);
        put8(r, 0x208, c.selector);
        // The anchor line is a percentage of the final height, so 50 gives 240 at 480 and 288 at
        // 576.
        put8(r, 0x22a, 50);  // sprite line at half the game height
        decode_config_record(r);
        EXPECT_EQ(frame_state.game_width, c.want_w) << c.selector << " " << c.width;
        EXPECT_EQ(frame_state.game_height, c.want_h) << c.selector << " " << c.height;
        EXPECT_EQ(config.config_slots[SLOT_SPRITE_ANCHOR_LINE], c.want_h / 2);
    }
    set_report_observer(nullptr);
    EXPECT_EQ(reports.size(), 3u);
}

TEST_F(ConfigTest, SpriteLayoutInPercentOfTheWidth) {
    Record r(CONFIG_RECORD_SIZE, 0);
    put8(r, 0x208, 1);  // 800 x 600
    put8(r, 0x2c0, 1);
    put16(r, 0x2c2, 25);
    put16(r, 0x2c4, -10);
    put16(r, 0x2c2 + 28, 33);
    decode_config_record(r);
    EXPECT_EQ(config.sprite_x_mode, 1);
    // Mode 1 reads entries as percent of the width: 25% of 800 = 200, -10% = -80, and entry 14 (at
    // 0x2c2 + 2 * 14) is 33% = 264.
    EXPECT_EQ(config.sprite_x_percent[0], 200);
    EXPECT_EQ(config.sprite_x_percent[1], -80);
    EXPECT_EQ(config.sprite_x_percent[14], 264);

    put8(r, 0x2c0, 2);  // absolute pixels stay as they are
    decode_config_record(r);
    EXPECT_EQ(config.sprite_x_percent[0], 25);
    EXPECT_EQ(config.sprite_x_percent[1], -10);
}

// A settings button needs a left side above 0 and a bottom that is not negative. Voice switches
// are 12 bytes each: a 4-byte prefix, stored upper-cased and cut at its NUL, then a rectangle for
// UI slot 32 + n. A switch without a prefix, or with an invalid rectangle, is not a button, and
// the latter also drops its prefix. Option groups are 34 bytes, a variable code and four choices,
// filling slots 48 + 4 * group + choice. A group whose variable is 0 gets no buttons.
TEST_F(ConfigTest, ButtonRectanglesAndVoiceSwitches) {
    Record r(CONFIG_RECORD_SIZE, 0);
    put_rect(r, 0x2f8, 10, 20, 30, 40);       // settings button 0: valid
    put_rect(r, 0x2f8 + 8, 0, 20, 30, 40);    // button 1: left 0, not a button
    put_rect(r, 0x2f8 + 16, 10, 20, 30, -1);  // button 2: bottom negative
    put_text(r, 0x400, "cv_a");               // switch 0: prefix, valid rect
    put_rect(r, 0x404, 1, 2, 3, 4);
    put_rect(r, 0x404 + 12, 1, 2, 3, 4);              // switch 1: valid rect, empty prefix
    put_text(r, 0x400 + 24, std::string("s\0x", 3));  // switch 2: prefix cut at its NUL
    put_rect(r, 0x404 + 24, 5, 5, 9, 9);
    put_text(r, 0x400 + 36, "ab");  // switch 3: prefix, invalid rect
    put_rect(r, 0x404 + 36, 0, 0, 9, 9);
    put16(r, 0x4c0, 0);  // option group 0: no variable
    put_rect(r, 0x4c2, 1, 1, 5, 5);
    put16(r, 0x4c0 + 34, 1234);               // option group 1 with its variable
    put_rect(r, 0x4c2 + 34 + 8, 1, 1, 5, 5);  // its second choice
    put_rect(r, 0x548, 7, 7, 8, 8);           // rect 82
    put_rect(r, 0x580 + 48, 7, 7, 8, 8);      // rect 70
    put_rect(r, 0x640 + 64, 7, 7, 8, 8);      // rect 81
    decode_config_record(r);

    const UiRect* u = config.ui_rects;
    EXPECT_EQ(u[0].kind, 1);
    EXPECT_EQ(u[0].left, 10);
    EXPECT_EQ(u[0].bottom, 40);
    EXPECT_EQ(u[1].kind, 0);
    EXPECT_EQ(u[2].kind, 0);
    EXPECT_EQ(u[32].kind, 1);
    EXPECT_EQ(config.voice_switch_prefixes[0], "CV_A");
    EXPECT_EQ(u[33].kind, 0);
    EXPECT_EQ(u[34].kind, 1);
    EXPECT_EQ(config.voice_switch_prefixes[2], "S");
    EXPECT_EQ(u[35].kind, 0);
    EXPECT_EQ(config.voice_switch_prefixes[3], "");
    EXPECT_EQ(u[48].kind, 0);
    EXPECT_EQ(config.option_mirror_codes[1], 1234);
    EXPECT_EQ(u[53].kind, 1);
    EXPECT_EQ(u[52].kind, 0);
    EXPECT_EQ(u[82].kind, 1);
    EXPECT_EQ(u[70].kind, 1);
    EXPECT_EQ(u[81].kind, 1);
    EXPECT_EQ(u[71].kind, 1);  // always buttons, whatever they hold
    EXPECT_EQ(u[72].kind, 1);
}

TEST_F(ConfigTest, FieldWidthsSignsAndSlots) {
    Record r(CONFIG_RECORD_SIZE, 0);
    put_text(r, 0x000, "Title");
    put_text(r, 0x0c0, "ABCDEFGHIJKLMNOP");  // 16 bytes, no NUL
    put_text(r, 0x0d0, "Bob");
    // Offset 0x180 + 62 is entry 31 at a stride of 2.
    put16(r, 0x180 + 62, 0xFFFF);  // loop point of music 32: unsigned
    put16(r, 0x210, -2);           // int16 widened with its sign
    put8(r, 0x22d, 0xFD);          // int8
    put8(r, 0x22f, 1);
    put8(r, 0x26e, 20);
    put16(r, 0x272 + 4 * 15, 77);    // quick button 15 y
    put_rect(r, 0x5f0, 1, 2, 3, 4);  // into the delete button rectangle
    put8(r, 0x5f8, 3);
    // The record stores x, y pairs, but the slots hold the three x values and then the three y
    // values, which gives the 11, 13, 15, 12, 14, 16 order checked below.
    put16(r, 0x6d0, 11);  // title x, title y, date x ... interleaved into the caption slots
    put16(r, 0x6d2, 12);
    put16(r, 0x6d4, 13);
    put16(r, 0x6d6, 14);
    put16(r, 0x6d8, 15);
    put16(r, 0x6da, 16);
    // This single byte feeds both the date and the time font size. It is the one offset the layout
    // test allows two fields to share.
    put8(r, 0x6df, 18);
    // Entry 7 of a 4-byte table starts at 0x720 + 28.
    put32(r, 0x720 + 28, 0xFF808080u);
    put8(r, 0x745, 1);
    put8(r, 0x7e0 + 31, 200);
    decode_config_record(r);

    const ConfigSlots& s = config.config_slots;
    EXPECT_EQ(config.game_title, "Title");
    EXPECT_EQ(s.text[SLOT_DEFAULT_CHARACTER_NAME], "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(s.text[nth_slot(SLOT_DEFAULT_CHARACTER_NAME, 1)], "Bob");
    EXPECT_EQ(config.bgm_loop_points[31], 65535u);
    EXPECT_EQ(s[SLOT_WINDOW0_CHAR_WIDTH], -2);
    EXPECT_EQ(config.face_anchor_x, -3);
    EXPECT_EQ(config.face_text_shift, 1);
    EXPECT_EQ(config.quick_button_zoom_limit, 20);
    EXPECT_EQ(s[nth_slot(SLOT_QUICK_BUTTON_Y, 15)], 77);
    EXPECT_EQ(s[SLOT_SAVE_DELETE_BUTTON], 1);
    EXPECT_EQ(s[nth_slot(SLOT_SAVE_DELETE_BUTTON, 3)], 4);
    // 0x5f8 sets the columns. The rows keep their default of 5.
    EXPECT_EQ(s[SLOT_SAVE_COLUMNS], 3);
    EXPECT_EQ(s[SLOT_SAVE_ROWS], 5);
    const int want[6] = {11, 13, 15, 12, 14, 16};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s[nth_slot(SLOT_SAVE_CAPTION_TITLE_X, i)], want[i])
            << SLOT_SAVE_CAPTION_TITLE_X + i;
    EXPECT_EQ(s[SLOT_SAVE_CAPTION_DATE_FONT_SIZE], 18);
    EXPECT_EQ(s[SLOT_SAVE_CAPTION_TIME_FONT_SIZE], 18);
    EXPECT_EQ(s[nth_slot(SLOT_TEXT_COLOUR, 7)], static_cast<int32_t>(0xFF808080u));
    EXPECT_EQ(config.key_lock_flags[5], 1);
    EXPECT_EQ(s[nth_slot(SLOT_DEFAULT_CHARACTER_VOICE_VOLUME, 31)], 200);
}

TEST_F(ConfigTest, GlyphSizeIsHeldToTheLimitWithAReport) {
    std::vector<std::string> reports;
    set_report_observer([&reports](int, std::string_view m) { reports.emplace_back(m); });
    const struct {
        int stored, read;
    } cases[] = {{0, 0}, {24, 24}, {96, 96}, {97, 96}, {233, 96}, {255, 96}};
    for (const auto& c : cases) {
        Record r(CONFIG_RECORD_SIZE, 0);
        put8(r, 0x206, c.stored);
        reports.clear();
        decode_config_record(r);
        EXPECT_EQ(config.config_slots[SLOT_MESSAGE_GLYPH_SIZE], c.read) << c.stored;
        EXPECT_EQ(reports.size(), c.stored > 96 ? 1u : 0u) << c.stored;
        if (!reports.empty()) {
            EXPECT_NE(reports[0].find(std::to_string(c.stored)), std::string::npos);
        }
    }
    set_report_observer(nullptr);
}

TEST_F(ConfigTest, ShortAndLongFiles) {
    test::TempDir game(true);
    // A 0x209-byte file holds only the size fields. The rest decodes as if zero, so 320 x 240
    // comes through.
    Record shortfile(0x209, 0);  // ends just after the size selector
    put16(shortfile, 0x200, 320);
    put16(shortfile, 0x202, 240);
    put8(shortfile, 0x208, 4);
    game.write("_config.vsk", shortfile);  // found ignoring case
    ASSERT_EQ(load_configuration(), 0);
    EXPECT_EQ(frame_state.game_width, 320);
    EXPECT_EQ(frame_state.game_height, 240);

    // The 16 bytes of 0xFF beyond the record size are ignored. The zero record still gives 640 x
    // 480.
    Record longfile(CONFIG_RECORD_SIZE + 16, 0xFF);
    std::fill(longfile.begin(), longfile.begin() + CONFIG_RECORD_SIZE, 0);
    game.write("_config.vsk", longfile);
    ASSERT_EQ(load_configuration(), 0);
    EXPECT_EQ(frame_state.game_width, 640);
}

TEST_F(ConfigTest, MissingRecordFails) {
    test::TempDir game(true);
    // With no record file, load_configuration returns 1.
    EXPECT_EQ(load_configuration(), 1);
}

TEST_F(ConfigTest, RegistryValuesAndDefaults) {
    test::TempDir game(true);
    Record r(CONFIG_RECORD_SIZE, 0);
    put_text(r, 0x000, "Game");
    put_text(r, 0x040, "Window");
    put_text(r, 0x0c0, "Ann");
    put_text(r, 0x0d0, "Ben");
    put8(r, 0x206, 24);
    put8(r, 0x620, 2);   // CFG_SCR default
    put8(r, 0x626, 1);   // SOUND_GLOBAL default
    put8(r, 0x621, 3);   // G66
    put8(r, 0x62a, 90);  // G46
    put8(r, 0x62d, 2);   // G65
    game.write("_CONFIG.VSK", r);

    // The key path takes the game title at 0x000, and the section name takes the text at 0x040.
    const RegistryKey key = open_registry_key("Software\\Game");
    write_registry_string(key, "Window", "CFG_SCR", "full");  // not an integer
    write_registry_int(key, "Window", "FS_X", 1920);
    write_registry_string(key, "Window", "NAME1", "Amy");
    write_registry_string(key, "Window", "NAME2", "Ben");  // same as the default
    write_registry_int(key, "Window", "FONT_ADJ", 1);
    write_registry_string(key, "Window", "FONT_NAME", "Face");

    // The registry's CFG_SCR is not an integer, so the record default 2 stands. FS_Y is unset and
    // reads 0. NAME1 differs from its default, which sets names_changed and system_vars[6]. NAME3
    // has no default and no value, so it is empty. A FONT_ADJ of 1 turns glyph size 24 into 26,
    // and a FONT_ADJ of 2 turns it into 22.
    ASSERT_EQ(load_configuration(), 0);
    const ConfigSlots& s = config.config_slots;
    const int32_t* g = vars.user_settings.g;
    EXPECT_EQ(config.settings_registry_key, "Game");
    EXPECT_EQ(config.settings_registry_section, "Window");
    EXPECT_EQ(config.screen_mode, 2);
    EXPECT_EQ(g[57], 1);
    EXPECT_EQ(config.fullscreen_width, 1920);
    EXPECT_EQ(config.fullscreen_height, 0);
    EXPECT_EQ(s.text[SLOT_CHARACTER_NAME], "Amy");
    EXPECT_EQ(s.text[nth_slot(SLOT_CHARACTER_NAME, 1)], "Ben");
    EXPECT_EQ(s.text[nth_slot(SLOT_CHARACTER_NAME, 2)], "");
    EXPECT_EQ(config.names_changed, 1);
    EXPECT_EQ(vars.system_vars[6], 1);
    EXPECT_EQ(config.font_face_name, "Face");
    EXPECT_EQ(g[53], 1);
    EXPECT_EQ(config.glyph_size, 26);
    EXPECT_EQ(g[66], 3);
    EXPECT_EQ(g[46], 90);
    EXPECT_EQ(g[65], 2);

    // A name set back to its default counts as unchanged.
    write_registry_string(key, "Window", "NAME1", "Ann");
    write_registry_int(key, "Window", "FONT_ADJ", 2);
    ASSERT_EQ(load_configuration(), 0);
    EXPECT_EQ(config.names_changed, 0);
    EXPECT_EQ(vars.system_vars[6], 0);
    EXPECT_EQ(config.glyph_size, 22);
}

// Numbers another program or a damaged download may hold, each bounded where it is read;
// every value a game can mean is kept.
TEST_F(ConfigTest, OutOfRangeRecordAndRegistryValuesAreBoundedWhenRead) {
    test::TempDir game(true);
    const RegistryKey key = open_registry_key("Software\\Game");
    struct Case {
        int thumb_w, thumb_h, default_mode;         // record
        const char *mode, *fs_x, *fs_y, *font_adj;  // registry; nullptr: not set
        int read_w, read_h, read_mode, read_fs_x, read_fs_y, read_adj;
    } cases[] = {
        {160, 120, 2, nullptr, "1024", "768", "2", 160, 120, 2, 1024, 768, 2},
        {0, 0, 1, "0", "0", "0", "0", 0, 0, 0, 0, 0, 0},
        {4096, 1, 0, "2", "16384", "1", "1", 4096, 1, 2, 16384, 1, 1},
        {-1, -1, 3, nullptr, "-1", "-2147483648", "3", 0, 0, 0, 0, 0, 0},
        {-32768, 120, 255, "7", "16385", "2147483647", "-1", 0, 0, 0, 0, 0, 0},
        {160, -3, 1, "-1", "99999", "1080", "2147483647", 0, 0, 1, 0, 1080, 0},
        {4097, 32767, 1, "3", "1920", "0", "-2147483648", 0, 0, 1, 1920, 0, 0},
        {160, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 0, 0},
    };
    // Every registry value is rewritten each case so none carries over from the one before.
    // Thumbnail sides outside 0 to 4096 zero both sides. A screen mode outside 0 to 2 falls back
    // to the record default, which itself becomes 0 when out of range. FS_X outside 0 to 16384,
    // any out-of-range FS_Y, and any FONT_ADJ outside 0 to 2 read as 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.thumb_w << " x " << c.thumb_h);
        Record r(CONFIG_RECORD_SIZE, 0);
        put_text(r, 0x000, "Game");
        put_text(r, 0x040, "Game");
        put16(r, 0x5e0, c.thumb_w);
        put16(r, 0x5e2, c.thumb_h);
        put8(r, 0x620, c.default_mode);
        game.write("_CONFIG.VSK", r);
        const std::pair<const char*, const char*> values[] = {
            {"CFG_SCR", c.mode}, {"FS_X", c.fs_x}, {"FS_Y", c.fs_y}, {"FONT_ADJ", c.font_adj}};
        for (const auto& [name, value] : values)
            write_registry_string(key, "Game", name, value != nullptr ? value : "");
        ASSERT_EQ(load_configuration(), 0);
        EXPECT_EQ(config.config_slots[SLOT_SAVE_THUMBNAIL_WIDTH], c.read_w);
        EXPECT_EQ(config.config_slots[SLOT_SAVE_THUMBNAIL_HEIGHT], c.read_h);
        EXPECT_EQ(config.screen_mode, c.read_mode);
        EXPECT_EQ(config.fullscreen_width, c.read_fs_x);
        EXPECT_EQ(config.fullscreen_height, c.read_fs_y);
        EXPECT_EQ(vars.user_settings.g[SETTING_FONT_SIZE_STEP], c.read_adj);
    }
}

TEST_F(ConfigTest, WorkFolderFromTheDeveloperSection) {
    test::TempDir start(true);
    ASSERT_TRUE(std::filesystem::create_directory(start.file("TAK7UV")));
    Record r(CONFIG_RECORD_SIZE, 0);
    put8(r, 0x208, 3);
    start.write("TAK7UV/_CONFIG.VSK", r);
    const RegistryKey dev = open_registry_key("Software\\Orvane");

    // The folder named here does not exist, so the start folder is used. It holds no record, so
    // load_configuration returns 1.
    write_registry_string(dev, "VESK", "GAME_SET_DIR", "nowhere");  // stays in place
    EXPECT_EQ(load_configuration(), 1);

    write_registry_string(dev, "VESK", "GAME_SET_DIR", "\x8e\xa9\x93\xae");
    // With this value the record is found, and its selector 3 gives 1280 x 720.
    ASSERT_EQ(load_configuration(), 0);
    EXPECT_EQ(frame_state.game_width, 1280);
}

TEST(ConfigFields, LayoutIsConsistent) {
    std::set<std::string> names;
    std::vector<int> owner(CONFIG_RECORD_SIZE, 0);
    // Each field name must be unique and must look up to the same entry. Every byte of every
    // element must fall inside the record and belong to at most one field, except 0x6df.
    for (const ConfigField& f : config_fields()) {
        EXPECT_TRUE(names.insert(f.name).second) << f.name;
        EXPECT_EQ(find_config_field(f.name), &f);
        for (int e = 0; e < f.count; ++e) {
            for (int b = 0; b < f.width; ++b) {
                const size_t at = f.offset + static_cast<size_t>(e) * f.stride + b;
                ASSERT_LT(at, CONFIG_RECORD_SIZE) << f.name;
                ++owner[at];
            }
        }
    }
    for (size_t at = 0; at < CONFIG_RECORD_SIZE; ++at) {
        EXPECT_LE(owner[at], at == 0x6df ? 2 : 1) << "offset " << at;
    }
    EXPECT_EQ(find_config_field("no_such_field"), nullptr);
}

TEST(ConfigFields, WritersByName) {
    Record r(CONFIG_RECORD_SIZE, 0);
    store_config_text(r, *find_config_field("window_title"), 0, "Caption");
    // Entry 3 of the 16-byte name table starts at 0x0c0 + 48 = 0x0f0.
    store_config_text(r, *find_config_field("default_character_name"), 3, "Dee");
    store_config_value(r, *find_config_field("game_width"), 0, 1024);
    store_config_value(r, *find_config_field("game_height"), 0, 576);
    store_config_value(r, *find_config_field("screen_size_selector"), 0, 9);
    store_config_value(r, *find_config_field("window0_char_width"), 0, -5);
    store_config_value(r, *find_config_field("text_colour"), 7, 0xFF102030);
    const int32_t rect[4] = {3, 4, 5, 6};
    // Entry 31 of the 8-byte button table starts at 0x2f8 + 248 = 0x3f0. Left lands there and
    // bottom at 0x3f6.
    store_config_rect(r, *find_config_field("settings_button"), 31, rect);
    EXPECT_EQ(r[0x040], 'C');
    EXPECT_EQ(r[0x0f0], 'D');
    EXPECT_EQ(r[0x200], 0x00);
    EXPECT_EQ(r[0x201], 0x04);
    // -5 is stored as 0xFFFB in two's complement, low byte first.
    EXPECT_EQ(r[0x210], 0xFB);
    EXPECT_EQ(r[0x211], 0xFF);
    EXPECT_EQ(r[0x73c], 0x30);
    EXPECT_EQ(r[0x73f], 0xFF);
    EXPECT_EQ(r[0x3f0], 3);
    EXPECT_EQ(r[0x3f6], 6);
}

}  // namespace
}  // namespace vesk
