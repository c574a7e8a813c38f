/*
 * Tests the CG registry and the view-definition reader against `_VIEW` source compiled and packed
 * into a script archive. `install` compiles the lines, writes the bytecode and string pool as the
 * `_VIEW` entry beside an empty graphics archive, and opens both. `load_cg_registry` then lists
 * the variant names of the CG gallery views, and `mark_cg_seen` sets a seen bit by a name's index
 * in that list. `read_view_definition` builds each view's items, whose seen counts follow those
 * bits, so the registry has to be loaded before any marking or opening.
 */
#include "screens/cg_registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/archives.h"
#include "screens/view_definition.h"
#include "script/compiler/compiler.h"
#include "script/script_fixture.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/engine_state.h"
#include "tools/archive_writer.h"

namespace vesk {
namespace {

using namespace test;

const std::string kUp = "\x81\xaa";      // pan mark
const std::string kCircle = "\x81\x9b";  // kept by the full view, removed here
const std::string kNobody = "\x82\xc8\x82\xb5";
const std::string kUnknown = "\x81\x48\x81\x48\x81\x48";

// Views: 1 a CG gallery whose header has pictures, 2 recollections, 3 a CG gallery with
// PLATE2 and no header pictures, 4 characters.
const std::vector<std::string> kView = {
    "#RULE_VIEWER",
    ":VIEW_0",
    "{",
    "M1:10,10,50,30",
    "M2:60,10,100,30",
    "}",
    ":view_1",
    "{",
    "type:0",
    "gra:base1,hover1",
    "SET:2",
    "1:100,100",
    "3:300,100",
    "THM_SIZE:160,90",
    "SABUN_FONTSIZE:20",
    "SABUN_TYPE:1",
    "P12:1,2,3,4",
    "PLAY:5,6,7,8",
    "MUSIC:7",
    "}",
    "{",
    "GRA:page0",
    "1:thumb_a" + kUp + ",cg_a1" + kUp + ",cg_a2",
    "3:thumb_b,cg_b1",
    "}",
    "{",
    "1:thumb_c,cg_c1,cg_c2,cg_c3",
    "}",
    ":VIEW_2",
    "{",
    "TYPE:1",
    "SET:1",
    "1:0,0",
    "2:0,0",
    "}",
    "{",
    "1:5,scene01.start,caption,th01",
    "2:6,scene02,other,th02",
    "}",
    ":VIEW_3",
    "{",
    "TYPE:0",
    "SET:1",
    "PLATE2:half",
    "1:0,0",
    "}",
    "{",
    "1:cg_d1,cg_d2" + kCircle,
    "}",
    ":VIEW_4",
    "{",
    "TYPE:4",
    "AXIS_BTN:1,2,3,4,5,6",
    "CHARA:ann,A_,bob,B_",
    "GRA:day,bg01,night,bg02",
    "SET:2",
    "}",
    "{",
    "BODY:uniform,U,coat,C",
    "FACE:smile,1",
    "}",
    "{",
    "CONDITION:9",
    "}",
};

struct CgRegistryTest : ::testing::Test {
    TempDir dir{true};

    // Every test starts from reset engine state, because the seen bits, registry names and view
    // definition checked below would otherwise carry over from an earlier test.
    void SetUp() override { reset_engine_state(); }

    void install(const std::vector<std::string>& source) {
        reset_compiler();
        ASSERT_EQ(compile_source_lines("_VIEW", source, {}), 0);
        const CompilerState& c = compiler_state;
        // Only the first code_position - 1 bytes of the code buffer are packed, together with the
        // string pool's items, as the `_VIEW` entry.
        const Bytes code(c.code.begin(), c.code.begin() + c.code_position - 1);
        ASSERT_TRUE(write_archive(
            "vk_scr.vsk", ArchiveFamily::script,
            {script_entry("_VIEW", compiled(code, {}, c.string_pool.entries.items))}));
        // An empty graphics archive is written too, so both archive files exist when open_archives
        // runs.
        ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, {}));
        ASSERT_EQ(open_archives(), 0);
    }

    // Succeeds only when the view text loads and the numbered `:VIEW_n` section is then read into
    // view_definition.
    bool open_view(int view) { return load_view_text() && read_view_definition(view); }
};

TEST_F(CgRegistryTest, RegistryTakesTheVariantsOfCgViewsInOrder) {
    install(kView);
    load_cg_registry();
    // View 1 skips its thumbnails (header GRA); view 3 has none; marks are removed.
    const std::vector<std::string> expected = {"CG_A1", "CG_A2", "CG_B1", "CG_C1",
                                               "CG_C2", "CG_C3", "CG_D1", "CG_D2"};
    // Names are upper-cased with their marks dropped, so "cg_a1" plus the pan mark becomes
    // "CG_A1". Each name's index is its seen bit, 0 through 7. Views 2 and 4 add nothing because
    // their TYPE is not 0.
    EXPECT_EQ(cg_registry.names.items, expected);
}

TEST_F(CgRegistryTest, WithoutViewTextTheRegistryIsEmpty) {
    install({"#RULE_VIEWER", ":VIEW_0"});
    // Clearing archive_state after install leaves nothing to read the view text from.
    archive_state = ArchiveState{};  // no archive, so no view text to read
    // A leftover name shows that load_cg_registry empties the list, rather than keeping old names,
    // when the text is missing.
    cg_registry.names.items = {"OLD"};
    load_cg_registry();
    EXPECT_EQ(cg_registry.names.count(), 0);
    EXPECT_FALSE(load_view_text());
}

TEST_F(CgRegistryTest, ShownPicturesSetTheirVariantBits) {
    install(kView);
    load_cg_registry();
    struct Case {
        std::string name;
        int bit;  // -1: nothing set
    } cases[] = {
        {"cg_a1", 0},         // the variant carries the pan mark, the picture does not
        {"CG_B1", 2},         //
        {"cg_d2", 7},         // the display mark is removed too
        {"cg_a1" + kUp, -1},  // a marked name is not a picture name
        {"thumb_a", -1},      // thumbnails own no bit
        {"", -1},             //
    };
    // Bits come from positions in the registry: CG_B1 is third, so bit 2, and CG_D2 is eighth, so
    // bit 7. Lower- and upper-case names both match.
    for (const Case& c : cases) {
        // Variables are reset for each case so that only the bit set by this case's name can be
        // seen.
        vars = VariableTables{};
        mark_cg_seen(c.name);
        for (int bit = 0; bit < 8; ++bit)
            EXPECT_EQ(test_seen_flag(bit), bit == c.bit) << c.name << " bit " << bit;
        if (c.bit >= 0) {
            EXPECT_TRUE(cg_variant_seen(cg_registry.names.at(c.bit)));
        }
    }
}

TEST_F(CgRegistryTest, CgViewCountsSeenVariants) {
    install(kView);
    load_cg_registry();
    // CG_A2 is bit 1 and CG_D2 is bit 7. Neither is the first variant of its item.
    mark_cg_seen("CG_A2");
    mark_cg_seen("CG_D2");
    ASSERT_TRUE(open_view(1));
    const ViewDefinition& v = view_definition;
    EXPECT_EQ(v.type, VIEWER_CG_GALLERY);
    EXPECT_TRUE(v.header_has_pictures);
    EXPECT_EQ(v.page_count, 2);
    // item_count follows the highest item number given ("3:"). item 2 has no position line, so its
    // x stays -1.
    EXPECT_EQ(v.item_count, 3);
    EXPECT_EQ(v.item_positions[2].x, 300);
    EXPECT_EQ(v.item_positions[1].x, -1);
    // Tabs come from VIEW_0's M1 and M2 lines, indexed by their number, so tabs[0] stays unset.
    EXPECT_EQ(v.tabs[1].right, 50);
    EXPECT_EQ(v.tabs[2].left, 60);
    EXPECT_EQ(v.tabs[0].left, -1);
    // P12 fills page_buttons[11]: the number minus one.
    EXPECT_EQ(v.page_buttons[11].left, 1);
    EXPECT_EQ(v.buttons[VIEW_PLAY].left, 5);
    EXPECT_EQ(v.count_style, 1);
    EXPECT_EQ(v.count_font_size, 0);  // given before SABUN_TYPE
    EXPECT_EQ(v.pages[0].pictures, "PAGE0");

    // Without PLATE2 one seen variant makes the whole item seen, bits and all.
    const ViewItem& a = v.pages[0].items[0];
    EXPECT_EQ(a.state, ITEM_ALL_SEEN);
    EXPECT_EQ(a.seen, 2);
    EXPECT_EQ(a.total, 2);
    EXPECT_EQ(a.thumbnail, "THUMB_A");
    // Bit 0 (CG_A1) was never marked. It is set here because the whole item became seen.
    EXPECT_TRUE(test_seen_flag(0));
    EXPECT_EQ(v.pages[0].items[2].state, ITEM_LOCKED);
    EXPECT_EQ(v.pages[0].items[1].state, ITEM_ABSENT);
    EXPECT_EQ(v.pages[1].items[0].total, 3);
    // total adds the variant counts: 2 for item 1, 1 for item 3 and 3 on page 2, giving 6. seen is
    // 2 because only item 1 counts.
    EXPECT_EQ(v.total, 6);
    EXPECT_EQ(v.seen, 2);

    // With PLATE2 the item stays partly seen; its first bit follows view 1's last.
    ASSERT_TRUE(open_view(3));
    const ViewItem& d = v.pages[0].items[0];
    EXPECT_EQ(d.state, ITEM_PARTLY_SEEN);
    EXPECT_EQ(d.seen, 1);
    EXPECT_EQ(d.total, 2);
    // Bit 6 is CG_D1, the variant not marked. With PLATE2 it stays clear.
    EXPECT_FALSE(test_seen_flag(6));
    EXPECT_EQ(v.music, 7);  // kept from view 1
    EXPECT_FALSE(v.header_has_pictures);
    // Without header pictures there is no thumbnail column, so the first variant serves as the
    // thumbnail.
    EXPECT_EQ(d.thumbnail, "CG_D1");
    // Fields such as page_buttons are reset for view 3, while music is kept.
    EXPECT_EQ(v.page_buttons[11].left, -1);
}

TEST_F(CgRegistryTest, RecollectionsAndCharacters) {
    install(kView);
    // Item 1 names flag 5 and item 2 names flag 6. Only flag 5 is set here, so item 1 is seen and
    // item 2 is locked.
    vars.e_flags[0] = 1 << 5;
    ASSERT_TRUE(open_view(2));
    const ViewDefinition& v = view_definition;
    EXPECT_EQ(v.pages[0].items[0].state, ITEM_ALL_SEEN);
    // Text and caption come back upper-cased.
    EXPECT_EQ(v.pages[0].items[0].text, "SCENE01.START");
    EXPECT_EQ(v.pages[0].items[0].caption, "CAPTION");
    EXPECT_EQ(v.pages[0].items[1].state, ITEM_LOCKED);
    EXPECT_EQ(v.total, 2);
    EXPECT_EQ(v.seen, 1);

    ASSERT_TRUE(open_view(4));
    EXPECT_TRUE(v.three_positions);
    EXPECT_EQ(v.selected_position, 2);
    // The two CHARA pairs give two characters. A third, labelled kNobody, follows them.
    ASSERT_EQ(v.character_count, 3);
    EXPECT_EQ(v.characters[2].who.label, kNobody);
    EXPECT_EQ(v.position_characters[1], 2);
    EXPECT_EQ(v.position_characters[2], 0);
    EXPECT_EQ(v.position_characters[3], 2);
    EXPECT_EQ(v.background_count, 2);
    EXPECT_EQ(v.backgrounds[1].name, "BG02");
    EXPECT_EQ(v.characters[0].body_count, 2);
    // BODY's name/label pairs fill character 0's bodies, so the second body is "C". FACE's single
    // pair gives one face.
    EXPECT_EQ(v.characters[0].bodies[1].name, "C");
    EXPECT_EQ(v.characters[0].face_count, 1);
    EXPECT_EQ(v.characters[1].who.name, kUnknown);  // E9 not set
}

TEST_F(CgRegistryTest, MissingSectionsLeaveTheGalleryClosed) {
    install(kView);
    // There is no `:VIEW_9` section.
    EXPECT_FALSE(open_view(9));
    // A view with a header block but no item blocks does not open either.
    install({"#RULE_VIEWER", ":VIEW_1", "{", "TYPE:0", "}"});
    EXPECT_FALSE(open_view(1));
}

TEST_F(CgRegistryTest, BadLinesAreSkipped) {
    std::string many = "1:";
    for (int i = 0; i < 600; ++i)
        many += "N" + std::to_string(i) + ",";
    install({"#RULE_VIEWER",
             ":VIEW_0",
             "}",
             ":VIEW_1",
             "{",
             "TYPE:0",
             "SET:99",
             "THM_SIZE:abc,5",
             "THM_SIZE:7",
             "51:1,1",
             "0:1,1",
             "P41:1,2,3,4",
             "P:1,2,3,4",
             "M12:1,2,3,4",
             "1:1,1",
             "}",
             "{",
             many,
             "60:x",
             "}",
             "{",
             "garbage",
             "1:LOST",
             "}"});
    load_cg_registry();
    // Item numbers out of range and the lines after a keyless one still own bits.
    EXPECT_EQ(cg_registry.names.count(), 500 + 2);
    ASSERT_TRUE(open_view(1));
    const ViewDefinition& v = view_definition;
    // SET:99 ends at 40 pages. THM_SIZE with a non-number or a single value leaves box_width at 0.
    // Items 51 and 0 are rejected, so only item 1 counts.
    EXPECT_EQ(v.page_count, 40);
    EXPECT_EQ(v.item_count, 1);
    EXPECT_EQ(v.box_width, 0);
    EXPECT_EQ(v.pages[0].items[0].total, 500);
    EXPECT_EQ(v.pages[1].items[0].state, ITEM_ABSENT);  // the keyless line ended the pages
    EXPECT_EQ(v.total, 500);
}

// Builds variants without archives. There are two header lines, then 40 item lines of 500 names
// each (20000 in all), which is more than there are seen bits.
TEST(CgRegistryLimits, NoMoreNamesThanSeenBits) {
    StringList lines;
    lines.items = {"TYPE:0", "}"};
    std::string line = "1:";
    for (int i = 0; i < 500; ++i)
        line += "V,";
    for (int i = 0; i < 40; ++i)
        lines.add(line);
    StringList names;
    std::vector<CgLineSpan> spans;
    collect_cg_variants(lines, names, &spans);
    EXPECT_EQ(names.count(), SEEN_FLAG_COUNT);
    // One span is recorded for each line, headers included: 2 + 40 = 42.
    ASSERT_EQ(spans.size(), 42u);
    EXPECT_EQ(spans[2].first, 0);
    // SEEN_FLAG_COUNT falls inside the 33rd item line, so that line keeps only the remainder and
    // every later line gets a count of 0.
    EXPECT_EQ(spans[34].first, 32 * 500);
    EXPECT_EQ(spans[34].count, SEEN_FLAG_COUNT - 32 * 500);
    EXPECT_EQ(spans[35].count, 0);
}

}  // namespace
}  // namespace vesk
