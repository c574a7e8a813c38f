#include "platform/files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/errors.h"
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

TEST(Files, AtomicWriteOfPiecesAndItsCancel) {
    test::TempDir dir(true);
    dir.write("cache.bin", std::string("old"));
    const std::string path = dir.file("cache.bin");
    std::vector<uint8_t> big(9u << 20);  // more than one step of the write
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<uint8_t>(i * 7 + i / 4099);
    const std::vector<uint8_t> head = {1, 2, 3};
    const std::span<const uint8_t> piece_list[] = {head, big, {}};
    const std::span<const std::span<const uint8_t>> pieces(piece_list);

    std::atomic<bool> cancel(true);
    EXPECT_FALSE(write_os_file_atomic(path, pieces, cancel));
    std::vector<uint8_t> on_disk;
    ASSERT_TRUE(read_whole_file("cache.bin", on_disk));
    EXPECT_EQ(on_disk, (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(list_folder(".").size(), 1u);  // no temporary left

    cancel = false;
    ASSERT_TRUE(write_os_file_atomic(path, pieces, cancel));
    ASSERT_TRUE(read_whole_file("cache.bin", on_disk));
    std::vector<uint8_t> expected = head;
    expected.insert(expected.end(), big.begin(), big.end());
    EXPECT_TRUE(on_disk == expected);
    EXPECT_EQ(list_folder(".").size(), 1u);
}

// Pipes, devices and folders are never read as files: a pipe would block the reader for
// good. A pipe nobody reads is not waited for by a writer either.
TEST(Files, OnlyRegularFilesAreRead) {
    test::TempDir dir(true);
    dir.write("real", std::string("data"));
    fs::create_symlink(dir.file("real"), dir.file("link"));
    EXPECT_EQ(contents("link"), "data");
    for (test::OddEntry kind : test::kOddEntries) {
        SCOPED_TRACE(test::odd_entry_name(kind));
        test::make_odd_entry(kind, dir.file("odd"));
        EXPECT_FALSE(File::try_open("odd", FileMode::read).is_open());
        EXPECT_FALSE(File::try_open("odd", FileMode::read_write).is_open());
        std::string text = "kept";
        EXPECT_FALSE(read_whole_file("odd", text));
        EXPECT_FALSE(file_exists("odd"));
    }
    test::make_odd_entry(test::OddEntry::pipe, dir.file("odd"));
    EXPECT_FALSE(File::try_open("odd", FileMode::write).is_open());
    EXPECT_FALSE(copy_file("real", "odd"));
}

// The ways a whole file is written, each writing `bytes` to `target` (copy_file from
// from.bin in `dir`, which it writes first).
struct AtomicWriter {
    const char* what;
    std::function<bool()> write;
};
std::vector<AtomicWriter> atomic_writers(const test::TempDir& dir, const std::string& bytes,
                                         const std::string& target = "out.bin") {
    dir.write("from.bin", bytes);
    const std::string from = dir.file("from.bin");
    return {
        {"write_file_atomic",
         [&bytes, target] { return write_file_atomic(target, bytes.data(), bytes.size()); }},
        {"write_os_file_atomic in pieces",
         [&bytes, target] {
             const std::span<const uint8_t> piece(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                  bytes.size());
             const std::atomic<bool> never(false);
             return write_os_file_atomic(absolute_os_path(target), std::span(&piece, 1), never);
         }},
        {"AtomicFile",
         [&bytes, target] {
             AtomicFile f = AtomicFile::create(target);
             try {
                 f.file().write_all(bytes.data(), bytes.size());
             } catch (const ReadError&) {
                 return false;
             }
             return f.commit();
         }},
        {"copy_file", [from, target] { return copy_file(from, target); }},
    };
}

// A write that fails (a full disk, here a file-size limit) leaves the old file as it was and
// no temporary beside it, and says why in the system's words.
TEST(Files, FailedWritesKeepTheOldFileAndSayWhy) {
    test::TempDir dir(true);
    const std::string big(5000, 'n');
    for (const AtomicWriter& w : atomic_writers(dir, big)) {
        SCOPED_TRACE(w.what);
        dir.write("out.bin", std::string("old"));
        {
            test::FileSizeLimit full_disk(1000);
            EXPECT_FALSE(w.write());
            EXPECT_EQ(last_file_error(), "File too large");
        }
        EXPECT_EQ(contents("out.bin"), "old");
        EXPECT_EQ(list_folder(".").size(), 2u);  // from.bin and out.bin: no temporary
        ASSERT_TRUE(w.write());
        EXPECT_EQ(contents("out.bin"), big);
    }
    EXPECT_FALSE(write_file_atomic("nowhere/x.bin", "x", 1));
    EXPECT_EQ(last_file_error(), "No such file or directory");
    EXPECT_FALSE(copy_file("none.bin", "out.bin"));
    EXPECT_EQ(last_file_error(), "No such file or directory");
    EXPECT_EQ(contents("out.bin"), big);
}

// A new file gets 0666 less the umask, as any program's new file does; a file replaced keeps
// the mode it had, however strict or open. Before, every output became 0644.
TEST(Files, NewFilesFollowTheUmaskAndReplacedOnesKeepTheirMode) {
    test::TempDir dir(true);
    const std::string bytes = "new";
    const auto mode_of = [](const std::string& path) {
        return static_cast<unsigned>(fs::status(path).permissions());
    };
    for (const AtomicWriter& w : atomic_writers(dir, bytes))
        for (const unsigned umask : {077u, 022u, 002u}) {
            const struct {
                const char* what;
                int old_mode;  // -1: no file before
                unsigned mode;
            } cases[] = {
                {"new", -1, 0666 & ~umask},
                {"replaced 0600", 0600, 0600},
                {"replaced 0444", 0444, 0444},
                {"replaced 0664", 0664, 0664},
            };
            for (const auto& c : cases) {
                SCOPED_TRACE(testing::Message()
                             << w.what << ", umask " << std::oct << umask << ", " << c.what);
                fs::remove(dir.file("out.bin"));
                if (c.old_mode >= 0) {
                    dir.write("out.bin", std::string("old"));
                    fs::permissions(dir.file("out.bin"), static_cast<fs::perms>(c.old_mode));
                }
                test::Umask mask(umask);
                ASSERT_TRUE(w.write());
                EXPECT_EQ(contents("out.bin"), bytes);
                EXPECT_EQ(mode_of(dir.file("out.bin")), c.mode);
            }
        }
}

// A path naming a descriptor of the process, as a shell's redirect gives one, is written
// through that descriptor at its place, appending when it appends: never opened anew, never
// renamed over. Before, the write made its temporary in /proc (and failed) or replaced the
// link to the descriptor with a file.
TEST(Files, DescriptorPathsAreWrittenThroughTheDescriptor) {
    test::TempDir dir(true);
    const std::string bytes = "sound";
    for (const bool append : {false, true}) {
        const std::string redirect = dir.file("redirect.txt");
        dir.write("redirect.txt", std::string("head "));
        const int fd = ::open(redirect.c_str(), O_WRONLY | (append ? O_APPEND : 0));
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::lseek(fd, append ? 0 : 5, SEEK_SET), append ? 0 : 5);
        const std::string n = std::to_string(fd);
        fs::create_symlink("/dev/fd/" + n, dir.file("link"));
        for (const std::string& path : {"/dev/fd/" + n, "/proc/self/fd/" + n, std::string("link")})
            for (const AtomicWriter& w : atomic_writers(dir, bytes, path)) {
                SCOPED_TRACE(testing::Message() << w.what << ", " << path << ", append " << append);
                const std::string before = contents(redirect);
                ASSERT_TRUE(w.write()) << last_file_error();
                EXPECT_EQ(contents(redirect), before + bytes);
                EXPECT_TRUE(fs::is_symlink(fs::symlink_status(dir.file("link"))));
                EXPECT_EQ(list_folder(".").size(), 3u);  // no temporary
            }
        ::close(fd);
        fs::remove(dir.file("link"));
    }
    // A descriptor the process does not hold is not written.
    EXPECT_FALSE(write_file_atomic("/dev/fd/999", "abc", 3));
    EXPECT_EQ(last_file_error(), "Bad file descriptor");
}

// Two paths name one file however they are spelled or linked.
TEST(Files, SameFileThroughLinks) {
    test::TempDir dir(true);
    dir.write("a.wav", std::string("x"));
    dir.write("b.wav", std::string("x"));
    fs::create_directory(dir.file("sub"));
    fs::create_hard_link(dir.file("a.wav"), dir.file("hard.wav"));
    fs::create_symlink("a.wav", dir.file("soft.wav"));
    fs::create_symlink("soft.wav", dir.file("soft2.wav"));
    const struct {
        const char* other;
        bool same;
    } cases[] = {
        {"a.wav", true},     {"./a.wav", true},  {"sub/../a.wav", true},
        {"A.WAV", true},     {"hard.wav", true}, {"soft.wav", true},
        {"soft2.wav", true}, {"b.wav", false},   {"none.wav", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(same_file_through_links(c.other, "a.wav"), c.same) << c.other;
        EXPECT_EQ(same_file_through_links("a.wav", c.other), c.same) << c.other;
    }
    EXPECT_TRUE(same_file_through_links(dir.file("a.wav"), "hard.wav"));
    EXPECT_FALSE(same_file_through_links("none.wav", "none.wav"));
}

TEST(Files, TemporariesOfCutShortWritesAreRemoved) {
    test::TempDir dir(true);
    const char* const gone[] = {"a.sav.tmp-Ab12Cz", "A.SAV.tmp-000000"};
    const char* const kept[] = {
        "a.sav",
        "b.sav.tmp-Ab12Cz",  // another target
        "a.sav.tmp-Ab12C",
        "a.sav.tmp-Ab12Cz9",
        "a.sav.tmp-Ab12C_",
        "a.sav.TMP-Ab12Cz",
        "a.sav.tmp-Ab12Cz~",
        "a.savtmp-Ab12Cz",
        ".tmp-Ab12Cz",
    };
    for (const char* name : gone)
        dir.write(name, std::string("half"));
    for (const char* name : kept)
        dir.write(name, std::string("keep"));
    fs::create_directory(dir.file("a.sav.tmp-Folder"));
    fs::create_symlink(dir.file("a.sav"), dir.file("a.sav.tmp-Link00"));
    remove_write_temporaries(
        dir.path(), [](std::string_view target) { return target == "a.sav" || target == "A.SAV"; });
    for (const char* name : gone)
        EXPECT_FALSE(fs::exists(dir.file(name))) << name;
    for (const char* name : kept)
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    EXPECT_TRUE(fs::is_directory(dir.file("a.sav.tmp-Folder")));
    EXPECT_TRUE(fs::is_symlink(dir.file("a.sav.tmp-Link00")));
}

// A write under way, of this program or another, holds its temporary: the clean-up passes it
// by, and the write still lands whole.
TEST(Files, TemporariesOfWritesUnderWayStay) {
    test::TempDir dir(true);
    AtomicFile live = AtomicFile::create("a.sav");
    ASSERT_TRUE(live.is_open());
    live.file().write_all("new", 3);
    dir.write("a.sav.tmp-Ab12Cz", std::string("half"));  // left by a write that was killed
    remove_write_temporaries(dir.path(), [](std::string_view target) { return target == "a.sav"; });
    std::vector<std::string> temporaries;
    for (const auto& e : fs::directory_iterator(dir.path()))
        temporaries.push_back(e.path().filename().string());
    ASSERT_EQ(temporaries.size(), 1u);
    EXPECT_EQ(temporaries[0].rfind("a.sav.tmp-", 0), 0u) << temporaries[0];
    EXPECT_TRUE(live.commit());
    std::string written;
    EXPECT_TRUE(read_whole_file("a.sav", written));
    EXPECT_EQ(written, "new");
}

// A write holds its temporary's lock (its descriptor) until the temporary has its final name:
// another program's clean-up of interrupted writes, run in between, would remove it and fail
// the write. The folder's events tell the order: the rename, then the close.
TEST(Files, TemporariesStayLockedUntilRenamed) {
    test::TempDir dir(true);
    const struct {
        const char* what;
        std::function<bool()> write;
    } cases[] = {
        {"write_file_atomic", [] { return write_file_atomic("a.sav", "new", 3); }},
        {"AtomicFile",
         [] {
             AtomicFile f = AtomicFile::create("a.sav");
             return f.file().try_write_all("new", 3) && f.commit();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(::inotify_add_watch(watch, dir.path().c_str(), IN_CLOSE_WRITE | IN_MOVED_TO), 0);
        ASSERT_TRUE(c.write());
        alignas(inotify_event) char events[4096];
        const ssize_t got = ::read(watch, events, sizeof events);
        ::close(watch);
        std::vector<std::string> seen;
        for (ssize_t at = 0; at < got;) {
            const auto* e = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof *e + e->len);
            seen.push_back(std::string(e->mask & IN_MOVED_TO ? "renamed " : "closed ") +
                           (e->len > 0 ? e->name : ""));
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"renamed a.sav", "closed a.sav"}));
    }
}

}  // namespace
}  // namespace vesk
