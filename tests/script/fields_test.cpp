#include "script/fields.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace vesk {
namespace {

TEST(ListFields, SplitAtCommaAndColon) {
    struct Case {
        std::string text;
        int n;
        std::string field, or_eol;
    } cases[] = {
        {"  A,B:C", 0, "A", "A"},
        {"  A,B:C", 1, "B", "B"},
        {"  A,B:C", 2, "C", "C"},
        {"  A,B:C", 3, "", "_EOL_"},
        {"A,,C", 1, "", ""},                // the field exists, empty
        {"A,", 1, "", "_EOL_"},             // nothing after the separator
        {"A, B ", 1, " B ", " B "},         // inner and trailing blanks stay
        {"\t x:\"a,b\"", 1, "\"a", "\"a"},  // quotes protect nothing
        {"", 0, "", "_EOL_"},
        {"   ", 0, "", "_EOL_"},
        // "表" ends in 0x5C and "ア" in 'A': trail bytes are no separators
        {"\x95\x5c\x83\x41,x", 0, "\x95\x5c\x83\x41", "\x95\x5c\x83\x41"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(get_list_field(c.text, c.n), c.field) << c.text << " #" << c.n;
        EXPECT_EQ(get_list_field_or_eol(c.text, c.n), c.or_eol) << c.text << " #" << c.n;
    }
    EXPECT_EQ(get_list_field_int("X, 12,$1f", 1), 12);
    EXPECT_EQ(get_list_field_int("X, 12,$1f", 2), 31);
    EXPECT_EQ(get_list_field_int("X, 12,$1f", 3), 0);
    EXPECT_EQ(get_list_field_int("", 0), 0);
}

// The engine keeps a script integer's low 32 bits; the compiler also sees it as written,
// to warn of numbers too wide for their operands.
TEST(ListFields, ScriptIntegers) {
    struct Case {
        std::string text;
        int32_t value;
        int64_t wide;
    } cases[] = {
        {" 12AB", 12, 12},
        {"-7", -7, -7},
        {"X5", 0, 0},
        {"$ff", 255, 255},
        {"$G", 0, 0},
        {"-$1F", -31, -31},
        {"$-1", 0, 0},
        {"", 0, 0},
        {" \t ", 0, 0},
        {"-", 0, 0},
        {"007", 7, 7},
        {"4294967297", 1, 4294967297},
        {"$FFFFFFFF", -1, 0xFFFFFFFF},
        {"+5", 0, 0},
        {"99999999999999", 276447231, int64_t{1} << 40},
        {"-99999999999999", -276447231, -(int64_t{1} << 40)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parse_script_int(c.text), c.value) << c.text;
        EXPECT_EQ(parse_script_int_wide(c.text), c.wide) << c.text;
    }
}

TEST(PathHelpers, SpelledAsStored) {
    test::TempDir dir;
    std::filesystem::create_directories(dir.file("Game Data/Sub"));
    const std::string root = dir.path();  // already spelled as stored

    EXPECT_EQ(expand_long_path(root + "\\game data\\SUB"), root + "\\Game Data\\Sub");
    EXPECT_EQ(normalize_folder_path(root + "\\GAME DATA\\sub\\"), root + "\\Game Data\\Sub\\");
    EXPECT_EQ(normalize_folder_path(root + "\\game data\\sub\\" + std::string("\0junk", 5)),
              root + "\\Game Data\\Sub\\");
    // Missing paths come back unchanged, whatever their case.
    EXPECT_EQ(expand_long_path(root + "\\game data\\Nope"), root + "\\game data\\Nope");
    EXPECT_EQ(expand_long_path("c:"), "C:");
    EXPECT_EQ(normalize_folder_path(""), "");
}

}  // namespace
}  // namespace vesk
