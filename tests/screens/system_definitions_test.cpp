/*
 * Checks that load_system_definitions reads definition lines from the string pool of compiled
 * script entries and spreads them over shared state: confirmation texts from _SYS_MES, and from
 * _SYSTEM the settings-screen rectangles in config.ui_rects, default slots in config.config_slots,
 * voice characters, speed options and stored user settings. The fixture writes a script archive
 * and an empty graphics archive and opens both, so each call to texts() must come before the load
 * it feeds. Cases cover built-in fallbacks, exact key matching, clamped counts and values,
 * coordinate sums that stop at the 32-bit maximum, and character numbers that fail to convert.
 */
#include "screens/system_definitions.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "data/archives.h"
#include "platform/errors.h"
#include "scene/message_text.h"
#include "script/script_fixture.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"

namespace vesk {
namespace {

using test::Bytes;

// Built-in exit confirmation text, kept as raw bytes, that a load falls back to when no
// CONFIRM_EXIT line is read.
const std::string kExitDefault =
    "\x83Q\x81[\x83\x80\x82\xf0\x8fI\x97\xb9\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H";
// Built-in load confirmation text; the lower-case confirm_load line below leaves CONFIRM_LOAD at
// this value.
const std::string kLoadDefault = "\x83\x8d\x81[\x83h\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H";

struct DefinitionsTest : ::testing::Test {
    test::TempDir dir{true};

    void SetUp() override {
        // Clears the engine state and every user setting so saved volumes and speeds from an
        // earlier test cannot change what a load applies; reports from bad lines go to an observer
        // that drops them.
        reset_engine_state();
        std::fill(std::begin(vars.user_settings.g), std::end(vars.user_settings.g), 0);
        set_report_observer([](int, std::string_view) {});
    }
    void TearDown() override { set_report_observer(nullptr); }

    // Definition texts as compiled: their lines in the string pool.
    void texts(const std::vector<std::pair<std::string, std::vector<std::string>>>& defs) {
        // One script entry per definition name, its lines stored in the compiled string pool; a
        // failed ASSERT in this helper ends only the helper, not the calling test.
        std::vector<ArchiveWriterEntry> entries;
        for (const auto& [name, lines] : defs)
            entries.push_back(test::script_entry(name, test::compiled({}, {}, lines)));
        ASSERT_TRUE(write_archive("vk_scr.vsk", ArchiveFamily::script, entries));
        ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, {}));
        ASSERT_EQ(open_archives(), 0);
    }
    // Compares all five fields, kind included, so an untouched rectangle must still read {} or its
    // preset value; the id labels each failure.
    static void expect_rect(int id, UiRect want) {
        const UiRect& r = config.ui_rects[id];
        EXPECT_EQ(r.left, want.left) << id;
        EXPECT_EQ(r.top, want.top) << id;
        EXPECT_EQ(r.right, want.right) << id;
        EXPECT_EQ(r.bottom, want.bottom) << id;
        EXPECT_EQ(r.kind, want.kind) << id;
    }
};

TEST_F(DefinitionsTest, ConfirmationTexts) {
    // The empty first line and the OTHER key are skipped, and the escaped \n stays in the text as
    // a backslash and an n.
    texts({{"_SYS_MES",
            {"", "CONFIRM_EXIT,Quit?\\nReally", "CONFIRM_TITLE:a,b", "confirm_load,lower",
             "CONFIRM_SAVED", "OTHER,x", "CONFIRM_CANTSAVE,\x83\x5c\x95\x5c"}}});
    // A stale value that no line names returns to its built-in text, so each load starts from the
    // defaults.
    system_definitions.confirm_texts[CONFIRM_DELETE] = "stale";
    load_system_definitions();
    const auto& t = system_definitions.confirm_texts;
    EXPECT_EQ(t[CONFIRM_EXIT], "Quit?\\nReally");
    EXPECT_EQ(t[CONFIRM_TITLE], "a");          // cut at the separator
    EXPECT_EQ(t[CONFIRM_LOAD], kLoadDefault);  // keys match exactly
    EXPECT_EQ(t[CONFIRM_SAVED], "");           // a key alone empties the text
    // Multi-byte text passes through byte for byte.
    EXPECT_EQ(t[CONFIRM_CANTSAVE], "\x83\x5c\x95\x5c");
    EXPECT_EQ(t[CONFIRM_DELETE], "\x8d\xed\x8f\x9c\x82\xb5\x82\xdc\x82\xb7\x82\xa9\x81H");

    texts({});  // neither text: the built-in ones, nothing else changes
    // Rect 90 is a text-speed button; with no _SYSTEM entry the load leaves it and the option
    // count alone.
    config.ui_rects[90] = {1, 2, 3, 4, 1};
    load_system_definitions();
    EXPECT_EQ(system_definitions.confirm_texts[CONFIRM_EXIT], kExitDefault);
    EXPECT_EQ(system_definitions.text_speed_options_on, 0);
    expect_rect(90, {1, 2, 3, 4, 1});
}

TEST_F(DefinitionsTest, SettingsExtensions) {
    vars.user_settings.g[SETTING_CHARACTER_VOLUME + 0] = 77;  // a saved volume stays
    config.ui_rects[101] = {9, 9, 9, 9, 2};
    // Lines take effect in order: each FLT line places its character's controls with the button,
    // slider and test geometry read before it.
    texts({{"_SYSTEM",
            {
                "volume_knob,8",
                "TW_SAMPLE_TYPE,1",
                "SAVE_DEL_RECT,10,20,30,40",
                "TEXT_SPD,2,1,50,20,100,200,30,160,200,90",
                "AUTO_SPD,0,3",
                "FILTER_PAGE,5,6,70,80",
                "",
                "FILTER_BUTTON,40,16,0,30,50,30",
                "FILTER_VOLUME,120,10,0,60",
                "FLT00,yuki,300,100,200",
                "FILTER_TEST,30,16,130,60",
                "FLT01,ren,300,200,150",
                "FLT03,aoi,-1,1,180",
                "FLT32,none,1,1,1",
                "FLT-1,none,1,1,1",
                "UNKNOWN,1,2",
            }}});
    // The FLT32, FLT-1 and UNKNOWN lines must load without a throw; nothing checks what they set.
    load_system_definitions();
    const SystemDefinitions& d = system_definitions;
    EXPECT_EQ(d.volume_knob_step, 8);
    EXPECT_EQ(d.tw_sample_type, 1);
    EXPECT_EQ(d.save_delete_rect.left, 10);
    EXPECT_EQ(d.save_delete_rect.bottom, 40);

    // TEXT_SPD reads count 2, default index 1, width 50 and height 20, then x, y and speed per
    // option, so the first option gives rect 90 = {100, 200, 100 + 50, 200 + 20}.
    EXPECT_EQ(d.text_speed_options_on, 2);
    EXPECT_EQ(d.text_speed_options[0], 30);
    EXPECT_EQ(d.text_speed_options[1], 90);
    EXPECT_EQ(config.config_slots[SLOT_DEFAULT_TEXT_SPEED], 1);
    expect_rect(90, {100, 200, 150, 220, 1});
    expect_rect(91, {160, 200, 210, 220, 1});
    expect_rect(92, {});
    EXPECT_EQ(d.auto_speed_options_on, 0);
    EXPECT_EQ(config.config_slots[SLOT_DEFAULT_AUTO_SPEED], 3);  // set even without options
    expect_rect(95, {});
    // FILTER_PAGE gives left, top, right and bottom as they stand, not a width and height.
    expect_rect(89, {5, 6, 70, 80, 1});

    // FLT00 came before FILTER_TEST: switches and slider, no test button.
    EXPECT_EQ(d.voice_characters[0].prefix, "YUKI");
    // Switch rects sit at 164 + 2n and 165 + 2n for character n: FILTER_BUTTON's 40 x 16 at
    // offsets (0, 30) and (50, 30) from FLT00's (300, 100) give {300, 130, 340, 146} and {350,
    // 130, 390, 146}.
    expect_rect(164, {300, 130, 340, 146, 1});
    expect_rect(165, {350, 130, 390, 146, 1});
    // The slider at 100 + n is FILTER_VOLUME's 120 x 10 at offset (0, 60), kind 2.
    expect_rect(100, {300, 160, 420, 170, 2});
    // No test button (132 + n) for character 0, since FILTER_TEST came after its line.
    expect_rect(132, {});
    EXPECT_EQ(config.config_slots[SLOT_DEFAULT_CHARACTER_VOICE_VOLUME], 200);
    EXPECT_EQ(vars.user_settings.g[SETTING_CHARACTER_VOLUME + 0], 77);
    expect_rect(133, {430, 260, 460, 276, 1});
    // The saved 77 above survives, while character 1's zero setting takes its line's 150.
    EXPECT_EQ(vars.user_settings.g[SETTING_CHARACTER_VOLUME + 1], 150);

    // x = -1: no buttons, follows character 1.
    const VoiceCharacter& c3 = d.voice_characters[3];
    // The name is stored in upper case.
    EXPECT_EQ(c3.prefix, "AOI");
    EXPECT_EQ(c3.link, 1);
    for (int id : {103, 135, 170, 171})
        EXPECT_EQ(config.ui_rects[id].kind, 0) << id;
    EXPECT_EQ(config.config_slots[nth_slot(SLOT_DEFAULT_CHARACTER_VOICE_VOLUME, 3)], 180);
    EXPECT_EQ(vars.user_settings.g[SETTING_CHARACTER_VOLUME + 3], 180);
    EXPECT_EQ(d.voice_characters[1].link, 0);
}

// With speed options defined, a stored text or auto speed that is no option index takes
// the definition's default option; without options the plain speed stays.
TEST_F(DefinitionsTest, StoredSpeedsBecomeOptionIndexes) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int32_t text, autos;            // stored before
        int32_t want_text, want_autos;  // after
    };
    const std::vector<std::string> options = {"TEXT_SPD,3,2,10,10,0,0,30,20,0,90,40,0,200",
                                              "AUTO_SPD,2,0,10,10,0,20,60,20,20,250"};
    const Case cases[] = {
        {"a new player's plain speeds", options, 100, 127, 2, 0},
        {"valid indexes stay", options, 0, 1, 0, 1},
        {"one past the options", options, 3, 2, 2, 0},
        {"negative", options, -1, -5, 2, 0},
        {"no options", {"TEXT_SPD,0,2", "AUTO_SPD,0,3"}, 100, 127, 100, 127},
        {"no _system", {}, 100, 127, 100, 127},
    };
    config.ui_rects[81].kind = 1;  // the screen has a text-speed control
    // Valid indexes run from 0 to count - 1: stored text speeds 100, 3 and -1 fall to default
    // index 2, auto speeds 127, 2 and -5 to index 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lines.empty())
            texts({});
        else
            texts({{"_SYSTEM", c.lines}});
        vars.user_settings.g[SETTING_TEXT_SPEED] = c.text;
        vars.user_settings.g[SETTING_AUTO_SPEED] = c.autos;
        load_system_definitions();
        EXPECT_EQ(vars.user_settings.g[SETTING_TEXT_SPEED], c.want_text);
        EXPECT_EQ(vars.user_settings.g[SETTING_AUTO_SPEED], c.want_autos);
    }
    // The typing speed follows the option now chosen (200 / 52 + 1).
    texts({{"_SYSTEM", options}});
    // 100 is no index, so it becomes option 2, the one with speed 200.
    vars.user_settings.g[SETTING_TEXT_SPEED] = 100;
    load_system_definitions();
    EXPECT_EQ(message_text.chars_per_frame, 4);
}

TEST_F(DefinitionsTest, OutOfRangeValues) {
    config.ui_rects[95] = {1, 2, 3, 4, 1};
    // Nine options are asked for with default 7, but only seven triples follow, with speeds 300
    // and -5 outside the byte range.
    texts({{"_SYSTEM",
            {
                "TEXT_SPD,9,7,10,10,0,0,300,0,10,-5,0,20,1,0,30,2,0,40,3,0,50,4,0,60,5",
                "AUTO_SPD,-3,9",
                "FILTER_VOLUME,10,10,2147483647,0",
                "FLT02,a,10,0,999",
            }}});
    load_system_definitions();
    const SystemDefinitions& d = system_definitions;
    EXPECT_EQ(d.text_speed_options_on, 5);  // room for five
    // Speeds clamp into 0 to 255.
    EXPECT_EQ(d.text_speed_options[0], 255);
    EXPECT_EQ(d.text_speed_options[1], 0);
    // The default index 7 clamps to the last kept option, 4.
    EXPECT_EQ(config.config_slots[SLOT_DEFAULT_TEXT_SPEED], 4);
    expect_rect(94, {0, 40, 10, 50, 1});
    expect_rect(95, {1, 2, 3, 4, 1});  // the sixth option does not reach AUTO_SPD's buttons
    // A negative count reads as none, and with no options the default 9 is stored unclamped.
    EXPECT_EQ(d.auto_speed_options_on, 0);
    EXPECT_EQ(config.config_slots[SLOT_DEFAULT_AUTO_SPEED], 9);
    // FLT02's x of 10 plus the offset 2147483647, and the width of 10 on top, both stop at the
    // 32-bit maximum instead of wrapping.
    EXPECT_EQ(config.ui_rects[102].left, 2147483647);
    EXPECT_EQ(config.ui_rects[102].right, 2147483647);
    // Volume 999 clamps to 255.
    EXPECT_EQ(config.config_slots[nth_slot(SLOT_DEFAULT_CHARACTER_VOICE_VOLUME, 2)], 255);
}

TEST_F(DefinitionsTest, VoiceCharacterNumberThatDoesNotRead) {
    // Letters, nothing, or a digit followed by a letter after FLT fail to convert and throw
    // ConvertError.
    for (const char* line : {"FLTAB,x,1,1,1", "FLT,x,1,1,1", "FLT1X,x,1,1,1"}) {
        texts({{"_SYSTEM", {line}}});
        EXPECT_THROW(load_system_definitions(), ConvertError) << line;
    }
    // A single digit reads, and FLT05EXTRA reads as 5: as these cases show, the two characters
    // after FLT are converted and the rest ignored.
    texts({{"_SYSTEM", {"FLT7,x,1,2,3", "FLT05EXTRA,y,1,2,3"}}});
    load_system_definitions();
    EXPECT_EQ(system_definitions.voice_characters[7].prefix, "X");
    EXPECT_EQ(system_definitions.voice_characters[5].prefix, "Y");
}

}  // namespace
}  // namespace vesk
