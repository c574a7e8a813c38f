// Small game folders for the shell and end-to-end tests: script sources and a configuration
// text made into a game folder by the game maker.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"
#include "tools/game_maker.h"

namespace vesk::test {

using ScriptSources = std::vector<std::pair<std::string, std::string>>;  // name, lines

constexpr const char* kSmallGameConfig =
    "game_title = \"Spine Test\"\n"
    "window_title = \"Spine Test\"\n"
    "game_width = 640\n"
    "game_height = 480\n"
    "message_glyph_size = 24\n";

// Makes `dir`/src from the sources (a _DEF is added when missing) and builds `dir`/game;
// returns the game folder's path.
inline std::string make_small_game(const TempDir& dir, const ScriptSources& scripts,
                                   const std::string& config_text = kSmallGameConfig) {
    const std::string src = dir.file("src");
    const std::string game = dir.file("game");
    std::filesystem::create_directories(src + "/scripts");
    dir.write("src/config.txt", config_text);
    bool has_def = false;
    for (const auto& [name, lines] : scripts) {
        dir.write("src/scripts/" + name + ".S", lines);
        has_def = has_def || name == "_DEF";
    }
    if (!has_def) dir.write("src/scripts/_DEF.S", std::string("; no macros\n"));
    std::vector<std::string> errors;
    EXPECT_TRUE(make_game_folder(src, game, errors));
    for (const std::string& e : errors)
        ADD_FAILURE() << e;
    return game;
}

}  // namespace vesk::test
