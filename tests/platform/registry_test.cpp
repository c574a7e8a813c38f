#include "platform/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "test_support.h"

namespace vesk {
namespace {

// A missing file gives an empty string, which RoundTrip relies on to show that opening and reading
// create nothing.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class RegistryTest : public ::testing::Test {
  protected:
    // Each test gets its own file in a fresh temporary folder; TearDown clears the override so no
    // later test writes into a removed folder.
    void SetUp() override { set_registry_file(dir.file("registry.ini")); }
    void TearDown() override { set_registry_file(""); }
    test::TempDir dir;
};

TEST_F(RegistryTest, RoundTrip) {
    const RegistryKey game = open_registry_key("Software\\Game");
    EXPECT_EQ(read_registry_string(game, "Sec", "NAME1", "dflt"), "dflt");
    EXPECT_EQ(read_registry_int(game, "Sec", "CFG_SCR", 7), 7);
    EXPECT_TRUE(slurp(dir.file("registry.ini")).empty());  // opening and reading write nothing

    // 0x5C is the ASCII backslash, the same byte that separates key parts, so a value must pass
    // through byte for byte.
    const std::string sjis = "\x96\xbc\x91\x4f\x95\x5c";  // trail bytes 0x4F and 0x5C
    write_registry_string(game, "Sec", "NAME1", sjis);
    write_registry_int(game, "Sec", "CFG_SCR", -3);
    // '=', '%', CR LF and a trailing space must all come back unchanged, so none of them may be
    // read as file syntax.
    write_registry_string(game, "Sec", "ODD", "a=b%41\r\nc ");
    write_registry_string(game, "Other", "NAME1", "x");
    EXPECT_EQ(read_registry_string(game, "Sec", "name1", ""), sjis);  // names ignore case
    // Key paths and section names also ignore case.
    EXPECT_EQ(read_registry_string(open_registry_key("software\\GAME"), "SEC", "NAME1", ""), sjis);
    EXPECT_EQ(read_registry_int(game, "Sec", "CFG_SCR", 0), -3);
    EXPECT_EQ(read_registry_string(game, "Sec", "CFG_SCR", ""), "-3");
    EXPECT_EQ(read_registry_string(game, "Sec", "ODD", ""), "a=b%41\r\nc ");
    EXPECT_EQ(read_registry_string(game, "Other", "NAME1", ""), "x");
    EXPECT_EQ(read_registry_int(game, "Sec", "NAME1", 9), 9);  // not an integer

    write_registry_int(game, "Sec", "CFG_SCR", 1);  // overwrites in place
    const std::string text = slurp(dir.file("registry.ini"));
    EXPECT_NE(text.find("[Software\\Game\\Sec]\n"), std::string::npos);
    EXPECT_NE(text.find("NAME1=" + sjis + "\n"), std::string::npos);
    EXPECT_NE(text.find("CFG_SCR=1\n"), std::string::npos);
    EXPECT_EQ(text.find("CFG_SCR=-3"), std::string::npos);
}

TEST_F(RegistryTest, EmptyKeyAndSectionNames) {
    // "Software\\" with a trailing backslash and "Software" are the same key, while "" is a key of
    // its own.
    const RegistryKey bare = open_registry_key("Software\\");
    write_registry_string(bare, "", "A", "1");
    write_registry_string(open_registry_key(""), "", "A", "2");
    EXPECT_EQ(read_registry_int(bare, "", "A", 0), 1);
    EXPECT_EQ(read_registry_int(open_registry_key("Software"), "", "A", 0), 1);
    EXPECT_EQ(read_registry_int(open_registry_key(""), "", "A", 0), 2);
}

TEST_F(RegistryTest, HandEditedFile) {
    test::TempDir other;
    // The comment line is kept, CR LF becomes LF on rewrite, and " 800" still reads as 800 while
    // being written back untouched.
    other.write("registry.ini", "; kept\r\n[Software\\G]\r\nFS_X= 800\r\nFS_Y=wide\r\n");
    set_registry_file(other.file("registry.ini"));
    const RegistryKey g = open_registry_key("Software\\G");
    EXPECT_EQ(read_registry_int(g, "", "FS_X", 0), 800);
    EXPECT_EQ(read_registry_int(g, "", "FS_Y", 5), 5);
    write_registry_int(g, "", "FS_Y", 600);
    EXPECT_EQ(slurp(other.file("registry.ini")), "; kept\n[Software\\G]\nFS_X= 800\nFS_Y=600\n");
}

// A value that cannot be written is said once on stderr, the path in UTF-8 as the system
// spells it with the system's reason, and holds for the run; the first write that goes
// through stores it with its own.
TEST_F(RegistryTest, AValueThatCannotBeWrittenHoldsForTheRun) {
    const std::string folder = "\xe8\xa8\xad\xe5\xae\x9a";  // 設定, in UTF-8 as on disk
    dir.write(folder, "");  // a file where the folder should be: not even root can write
    set_registry_file(dir.file(folder + "/registry.ini"));
    const RegistryKey g = open_registry_key("Software\\G");
    testing::internal::CaptureStderr();
    write_registry_int(g, "S", "CFG_SCR", 1);
    write_registry_string(g, "S", "NAME1", "Amy");
    // This write differs only in case, so it replaces CFG_SCR in memory and the read gives 2; the
    // three failures produce a single message.
    write_registry_int(g, "s", "cfg_scr", 2);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(read_registry_int(g, "S", "CFG_SCR", 0), 2);
    EXPECT_EQ(read_registry_string(g, "S", "NAME1", ""), "Amy");
    EXPECT_EQ(said, "vesk: cannot write " + dir.file(folder + "/registry.ini") +
                        ": Not a directory; changed settings hold only until the game ends\n");

    // Once the folder exists, the next write stores every held value in first-written order and
    // spelling, followed by the new one.
    std::filesystem::remove(dir.file(folder));
    std::filesystem::create_directory(dir.file(folder));
    write_registry_int(g, "S", "FS_X", 3);
    EXPECT_EQ(slurp(dir.file(folder + "/registry.ini")),
              "[Software\\G\\S]\nCFG_SCR=2\nNAME1=Amy\nFS_X=3\n");

    // A folder above it that cannot be made (one of its parents is a file) gives the reason
    // the same way.
    const std::string deeper = dir.file(folder + "/registry.ini/more/registry.ini");
    // For a new file path, a failure is reported again.
    set_registry_file(deeper);
    testing::internal::CaptureStderr();
    write_registry_int(g, "S", "CFG_SCR", 3);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vesk: cannot write " + deeper +
                  ": Not a directory; changed settings hold only until the game ends\n");
}

TEST_F(RegistryTest, PerUserFileLocation) {
    // The override is cleared so the path comes from the environment, and the old XDG_CONFIG_HOME
    // is saved for restoring.
    set_registry_file("");
    const char* old_xdg = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old_xdg ? old_xdg : "";
    ::setenv("XDG_CONFIG_HOME", dir.path().c_str(), 1);
    EXPECT_EQ(registry_file_path(), dir.path() + "/vesk/registry.ini");
    write_registry_int(open_registry_key("K"), "S", "V", 4);  // makes the folder
    EXPECT_EQ(slurp(dir.path() + "/vesk/registry.ini"), "[K\\S]\nV=4\n");

    ::setenv("XDG_CONFIG_HOME", "", 1);
    // An empty XDG_CONFIG_HOME falls back to HOME/.config; the check is skipped when HOME is
    // unset.
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    if (!home.empty()) {
        EXPECT_EQ(registry_file_path(), home + "/.config/vesk/registry.ini");
    }
    if (old_xdg) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
}

}  // namespace
}  // namespace vesk
