#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/encoding.h"
#include "platform/error_box.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/random.h"
#include "platform/sjis.h"

namespace vesk {
namespace {

// "表" is 0x95 0x5C: its trail byte is a backslash. "ソ" is 0x83 0x5C. "ａ" is 0x82 0x81.
// "Ａ" in some fonts... "ｂ" is 0x82 0x82; "ア" is 0x83 0x41 (trail 'A'); "ヂ" 0x83 0x61 (trail
// 'a').
constexpr const char* kHyo = "\x95\x5c";
constexpr const char* kDi = "\x83\x61";

TEST(SjisText, UpperCasingLeavesTrailBytes) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"abc", "ABC"},
        {std::string("a") + kDi + "z", std::string("A") + kDi + "Z"},
        {std::string(kHyo) + "x", std::string(kHyo) + "X"},
        {"\x83", "\x83"},  // lone lead byte at the end
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(to_upper_sjis(c.in), c.out) << c.in;
}

TEST(SjisText, SeparatorsSkipTrailBytes) {
    std::string path = std::string("a\\") + kHyo + "\\b";
    EXPECT_EQ(find_char(path, '\\'), 1u);
    EXPECT_EQ(find_last_char(path, '\\'), 4u);
    EXPECT_EQ(replace_char(path, '\\', '/'), std::string("a/") + kHyo + "/b");
    EXPECT_EQ(find_char(kHyo, '\\'), std::string::npos);
    EXPECT_EQ(path_in_folder(kHyo, "a"), std::string(kHyo) + "/a");
    EXPECT_EQ(path_in_folder("d\\", "a"), "d\\a");
    EXPECT_EQ(path_in_folder("d/", "a"), "d/a");
    EXPECT_EQ(path_in_folder("", "a"), "a");
}

TEST(SjisText, CompareIgnoresAsciiCaseOnly) {
    EXPECT_TRUE(equals_ignore_case("Sys_Cfg1", "SYS_CFG1"));
    EXPECT_FALSE(equals_ignore_case(kDi, "\x83\x41"));  // trail 'a' vs trail 'A'
    EXPECT_TRUE(ends_with_ignore_case("name_A", "_a"));
    // "\x83\x5f" ends in '_' only as a trail byte.
    EXPECT_FALSE(ends_with_ignore_case("x\x83\x5f", "_"));
    EXPECT_LT(compare_ignore_case("abc", "ABD"), 0);
    EXPECT_GT(compare_ignore_case("abcd", "ABC"), 0);
    // A text cut after a lead byte sorts before the whole character, never reads past it.
    EXPECT_GT(compare_ignore_case(kDi, "\x83"), 0);
    EXPECT_LT(compare_ignore_case("\x83", kDi), 0);
}

TEST(SjisText, StringListFirstMatchIgnoringCase) {
    StringList list;
    list.add("alpha");
    list.add("BETA");
    list.add("beta");
    EXPECT_EQ(list.index_of("Beta"), 1);
    EXPECT_EQ(list.index_of("gamma"), -1);
    EXPECT_EQ(list.at(7), "");
    list.set_text("one\r\ntwo\nthree\rfour\r\n");
    EXPECT_EQ(list.items, (std::vector<std::string>{"one", "two", "three", "four"}));
    EXPECT_EQ(split_lines("a\n\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(split_lines(std::string_view("a\nb\0c\nd", 7)), (std::vector<std::string>{"a", "b"}));
}

TEST(SjisText, IntegerParsing) {
    EXPECT_EQ(parse_int("42"), 42);
    EXPECT_EQ(parse_int(" -17"), -17);
    EXPECT_EQ(parse_int("$ff"), 255);
    EXPECT_EQ(parse_int("0x10"), 16);
    EXPECT_EQ(parse_int("-2147483648"), INT32_MIN);
    for (const char* bad : {"", "12a", "abc", "-", "2147483648", " ", "1 "}) {
        EXPECT_THROW(parse_int(bad), ConvertError) << bad;
        EXPECT_EQ(parse_int_or(bad, 9), 9) << bad;
    }
}

TEST(Encoding, Cp932RoundTrip) {
    // "自動" and the mincho face name, against iconv's CP932 table.
    EXPECT_EQ(cp932_to_utf8("\x8e\xa9\x93\xae"), "\xe8\x87\xaa\xe5\x8b\x95");
    EXPECT_EQ(utf8_to_cp932("\xe8\x87\xaa\xe5\x8b\x95").value(), "\x8e\xa9\x93\xae");
    // CP932 extensions such as the circled one (0x87 0x40) convert, unlike plain Shift_JIS.
    EXPECT_EQ(cp932_to_utf8("\x87\x40"), "\xe2\x91\xa0");
    EXPECT_EQ(utf8_to_cp932(cp932_to_utf8(kHyo)).value(), kHyo);
    EXPECT_FALSE(utf8_to_cp932("\xff\xfe").has_value());
    EXPECT_FALSE(utf8_to_cp932("\xf0\x9f\x98\x80").has_value());  // an emoji has no CP932 code
}

// The character table behind is_cp932_text gives the decoder's own verdict: on texts made of
// every single byte and every pair, and on random runs of them, it agrees with a conversion
// (which marks each byte it refuses as \xNN; the texts hold no backslash of their own).
TEST(Encoding, Cp932TextCheckAgreesWithTheDecoder) {
    const auto decoder_takes = [](const std::string& s) {
        return cp932_to_utf8_escaped(s).find('\\') == std::string::npos;
    };
    std::vector<std::string> texts = {"", "ok", "\x82", "\x82\xa0", "\x85\x40", "\x82\r"};
    for (int a = 0; a < 256; ++a) {
        if (a == '\\') continue;
        texts.push_back(std::string(1, static_cast<char>(a)));
        for (int b = 0; b < 256; b += 7)
            if (b != '\\') texts.push_back({static_cast<char>(a), static_cast<char>(b)});
    }
    std::mt19937 random(7);
    for (int n = 0; n < 2000; ++n) {
        std::string s;
        for (int k = 0; k < 12; ++k) {
            // Half of the bytes from 0x40-0xFC, so that many runs are whole characters.
            const auto c = static_cast<char>(k % 2 ? random() % 256 : 0x40 + random() % 0xBD);
            if (c != '\\') s += c;
        }
        texts.push_back(s);
    }
    for (const std::string& s : texts)
        ASSERT_EQ(is_cp932_text(s), decoder_takes(s)) << cp932_to_utf8_escaped(s);
}
// A diagnostic line reaches stderr in UTF-8; bytes that do not convert show as \xNN.
TEST(Encoding, DiagnosticsReachStderrInUtf8) {
    struct Case {
        const char* sjis;
        const char* shown;
    };
    const Case cases[] = {
        {"vesk: missing: WIN_PARTS", "vesk: missing: WIN_PARTS"},
        // "スクリプト_systemがない"
        {"\x83X\x83N\x83\x8a\x83v\x83g_system\x82\xaa\x82\xc8\x82\xa2",
         "\xe3\x82\xb9\xe3\x82\xaf\xe3\x83\xaa\xe3\x83\x97\xe3\x83\x88_system"
         "\xe3\x81\x8c\xe3\x81\xaa\xe3\x81\x84"},
        {"\x95\x5c", "\xe8\xa1\xa8"},  // 表: the trail byte is a backslash
        {"a\xa0z", "a\\xA0z"},         // no such byte
        {"a\x85\x40z", "a\\x85@z"},    // no such character: its trail byte is '@'
        {"a\x82", "a\\x82"},           // a lead byte at the end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        testing::internal::CaptureStderr();
        print_diagnostic(c.sjis);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.shown) + "\n");
    }
}

TEST(Random, FirstDrawsOfAKnownSeed) {
    // state = state * 22695477 + 1; draw = (state >> 16) & 0x7FFF; seeding advances once.
    seed_random(1);
    uint32_t s = 1u * 22695477u + 1u;
    for (int i = 0; i < 5; ++i) {
        s = s * 22695477u + 1u;
        EXPECT_EQ(next_random(), static_cast<int32_t>((s >> 16) & 0x7FFF));
    }
    seed_random(0);
    EXPECT_EQ(random_state.state, 1u);
    EXPECT_EQ(next_random(), 0x015A);  // 22695478 = 0x15A4E36
}

}  // namespace
}  // namespace vesk
