/*
 * Tests how compiled script entries are loaded from archives into script slots. The checks cover a
 * worked example read field by field, name lookup that prefers script entries in an append
 * archive, the read-flag base taken on loads into slot 0 but not slot 1, and the rejection of
 * entries whose header counts or offsets disagree with their bytes. The fixture resets engine
 * state, writes the archives and collects every report text through the report observer, so each
 * test can count the reports.
 */
#include "script/slots.h"

#include <gtest/gtest.h>

#include "data/archives.h"
#include "script_fixture.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"

namespace vesk {
namespace {

using namespace test;

// The worked example: label A, text X, the automatic click wait, END.
const Bytes kExample = {0x1A, 0,    0,    0,    0x14, 0,    0,    0,    1,    0,    1,
                        0,    2,    0,    0,    0,    0x00, 0x00, 0x02, 0x07, 0x00, 0x01,
                        0x00, 0x03, 0x01, 0x00, 0x00, 0x02, 0x00, 0x01, 0x04, 0x02, 0x00,
                        0x01, 0x1F, 0x00, 0x05, 0x00, 0x58, 0x00, 0x41, 0x00};

struct SlotTest : ::testing::Test {
    TempDir dir{true};
    std::vector<std::string> reports;

    void SetUp() override {
        reset_engine_state();
        set_report_observer([this](int, std::string_view m) { reports.emplace_back(m); });
    }
    void TearDown() override { set_report_observer(nullptr); }

    // Writes the script archive, an empty graphics archive and, when given, an append archive,
    // then opens them all. A failing ASSERT inside this void helper only returns from the helper,
    // so the calling test goes on.
    void archives(std::vector<ArchiveWriterEntry> scripts,
                  std::vector<ArchiveWriterEntry> append2 = {}) {
        ASSERT_TRUE(write_archive("vk_scr.vsk", ArchiveFamily::script, scripts));
        ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, {}));
        if (!append2.empty()) {
            ASSERT_TRUE(write_archive("vk_apnd2.vsk", ArchiveFamily::append, append2));
        }
        ASSERT_EQ(open_archives(), 0);
    }
};

TEST_F(SlotTest, LoadsTheWorkedExample) {
    // Checks the table's length before the offsets asserted below depend on it.
    ASSERT_EQ(kExample.size(), 42u);
    archives({script_entry("FIRST", kExample, 700)});
    // The position is set to a nonzero value so the load can be seen resetting it to 0.
    slot_state.script_slots[0].position = 9;
    // The lowercase name finds the entry "FIRST", and the slot keeps the archive's spelling of the
    // name.
    ASSERT_EQ(load_script_slot("first", 0), 0);
    const ScriptSlot& s = slot_state.script_slots[0];
    EXPECT_EQ(s.name, "FIRST");
    EXPECT_EQ(s.position, 0);
    // The code size of 20 includes the closing 0 at index 19.
    EXPECT_EQ(s.code_size, 20);
    EXPECT_EQ(s.code[3], KIND_LABEL);
    EXPECT_EQ(s.code[19], 0);
    ASSERT_EQ(s.label_names.count(), 1);
    EXPECT_EQ(s.label_names.at(0), "A");
    EXPECT_EQ(s.label_offsets[0], 5);
    ASSERT_EQ(s.string_pool.count(), 1);
    EXPECT_EQ(s.string_pool.at(0), "X");
    // 700 is the flag base given to this entry when the archive was written.
    EXPECT_EQ(slot_state.read_flag_base, 700);
    EXPECT_TRUE(reports.empty());
}

TEST_F(SlotTest, SearchOrderReadBaseAndFailedLoads) {
    // A record is 4 bytes (line u16, body length, kind), so plain is 4 + 1 closing byte = 5 and
    // patched is 8 + 1 = 9. The two code sizes show which archive each entry came from.
    const Bytes plain = compiled(rec(0, KIND_BLANK));
    const Bytes patched = compiled(cat({rec(0, KIND_BLANK), rec(1, KIND_BLANK)}));
    archives(
        {script_entry("A", plain, 10), script_entry("B", plain, 20), script_entry("C", plain, 30)},
        {script_entry("A", patched, 99, APPEND_SCRIPT),
         script_entry("B", patched, 98, APPEND_IMAGE)});

    // The append archive overrides with a script entry only.
    ASSERT_EQ(load_script_slot("A", 0), 0);
    // A size of 9 and base 99 mean A came from the append archive.
    EXPECT_EQ(slot_state.script_slots[0].code_size, 9);
    EXPECT_EQ(slot_state.read_flag_base, 99);
    // B's append entry is of kind APPEND_IMAGE, so the script archive's B is loaded, with size 5
    // and base 20.
    ASSERT_EQ(load_script_slot("b", 0), 0);
    EXPECT_EQ(slot_state.script_slots[0].code_size, 5);
    EXPECT_EQ(slot_state.read_flag_base, 20);

    // Slot 1 leaves the story's read base alone.
    ASSERT_EQ(load_script_slot("C", 1), 0);
    // Still 20, B's base, although C was written with 30.
    EXPECT_EQ(slot_state.read_flag_base, 20);

    // A missing script leaves the slot as it was and is reported.
    slot_state.script_slots[0].position = 4;
    // A failed load returns 1 and leaves the slot's name and position as they were.
    EXPECT_EQ(load_script_slot("nothere", 0), 1);
    EXPECT_EQ(slot_state.script_slots[0].name, "B");
    EXPECT_EQ(slot_state.script_slots[0].position, 4);
    ASSERT_EQ(reports.size(), 1u);
    // The report is compared byte for byte, with the script name between two fixed byte runs.
    EXPECT_EQ(reports[0],
              "\x83X\x83N\x83\x8a\x83v\x83g"
              "nothere"
              "\x82\xaa\x82\xc8\x82\xa2");
    // Slot index 4 is refused with 1 even though script A exists.
    EXPECT_EQ(load_compiled_script("A", 4), 1);
}

TEST_F(SlotTest, EntriesThatDoNotHoldWhatTheirHeaderSaysAreNotLoaded) {
    // good's 16-byte header is laid out by compiled(): total size (u32) at 0, code size (u32) at
    // 4, pool count at 8, label count at 10, source lines at 12 and 0 at 14. with() writes v
    // little-endian over width bytes at one of these offsets.
    const Bytes good = compiled(rec(0, KIND_BLANK), {{"L", 0}}, {"P"});
    auto with = [&](size_t at, uint32_t v, int width) {
        Bytes b = good;
        for (int i = 0; i < width; ++i)
            b[at + i] = static_cast<uint8_t>(v >> (8 * i));
        return b;
    };
    Bytes no_pool_end = good;
    // The tail ends with 'P',0,'L',0, so cutting 3 bytes leaves "P" without its 0.
    no_pool_end.resize(good.size() - 3);  // leaves "P" without its end
    Bytes no_name_end = good;
    no_name_end.pop_back();
    // Each case breaks one rule: a 15-byte header, a code size of 200 or 60001, 40 or 257 labels,
    // 3 pool texts where one is stored, or a text missing its 0.
    const std::vector<std::pair<const char*, Bytes>> bad = {
        {"short header", Bytes(good.begin(), good.begin() + 15)},
        {"code past the entry", with(4, 200, 4)},
        {"code past the buffer", with(4, 60001, 4)},
        {"labels past the entry", with(10, 40, 2)},
        {"more labels than the table", with(10, 257, 2)},
        {"pool past the entry", with(8, 3, 2)},
        {"pool text without end", no_pool_end},
        {"label name without end", no_name_end},
    };
    ScriptSlot& s = slot_state.script_slots[2];
    // The good entry is loaded first, so every rejected entry can be checked for leaving the
    // slot's code size 5 and pool text "P" untouched.
    ASSERT_TRUE(load_compiled_entry(good.data(), good.size(), s));
    for (const auto& [what, bytes] : bad) {
        EXPECT_FALSE(load_compiled_entry(bytes.data(), bytes.size(), s)) << what;
        EXPECT_EQ(s.code_size, 5) << what;
        EXPECT_EQ(s.string_pool.at(0), "P") << what;
    }
    // Through the archives it is a missing script.
    archives({script_entry("BAD", with(4, 200, 4))});
    // Through the archives, an entry that fails its checks gives the same return of 1 and a single
    // report as a missing name.
    EXPECT_EQ(load_script_slot("BAD", 0), 1);
    EXPECT_EQ(reports.size(), 1u);
}

}  // namespace
}  // namespace vesk
