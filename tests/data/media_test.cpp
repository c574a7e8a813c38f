/*
 * Tests copying archived movies, music and append media out to a private temporary folder. Each
 * test writes the two required archives plus a movie archive, a music archive and append archive
 * 3. It checks the names and contents of copies, refusal of unsafe names and copies around the
 * chunk size. It also covers dropping any copy that cannot be written whole and deleting extracted
 * copies.
 */
#include "data/media.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "data/archives.h"
#include "platform/files.h"
#include "shell/engine_state.h"
#include "test_support.h"
#include "tools/archive_writer.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

// The i >> 12 term shifts the pattern every 4096 bytes, so misplaced chunks do not compare equal.
Bytes pattern(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    return b;
}

struct MediaTest : ::testing::Test {
    test::TempDir game{true};
    test::TempDir temp;
    void SetUp() override {
        reset_engine_state();
        // The trailing backslash lets paths be built by simple concatenation.
        media_state.temp_folder = temp.path() + "\\";
    }
    void open(std::vector<ArchiveWriterEntry> movies, std::vector<ArchiveWriterEntry> music,
              std::vector<ArchiveWriterEntry> append = {}) {
        ASSERT_TRUE(write_archive("vk_scr.vsk", ArchiveFamily::script, {}));
        ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, {}));
        ASSERT_TRUE(write_archive("vk_anim.vsk", ArchiveFamily::media, movies));
        ASSERT_TRUE(write_archive("vk_ogm.vsk", ArchiveFamily::media, music));
        ASSERT_TRUE(write_archive("vk_apnd3.vsk", ArchiveFamily::append, append));
        ASSERT_EQ(open_archives(), 0);
    }
    Bytes read(const std::string& path) {
        Bytes b;
        EXPECT_TRUE(read_whole_file(path, b)) << path;
        return b;
    }
};

TEST_F(MediaTest, FileNamesAndContents) {
    // A requested extension is dropped and the entry name is upper-cased: mode 0 yields .mpg, mode
    // 1 yields .ogg. "bgm06.ogg" matches the entry literally named BGM06.OGG, which still gets
    // .ogg appended.
    open({{"OP01", pattern(1000)}}, {{"BGM05", pattern(7)}, {"BGM06.OGG", pattern(3)}},
         {{"V001", pattern(5), 0, APPEND_OGG}, {"MV", pattern(6), 0, APPEND_MOVIE}});
    const std::string t = media_state.temp_folder;
    EXPECT_EQ(extract_archived_media("op01.mpg", 0), t + "OP01.mpg");
    EXPECT_EQ(read(t + "OP01.mpg"), pattern(1000));
    EXPECT_EQ(extract_archived_media("BGM05", 1), t + "BGM05.ogg");
    EXPECT_EQ(read(t + "BGM05.ogg"), pattern(7));
    EXPECT_EQ(extract_archived_media("bgm06.ogg", 1), t + "BGM06.OGG.ogg");
    EXPECT_EQ(media_state.extracted_paths[0], t + "BGM06.OGG.ogg");

    // Absent and unsafe names touch nothing.
    for (const char* name : {"NONE", "../OP01", "A/B", "A\\B", "C:OP01", ".."}) {
        EXPECT_EQ(extract_archived_media(name, 0), "") << name;
        EXPECT_EQ(extract_append_media(name, 0), "") << name;
    }
    EXPECT_EQ(media_state.extracted_paths[0], t + "BGM06.OGG.ogg");
    EXPECT_EQ(media_state.extracted_paths[1], "");

    // In append mode 0 only an Ogg entry qualifies; mode 1 copies the movie entry as .mpg.
    EXPECT_EQ(extract_append_media("MV", 0), "");  // a movie entry is not an Ogg voice
    EXPECT_EQ(extract_append_media("mv", 1), t + "MV.mpg");
    EXPECT_EQ(extract_append_media("v001", 0), t + "V001.ogg");
    EXPECT_EQ(read(t + "V001.ogg"), pattern(5));

    // Without a private temporary folder nothing is copied anywhere.
    media_state = MediaState{};
    EXPECT_EQ(extract_archived_media("OP01", 0), "");
    EXPECT_EQ(extract_append_media("v001", 0), "");
    EXPECT_FALSE(file_exists("OP01.mpg"));
}

TEST_F(MediaTest, CopiesAroundTheChunkSize) {
    // One byte under, exactly at and one byte over the copy chunk.
    const size_t sizes[] = {MEDIA_COPY_CHUNK - 1, MEDIA_COPY_CHUNK, MEDIA_COPY_CHUNK + 1};
    std::vector<ArchiveWriterEntry> movies;
    for (size_t s : sizes)
        movies.push_back({"M" + std::to_string(s), pattern(s)});
    open(movies, {});
    for (size_t s : sizes) {
        const std::string path = extract_archived_media("M" + std::to_string(s), 0);
        EXPECT_EQ(read(path), pattern(s)) << s;
    }
}

// A full disk (here a file-size limit) leaves no cut copy: the piece counts as absent, the
// game goes on, and stderr hears of it once a run.
TEST_F(MediaTest, ACopyThatCannotBeWrittenWholeIsDroppedAndReportedOnce) {
    // The 5000-byte entries exceed the 1000-byte limit below; the 10-byte ones fit.
    open({{"OP01", pattern(5000)}, {"OP02", pattern(10)}},
         {{"BGM05", pattern(5000)}, {"BGM06", pattern(10)}},
         {{"V001", pattern(5000), 0, APPEND_OGG}, {"MV", pattern(5000), 0, APPEND_MOVIE}});
    const std::string t = media_state.temp_folder;
    // Extracted before the limit; the slot 0 path must survive every failure that follows.
    const std::string kept_movie = extract_archived_media("OP02", 0);
    // A folder occupying BGM06.ogg makes even creating the copy fail; that case has no file to
    // check.
    ASSERT_TRUE(make_folder(t + "BGM06.ogg"));  // the copy cannot even be made
    struct Case {
        const char* name;
        int mode;
        bool append;
        const char* file;
    };
    const Case cases[] = {{"OP01", 0, false, "OP01.mpg"},
                          {"BGM05", 1, false, "BGM05.ogg"},
                          {"V001", 0, true, "V001.ogg"},
                          {"MV", 1, true, "MV.mpg"},
                          {"BGM06", 1, false, nullptr}};
    testing::internal::CaptureStderr();
    {
        test::FileSizeLimit full_disk(1000);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            std::string path = "unset";
            // Failures return an empty path instead of throwing, leave no partial file and leave
            // the recorded paths untouched.
            EXPECT_NO_THROW(path = c.append ? extract_append_media(c.name, c.mode)
                                            : extract_archived_media(c.name, c.mode));
            EXPECT_EQ(path, "");
            if (c.file != nullptr) {
                EXPECT_FALSE(file_exists(t + c.file));
            }
            EXPECT_EQ(media_state.extracted_paths[0], kept_movie);
            EXPECT_EQ(media_state.extracted_paths[1], "");
        }
        // What fits is still copied.
        EXPECT_EQ(read(extract_archived_media("OP02", 0)), pattern(10));
    }
    const std::string said = testing::internal::GetCapturedStderr();
    // Exactly one "vesk:" report for the whole run, starting the output. It names the first
    // failure, OP01.mpg, with the file-too-large error text.
    EXPECT_EQ(said.find("vesk: cannot write "), 0u) << said;
    EXPECT_EQ(said.find("vesk:", 1), std::string::npos) << said;
    EXPECT_NE(said.find("OP01.mpg: " + std::string(std::strerror(EFBIG))), std::string::npos)
        << said;

    // The copy that replaced the slot's own file goes with it, and so does its path.
    EXPECT_EQ(read(extract_archived_media("OP01", 0)), pattern(5000));
    {
        test::FileSizeLimit full_disk(1000);
        // The failed re-copy removes the earlier complete OP01.mpg and clears slot 0.
        EXPECT_EQ(extract_archived_media("OP01", 0), "");
    }
    EXPECT_FALSE(file_exists(t + "OP01.mpg"));
    EXPECT_EQ(media_state.extracted_paths[0], "");
    // With the limit lifted, a large copy succeeds again.
    EXPECT_EQ(read(extract_append_media("V001", 0)), pattern(5000));  // room again
}

TEST_F(MediaTest, DeletionRules) {
    open({{"OP01", pattern(10)}}, {}, {{"V001", pattern(5), 0, APPEND_OGG}});
    const std::string movie = extract_archived_media("OP01", 0);
    const std::string voice = extract_append_media("V001", 0);
    // Removes both copies and clears both recorded paths.
    delete_extracted_media();
    EXPECT_FALSE(file_exists(movie));
    EXPECT_FALSE(file_exists(voice));
    EXPECT_EQ(media_state.extracted_paths[0], "");
    EXPECT_EQ(media_state.extracted_paths[1], "");

    // A deletion that fails keeps its path for the next call.
    media_state.extracted_paths[0] = media_state.temp_folder + "gone\\X.mpg";
    delete_extracted_media();
    EXPECT_EQ(media_state.extracted_paths[0], media_state.temp_folder + "gone\\X.mpg");
}

}  // namespace
}  // namespace vesk
