// The files the game maker and the build tool write are whole or not there: a write that
// fails (a full disk, here a file-size limit) leaves the last build's file as it was, and the
// message names the file and the system's reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "ogg_fixture.h"
#include "platform/files.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "scene/rule_sets.h"
#include "script/compiler/compiler.h"
#include "shell/engine_state.h"
#include "shell/game_fixture.h"
#include "test_support.h"
#include "tools/build_tool.h"
#include "tools/game_maker.h"

namespace vesk {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Every file under `folder`, by its path inside it, with its bytes: temporaries left behind
// show as files of their own.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        if (!e.is_regular_file()) continue;
        std::string bytes;
        EXPECT_TRUE(read_whole_file(e.path().string(), bytes)) << e.path();
        files[fs::relative(e.path(), folder).string()] = std::move(bytes);
    }
    return files;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

void write_png(const std::string& path, int w, int h) {
    const int image = dxlib_make_soft_image(w, h);
    dxlib_fill_soft_image(image, 200, 40, 40, 255);
    ASSERT_EQ(save_soft_image_png(path, image), 0);
    dxlib_delete_soft_image(image);
}

// A second build on a full disk: before, the sound copies were written over the first
// build's and cut at the limit.
TEST(ToolOutputs, ASecondGameBuildThatCannotWriteLeavesTheFirstWhole) {
    constexpr uint64_t kLimit = 2500;
    test::TempDir dir;
    const std::string src = dir.file("src");
    const std::string game = dir.file("game");
    for (const char* sub : {"scripts", "pictures", "voice", "se"})
        fs::create_directories(src + "/" + sub);
    dir.write("src/config.txt", std::string(test::kSmallGameConfig));
    dir.write("src/scripts/_DEF.S", std::string("; no macros\r\n"));
    dir.write("src/scripts/_start.S", test::lines_of(500));
    write_png(src + "/pictures/BG.png", 4, 4);
    dir.write("src/voice/AK_001.ogg", test::tone_ogg(1500));
    dir.write("src/voice/AK_002.ogg", test::tone_ogg(700, 11025));
    dir.write("src/se/SE_01.ogg", test::tone_ogg(400));
    for (const char* sound : {"voice/AK_001.ogg", "voice/AK_002.ogg", "se/SE_01.ogg"})
        ASSERT_GT(file_size(src + "/" + sound), static_cast<int64_t>(kLimit)) << sound;

    std::vector<std::string> errors;
    ASSERT_TRUE(make_game_folder(src, game, errors)) << joined(errors);
    ASSERT_GT(file_size(src + "/scripts/_start.CMP"), static_cast<int64_t>(kLimit));
    const auto built = snapshot(dir.path());

    errors.clear();
    {
        test::FileSizeLimit full_disk(kLimit);
        EXPECT_FALSE(make_game_folder(src, game, errors));
    }
    EXPECT_TRUE(snapshot(dir.path()) == built);
    const std::string said = joined(errors);
    for (const std::string& line : {
             std::string("_CONFIG.VSK: cannot write: File too large"),
             "cannot write " + src + "/scripts/_start.CMP: File too large",
             std::string("vk_cv/AK_001.ogg: cannot write: File too large"),
             std::string("vk_cv/AK_002.ogg: cannot write: File too large"),
             std::string("vk_se/SE_01.ogg: cannot write: File too large"),
         })
        EXPECT_NE(said.find(line + "\n"), std::string::npos) << line << "\n" << said;

    // With room again, the build goes through.
    errors.clear();
    EXPECT_TRUE(make_game_folder(src, game, errors)) << joined(errors);
    EXPECT_TRUE(snapshot(dir.path()) == built);
}

// The build tool's outputs on a full disk: each stays as the last run left it, and the
// message names it with the system's reason.
TEST(ToolOutputs, BuildToolOutputsThatCannotBeWrittenKeepTheLastOnes) {
    struct Case {
        const char* what;
        uint64_t limit;
        test::ScriptSources scripts;
        std::function<std::vector<std::string>(const std::string& game)> run;
        std::string said;  // a line of the messages
    };
    const auto compile = [](const std::string& game) {
        reset_compiler();
        std::vector<std::string> errors;
        const std::string src = fs::path(game).parent_path().string() + "/src";
        build_script_folder(src + "/scripts", game, true, {}, errors);
        return errors;
    };
    const auto backgrounds = [](const std::string& game) {
        std::vector<std::string> errors;
        export_game_pictures(game, 0, errors);
        return errors;
    };
    const Case cases[] = {
        {"a compiled script",
         2000,
         {{"_start", test::lines_of(400)}},
         compile,
         "cannot write {src}/scripts/_start.CMP: File too large"},
        {"the script archive",
         2000,
         {{"_start", test::lines_of(150)}, {"second", test::lines_of(150)}},
         compile,
         "cannot write {game}/vk_scr.vsk: File too large"},
        {"an exported background",
         500,
         {{"_start", "@END\n"}, {"_bgset", "#RULE_BG2\n#ROOM\nBG\n#END\n"}},
         backgrounds,
         "cannot write BMP\\#ROOM.BMP: File too large"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset_engine_state();
        test::TempDir dir;
        fs::create_directories(dir.file("src/pictures"));
        write_png(dir.file("src/pictures/BG.png"), 16, 12);
        const std::string game = test::make_small_game(
            dir, c.scripts,
            std::string(test::kSmallGameConfig) +
                "screen_size_selector = 255\ngame_width = 16\ngame_height = 12\n");
        ASSERT_EQ(joined(c.run(game)), "");
        const auto written = snapshot(dir.path());

        std::vector<std::string> errors;
        {
            test::FileSizeLimit full_disk(c.limit);
            errors = c.run(game);
        }
        std::string said = c.said;
        for (const auto& [mark, path] : {std::pair{"{src}", dir.file("src")}, {"{game}", game}})
            if (const size_t at = said.find(mark); at != std::string::npos)
                said.replace(at, std::string(mark).size(), path);
        EXPECT_NE(joined(errors).find(said + "\n"), std::string::npos) << joined(errors);
        EXPECT_TRUE(snapshot(dir.path()) == written);
    }
    rule_sets.background_rules.clear();
}

}  // namespace
}  // namespace vesk
