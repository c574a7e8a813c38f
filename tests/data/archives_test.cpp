/*
 * Tests the archive writer and reader together. The writer's byte layout is checked, and streamed
 * writing must produce the same bytes as building in memory. The reader must find both required
 * archives and detect the music format. It must also search scripts and pictures in order, apply
 * the image-existence rules and tolerate damaged archives. Each fixture test starts from a folder
 * holding only the script and graphics archives.
 */
#include "data/archives.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "shell/engine_state.h"
#include "test_support.h"
#include "tools/archive_writer.h"

namespace vesk {
namespace {

using test::TempDir;

std::vector<uint8_t> bytes_of(const std::string& s) {
    return {s.begin(), s.end()};
}

// Defaults describe a picture entry with a read-flag base of 0.
ArchiveWriterEntry entry(const std::string& name, const std::string& data, int kind = APPEND_IMAGE,
                         uint32_t flag_base = 0) {
    return ArchiveWriterEntry{name, bytes_of(data), flag_base, kind};
}

void write(const std::string& file, ArchiveFamily family, std::vector<ArchiveWriterEntry> entries) {
    ASSERT_TRUE(write_archive(file, family, entries));
}

// A game folder with the two required archives.
struct ArchiveTest : ::testing::Test {
    TempDir dir{true};
    void SetUp() override {
        reset_engine_state();
        // The flag base of 100 lets tests tell this _START apart from others.
        write("vk_scr.vsk", ArchiveFamily::script, {entry("_START", "base", 0, 100)});
        write("vk_gra.vsk", ArchiveFamily::graphics, {entry("BG01", "gra"), entry("BG02", "gra")});
    }
    std::string content(ArchiveEntry e) {
        auto b = read_archive_entry(e);
        return {b.begin(), b.end()};
    }
};

// A 16-byte header, then one 21-byte record per entry, then the data (2 + 1 + 0 bytes). A record
// is the longest name plus its NUL (9 bytes), followed by three 4-byte fields: flag base, size and
// offset.
TEST(ArchiveWriter, ScriptArchiveLayout) {
    auto b = build_archive(ArchiveFamily::script,
                           {entry("A", "xy", 0, 5), entry("LONGNAME", "z", 0, 9), entry("B", "")});
    ASSERT_EQ(b.size(), 16u + 3 * 21 + 3);
    EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "VKN0");
    EXPECT_EQ(b[4] | b[5] << 8, 21);
    // Little-endian record size, then record count.
    EXPECT_EQ(b[6] | b[7] << 8, 3);
    // LONGNAME's NUL sits right before its read-flag base.
    const uint8_t* r = b.data() + 16 + 21;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(r)), "LONGNAME");
    EXPECT_EQ(r[8], 0);
    EXPECT_EQ(r[9], 9);             // flag base
    EXPECT_EQ(r[13], 1);            // size
    // 16 + 3 × 21 = 79 for the index, plus A's two bytes, gives 81.
    EXPECT_EQ(r[17], 16 + 63 + 2);  // offset: after the index and A's two bytes
    EXPECT_THROW(build_archive(ArchiveFamily::graphics, {entry("LONG", "")}, 12),
                 std::invalid_argument);
}

TEST(ArchiveWriter, StreamedArchivesHoldTheBytesBuiltInMemory) {
    TempDir dir;
    const std::string big(70000, 'z');  // more than one chunk when the data moves down
    const std::vector<ArchiveWriterEntry> planned = {
        entry("A", "xy", APPEND_SCRIPT, 5), entry("LONGEST_NAME", big, APPEND_OGG, 9),
        entry("B", ""), entry("C", "data", APPEND_MOVIE)};
    // Each case adds a subset of the planned names. The finished file must equal an in-memory
    // build of only the added entries, including when the longest name is left out.
    const struct {
        const char* what;
        std::vector<size_t> added;  // indexes into `planned`
    } cases[] = {
        {"all", {0, 1, 2, 3}},
        {"one left out", {0, 1, 3}},
        {"the longest name left out", {0, 2, 3}},
        {"none", {}},
    };
    for (ArchiveFamily family : {ArchiveFamily::append, ArchiveFamily::graphics}) {
        for (const auto& c : cases) {
            std::vector<std::string> names;
            for (const auto& e : planned)
                names.push_back(e.name);
            std::vector<ArchiveWriterEntry> added;
            ArchiveStream archive;
            // Every planned name is given up front, though fewer may be added.
            ASSERT_TRUE(begin_archive(archive, dir.file("s.vsk"), family, names));
            for (size_t j : c.added) {
                add_archive_entry(archive, planned[j]);
                added.push_back(planned[j]);
            }
            ASSERT_TRUE(finish_archive(archive)) << c.what;
            std::vector<uint8_t> written;
            ASSERT_TRUE(read_whole_file(dir.file("s.vsk"), written));
            EXPECT_EQ(written, build_archive(family, added)) << c.what;
        }
    }
    // More entries than planned, and names that cannot fit the index.
    ArchiveStream archive;
    ASSERT_TRUE(begin_archive(archive, dir.file("t.vsk"), ArchiveFamily::media, {"A"}));
    add_archive_entry(archive, entry("A", "1"));
    // Adding beyond the planned names throws, as does a plan of 70000 names.
    EXPECT_THROW(add_archive_entry(archive, entry("B", "2")), std::invalid_argument);
    EXPECT_THROW(begin_archive(archive, dir.file("t.vsk"), ArchiveFamily::media,
                               std::vector<std::string>(70000, "N")),
                 std::invalid_argument);
    EXPECT_FALSE(file_exists(dir.file("t.vsk")));  // never finished
}

// Voice prefixes run vk_cv, vk_cv2 … vk_cv10 with index 0 unnumbered; sound-effect prefixes follow
// the same pattern. WADY music is off while no vk_bgm.vsk exists.
TEST_F(ArchiveTest, RequiredArchivesAndFlags) {
    EXPECT_EQ(open_archives(), 0);
    EXPECT_EQ(archive_state.voice_folder_prefixes[0], "vk_cv\\");
    EXPECT_EQ(archive_state.voice_folder_prefixes[9], "vk_cv10\\");
    EXPECT_EQ(archive_state.se_folder_prefixes[1], "vk_se2\\");
    EXPECT_EQ(archive_state.wady_music, 0);

    write("vk_bgm.vsk", ArchiveFamily::media, {entry("M07", "w")});
    archive_state = ArchiveState{};  // the game starts again with the music archive
    open_archives();
    EXPECT_EQ(archive_state.wady_music, 1);
    // 0 when the numbered track M07 is present, 1 when M08 is missing.
    EXPECT_EQ(play_archived_bgm(7), 0);
    EXPECT_EQ(play_archived_bgm(8), 1);
    // Once vk_ogm.vsk also exists, a fresh open turns WADY music off again.
    write("vk_ogm.vsk", ArchiveFamily::media, {entry("BGM01", "o")});
    open_archives();
    EXPECT_EQ(archive_state.wady_music, 0);

    // Losing either required archive makes open_archives return 1.
    ASSERT_TRUE(delete_file("vk_gra.vsk"));
    EXPECT_EQ(open_archives(), 1);
    ASSERT_TRUE(delete_file("vk_scr.vsk"));
    EXPECT_EQ(open_archives(), 1);
}

// OVER is found in append 2 as a script entry with its flag base, ahead of append 5's Ogg entry
// and both script archives. THIRD is found in vk_scr3 before vk_scr, and names match regardless of
// case.
TEST_F(ArchiveTest, ScriptSearchOrder) {
    write("vk_apnd2.vsk", ArchiveFamily::append,
          {entry("OVER", "apnd2", APPEND_SCRIPT, 7), entry("_START", "pic", APPEND_IMAGE)});
    write("vk_apnd5.vsk", ArchiveFamily::append, {entry("OVER", "ogg", APPEND_OGG)});
    write("vk_scr3.vsk", ArchiveFamily::script, {entry("OVER", "scr3"), entry("THIRD", "scr3")});
    write("vk_scr.vsk", ArchiveFamily::script,
          {entry("_start", "base", 0, 100), entry("THIRD", "base"), entry("OVER", "base")});
    ASSERT_EQ(open_archives(), 0);
    // The presence flags are indexed by archive number; no vk_apnd3.vsk was written.
    EXPECT_EQ(archive_state.append_archive_present[2], 1);
    EXPECT_EQ(archive_state.append_archive_present[3], 0);

    ArchiveEntry e;
    ASSERT_TRUE(find_compiled_script("over", e));
    EXPECT_EQ(content(e), "apnd2");
    EXPECT_EQ(e.flag_base, 7u);
    // Append 2's _START is a picture, so the search goes on and finds the script archive's
    // lower-case "_start".
    ASSERT_TRUE(find_compiled_script("_START", e));  // a picture entry does not stop the search
    EXPECT_EQ(content(e), "base");
    EXPECT_EQ(e.flag_base, 100u);
    ASSERT_TRUE(find_compiled_script("Third", e));
    EXPECT_EQ(content(e), "scr3");
    EXPECT_FALSE(find_compiled_script("NONE", e));
}

// BG01 comes from the JPEG archive first, and BG02 from append 1's picture over append 9's Ogg
// entry. BG03 exists only as Ogg, so it is no picture. Bg04 comes from vk_gra3 before vk_gra, even
// though vk_gra holds it twice.
TEST_F(ArchiveTest, PictureSearchOrder) {
    write("vk_jpg.vsk", ArchiveFamily::jpeg, {entry("BG01", "jpg")});
    write("vk_apnd1.vsk", ArchiveFamily::append, {entry("BG01", "apnd1"), entry("BG02", "apnd1")});
    write("vk_apnd9.vsk", ArchiveFamily::append,
          {entry("BG02", "ogg", APPEND_OGG), entry("BG03", "ogg", APPEND_OGG)});
    write("vk_gra3.vsk", ArchiveFamily::graphics, {entry("bg04", "gra3"), entry("BG01", "gra3")});
    write("vk_gra.vsk", ArchiveFamily::graphics, {entry("BG04", "gra"), entry("bg04", "second")});
    ASSERT_EQ(open_archives(), 0);

    const struct {
        const char* name;
        const char* from;  // nullptr: absent
    } cases[] = {{"bg01", "jpg"}, {"BG02", "apnd1"}, {"BG03", nullptr}, {"Bg04", "gra3"}};
    for (const auto& c : cases) {
        ArchiveEntry e;
        bool found = find_archive_picture(c.name, e);
        ASSERT_EQ(found, c.from != nullptr) << c.name;
        if (found) {
            EXPECT_EQ(content(e), c.from) << c.name;
        }
    }
    ArchiveEntry ogg;
    // The Ogg lookup still finds BG03 and reports which archive it came from.
    ASSERT_TRUE(find_append_entry("bg03", APPEND_OGG, ogg));
    EXPECT_EQ(ogg.archive, "vk_apnd9.vsk");
}

// SFF0 counts as existing in either case without being in any archive, while SFF00 does not. A '#'
// name exists only once the sprite rule set lists it, matched regardless of case, and the empty
// name never exists.
TEST_F(ArchiveTest, ImageExists) {
    StringList sprites;
    sprites.add("#A01X");
    ASSERT_EQ(open_archives(), 0);
    const struct {
        const char* name;
        int expected;
    } cases[] = {{"", 0},     {"#A01X", 0}, {"SFF0", 1},  {"sff0", 1}, {"SFF00", 0},
                 {"bg01", 1}, {"BG09", 0},  {"#BG01", 0}, {"X", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(archive_image_exists(c.name), c.expected) << c.name;
    archive_state.sprite_rule_set = &sprites;
    EXPECT_EQ(archive_image_exists("#a01x"), 1);
    EXPECT_EQ(archive_image_exists("#A01Y"), 0);
}

// Damage in optional archives never fails open_archives. Each damaged file either keeps what it
// can or is dropped entirely.
TEST_F(ArchiveTest, DamagedArchives) {
    // Append 1: the header counts three records, the file ends inside the third.
    auto a1 = build_archive(ArchiveFamily::append, {entry("P1", "x"), entry("P2", "y")});
    // The header now claims three records where two were written.
    a1[6] = 3;
    dir.write("vk_apnd1.vsk", a1);
    // Append 2: records shorter than their fields are refused.
    auto a2 = build_archive(ArchiveFamily::graphics, {entry("P", "")}, 10);
    a2[3] = '2';
    dir.write("vk_apnd2.vsk", a2);
    // Append 3: the first BG01 reaches past the end of the file, so BG01 is absent there.
    auto a3 = build_archive(ArchiveFamily::append, {entry("BG01", "abcdef")});
    a3.resize(a3.size() - 1);
    dir.write("vk_apnd3.vsk", a3);
    // Wrong kind digit and a script archive without its variant byte.
    auto a4 = build_archive(ArchiveFamily::graphics, {entry("BG01", "")});
    dir.write("vk_apnd4.vsk", a4);
    auto s2 = build_archive(ArchiveFamily::script, {entry("S", "")});
    s2[2] = 'X';
    dir.write("vk_scr2.vsk", s2);
    dir.write("vk_jpg.vsk", std::string("VK"));
    ASSERT_EQ(open_archives(), 0);

    // Append 1 keeps its two readable records.
    EXPECT_EQ(archive_state.append[1].names.count(), 2);
    EXPECT_EQ(archive_state.append_archive_present[1], 1);
    EXPECT_EQ(archive_state.append_archive_present[2], 0);
    // A graphics archive under an append name is not taken as append 4.
    EXPECT_EQ(archive_state.append_archive_present[4], 0);
    EXPECT_EQ(archive_state.script[1].names.count(), 0);
    EXPECT_EQ(archive_state.jpeg.names.count(), 0);
    ArchiveEntry e;
    // P2 survives from the append archive whose third record was cut off.
    EXPECT_TRUE(find_archive_picture("P2", e));
    ASSERT_TRUE(find_archive_picture("BG01", e));
    // BG01 falls back to vk_gra because append 3's copy runs past its file's end.
    EXPECT_EQ(content(e), "gra");
}

}  // namespace
}  // namespace vesk
