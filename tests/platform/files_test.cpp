#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;

std::string contents(const std::string& path) {
    std::string out;
    EXPECT_TRUE(read_whole_file(path, out)) << path;
    return out;
}

TEST(Files, DataPathsIgnoreCaseAndTrailBackslashes) {
    test::TempDir dir(true);
    // "表" is 0x95 0x5C: its trail byte must not split the path.
    fs::create_directories(dir.file("\xe8\xa1\xa8/Data"));
    dir.write("\xe8\xa1\xa8/Data/Pic.BMP", std::string("abc"));

    EXPECT_TRUE(file_exists("\x95\x5c\\data\\PIC.bmp"));
    EXPECT_TRUE(folder_exists("\x95\x5c\\DATA"));
    EXPECT_EQ(contents("\x95\x5c\\data\\pic.bmp"), "abc");
    EXPECT_FALSE(file_exists("\x95\x5c\\data\\other.bmp"));
    EXPECT_EQ(stored_name("\x95\x5c", "DATA"), "Data");
    EXPECT_EQ(stored_name("\x95\x5c", "nothing"), "");
    // Where two spellings exist, the one asked for is the one found.
    fs::create_directories(dir.file("\xe8\xa1\xa8/DATA"));
    EXPECT_EQ(stored_name("\x95\x5c", "DATA"), "DATA");
    EXPECT_EQ(stored_name("\x95\x5c", "Data"), "Data");
}

TEST(Files, NewFilesGoIntoFoldersSpelledInAnotherCase) {
    test::TempDir dir(true);
    fs::create_directories(dir.file("SAVE"));
    const char data[] = "slot";
    ASSERT_TRUE(write_file_atomic("save\\save01.sav", data, 4));
    EXPECT_EQ(contents(dir.file("SAVE/save01.sav")), "slot");
    File f = File::try_open("Save\\new.bin", FileMode::write);
    ASSERT_TRUE(f.is_open());
    f.close();
    EXPECT_TRUE(fs::exists(dir.file("SAVE/new.bin")));
    ASSERT_TRUE(make_folder("save\\sub"));
    EXPECT_TRUE(fs::is_directory(dir.file("SAVE/sub")));
    // A missing folder is not made up: the write fails and says so.
    EXPECT_FALSE(write_file_atomic("nowhere\\x.sav", data, 4));
}

TEST(Files, AtomicWritesAndRenamesThatNeverOverwrite) {
    test::TempDir dir(true);
    dir.write("a.sav", std::string("old"));
    ASSERT_TRUE(write_file_atomic("A.SAV", "newer", 5));
    EXPECT_EQ(contents("a.sav"), "newer");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"a.sav"});  // no temporary file left

    dir.write("b.sav", std::string("bee"));
    EXPECT_FALSE(rename_no_overwrite("a.sav", "b.sav"));
    EXPECT_EQ(contents("a.sav"), "newer");
    EXPECT_EQ(contents("b.sav"), "bee");
    EXPECT_TRUE(rename_no_overwrite("a.sav", "c.sav"));
    EXPECT_FALSE(file_exists("a.sav"));
    EXPECT_EQ(contents("c.sav"), "newer");
    EXPECT_TRUE(replace_file("c.sav", "b.sav"));
    EXPECT_FALSE(file_exists("c.sav"));
    EXPECT_EQ(contents("b.sav"), "newer");
}

TEST(Files, AtomicFileReplacesOnlyOnCommit) {
    test::TempDir dir(true);
    auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        return names;
    };
    dir.write("a.vsk", std::string("old"));
    {
        AtomicFile f = AtomicFile::create("a.vsk");
        ASSERT_TRUE(f.is_open());
        f.file().write_all("dropped", 7);
        EXPECT_EQ(listing().size(), 2u);  // the temporary beside it
    }
    EXPECT_EQ(contents("a.vsk"), "old");
    EXPECT_EQ(listing(), std::vector<std::string>{"a.vsk"});

    AtomicFile f = AtomicFile::create("A.VSK");
    ASSERT_TRUE(f.is_open());
    f.file().write_all("0123456789", 10);
    f.file().seek(2);
    f.file().write_all("ab", 2);
    f.file().truncate(6);
    EXPECT_EQ(contents("a.vsk"), "old");
    ASSERT_TRUE(f.commit());
    EXPECT_EQ(contents("a.vsk"), "01ab45");
    EXPECT_EQ(listing(), std::vector<std::string>{"a.vsk"});
    EXPECT_FALSE(f.commit());
    EXPECT_FALSE(AtomicFile::create("no-such-folder/a.vsk").is_open());
}

TEST(Files, MappedBytesAreTheFilesOwnAndWritesStayPrivate) {
    test::TempDir dir(true);
    std::vector<uint8_t> bytes(10000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    dir.write("big.bin", bytes);
    File file = File::open("big.bin", FileMode::read);
    ByteBuffer buffer = std::vector<uint8_t>{1, 2};
    // Past the end of the file: refused, the buffer keeps its bytes.
    EXPECT_FALSE(buffer.map(file, 9000, 1001));
    EXPECT_TRUE(buffer == (std::vector<uint8_t>{1, 2}));
    ASSERT_TRUE(buffer.map(file, 4099, 5000));
    EXPECT_TRUE(buffer == std::vector<uint8_t>(bytes.begin() + 4099, bytes.begin() + 9099));
    buffer[0] = 0xEE;
    ByteBuffer moved = std::move(buffer);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(moved.data()[0], 0xEE);
    std::vector<uint8_t> on_disk;
    ASSERT_TRUE(read_whole_file("big.bin", on_disk));
    EXPECT_EQ(on_disk, bytes);
    moved.assign(3, 9);
    EXPECT_TRUE(moved == (std::vector<uint8_t>{9, 9, 9}));
}

}  // namespace
}  // namespace vesk
