#include "data/save_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/saves.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/objects.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "shell/config.h"
#include "shell/engine_state.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// The header's strings before the backlog: caption, script, 10 callers, background,
// overlay, mask, 40 sprites, speaker, voice, thumbnail, page, config texts 4-9, loop sound,
// 32 objects, face, window picture, page speaker, page voices.
constexpr int kFixedStrings = 102;

// Other tests of a binary find the engine as it starts, not as this test left it.
struct SaveFormatTest : ::testing::Test {
    void TearDown() override { reset_engine_state(); }
};

// A header block holding `count` backlog entries and the strings, one after another.
Bytes header_block(int16_t count, const std::vector<std::string>& strings) {
    Bytes block(SAVE_HEADER_SIZE, 0);
    std::memcpy(block.data(), &count, 2);
    size_t at = 2;
    for (const std::string& s : strings)
        at += put_cstring(s, block, at);
    block.resize(SAVE_HEADER_SIZE);
    return block;
}

// A block taken into the engine's tables and written again is the same block: every
// string has one place that both directions agree on, whatever bytes it holds.
TEST_F(SaveFormatTest, HeaderBlockComesBackByteForByte) {
    const std::vector<std::string> awkward = {
        "",
        "\x95\x5c",           // a Shift-JIS character whose trail byte is '\'
        "a\nb",               // a page of two lines
        "\x81\x40,\x81\x40",  // full-width spaces around a comma
        std::string(700, 'x'),
        "(null)",
        "0",
    };
    struct Case {
        const char* what;
        int16_t count;
        std::vector<std::string> strings;
    };
    std::vector<Case> cases = {{"empty", 0, {}}, {"awkward", 5, {}}, {"one byte to spare", 6, {}}};
    for (int i = 0; i < kFixedStrings + 4 * 5; ++i)
        cases[1].strings.push_back(awkward[i % awkward.size()]);
    // 126 strings of 259 bytes and one more: the last entry ends at offset 32767.
    for (int i = 0; i < kFixedStrings + 4 * 6; ++i)
        cases[2].strings.push_back(std::string(i == 0 ? 264 : 259, 'a' + i % 26));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes block = header_block(c.count, c.strings);
        if (c.count == 6) {
            size_t end = 2;
            for (const std::string& s : c.strings)
                end += s.size() + 1;
            ASSERT_EQ(end, SAVE_HEADER_SIZE - 1);
        }
        const SlotHeader head = take_slot_header(block.data());
        EXPECT_EQ(head.caption, c.strings.empty() ? "" : c.strings[0]);
        EXPECT_EQ(build_slot_header(head), block);
    }
}

}  // namespace
}  // namespace vesk
