// Background pictures and sprite sheets exported by the vesk-build program from a small
// game's rule-set scripts and picture archive.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "shell/game_fixture.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::TempDir;
namespace fs = std::filesystem;

// Runs the vesk-build tool from the build folder with its stdout discarded and its stderr written
// to the file at errors, and returns the tool's exit status, or -1 when the shell did not exit
// normally.
int build_tool(const std::string& arguments, const std::string& errors) {
    const std::string command = "'" + std::string(VESK_BINARY_DIR) + "/vesk-build' " + arguments +
                                " >/dev/null 2>'" + errors + "'";
    // The single quotes keep paths with spaces whole, but a path that itself holds a quote would
    // break the command.
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void solid_png(const TempDir& dir, const std::string& name, int w, int h, uint32_t argb) {
    const int image = dxlib_make_soft_image(w, h);
    // Splits 0xAARRGGBB into red, green and blue, with the top byte as alpha.
    dxlib_fill_soft_image(image, argb >> 16 & 255, argb >> 8 & 255, argb & 255, argb >> 24);
    ASSERT_EQ(save_soft_image_png(dir.file("src/pictures/" + name + ".png"), image), 0);
    dxlib_delete_soft_image(image);
}

// A 32-bit bottom-up BMP's pixel as 0xAARRGGBB.
struct Bmp {
    std::vector<uint8_t> bytes;
    int32_t width = 0, height = 0;
    // The header is 54 bytes, with width and height stored at offsets 18 and 22; a shorter file
    // keeps both at zero.
    explicit Bmp(const std::string& path) {
        EXPECT_TRUE(read_whole_file(path, bytes)) << path;
        if (bytes.size() < 54) return;
        std::memcpy(&width, &bytes[18], 4);
        std::memcpy(&height, &bytes[22], 4);
        // Checks the size against a headerless 4-bytes-per-pixel body with no row padding.
        EXPECT_EQ(bytes.size(), 54u + size_t(width) * height * 4);
    }
    uint32_t at(int x, int y) const {
        uint32_t v = 0;
        // Rows are stored bottom-up, so on a 60-high sheet y 0 reads row 59.
        std::memcpy(&v, &bytes[54 + (size_t(height - 1 - y) * width + x) * 4], 4);
        return v;
    }
};

// One opaque source colour blended over a destination by the engine's rule (alpha kept).
uint32_t over(uint32_t dst, uint32_t src) {
    // Only the destination's alpha survives; its colour is replaced. Each source channel is scaled
    // by 255 >> 8, so 255 becomes 254, and over(kSheet, kRed) is 0x00FE0000.
    uint32_t out = dst & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8)
        out |= ((src >> shift & 255) * 255 >> 8) << shift;
    return out;
}

// The BMP files an export left in the game's BMP folder.
std::set<std::string> exported(const std::string& game) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(game + "/BMP"))
        if (entry.is_regular_file()) names.insert(entry.path().filename().string());
    return names;
}

// Opaque source colours for the pictures.
constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;
constexpr uint32_t kSheet = 0x00FFFFFFu;  // white, alpha 0

TEST(PictureExport, BackgroundsAndSpriteSheetsThroughTheBuildTool) {
    TempDir dir;
    fs::create_directories(dir.file("src/pictures"));
    solid_png(dir, "BODY", 20, 30, kRed);
    solid_png(dir, "FACE", 4, 4, kGreen);
    solid_png(dir, "BG", 80, 60, kBlue);
    solid_png(dir, "PART", 10, 10, kGreen);
    // The 80 x 60 game size is the size of every exported sheet and background.
    const std::string config = std::string(test::kSmallGameConfig) +
                               "screen_size_selector = 255\ngame_width = 80\ngame_height = 60\n";
    const std::string game = test::make_small_game(
        dir,
        {{"_start", "@END\n"},
         {"_sprset", "#RULE_SPR2\n{\nBODY:01,BODY\nFACE:X,FACE,5,6\n}\n#END\n#AFTER\nBODY\n"},
         {"_bgset",
          "#RULE_BG2\n#ROOM\nBG\nPART,10,20\n#MANY\nBG\nPART,0,0\nPART,10,0\nPART,20,0\n"
          "PART,30,0\nPART,40,0\n#BAD\nNOPE\n#/../../ESCAPE\nBG\n#END\n#AFTER\nBG\n"}},
        config);
    // Every build_tool call rewrites this file.
    const std::string errors = dir.file("errors.txt");

    ASSERT_EQ(build_tool("sprite-sheets '" + game + "'", errors), 0);
    {
        // The 20 x 30 body stands bottom-centred at (30, 30); the face at its offset from it.
        const Bmp sheet(game + "/BMP/#01X.BMP");
        ASSERT_EQ(sheet.width, 80);
        ASSERT_EQ(sheet.height, 60);
        // The body spans x 30-49 and y 30-59, so (29, 30) is just left of it and (50, 59) just
        // right of it.
        EXPECT_EQ(sheet.at(29, 30), kSheet);
        EXPECT_EQ(sheet.at(30, 30), over(kSheet, kRed));
        EXPECT_EQ(sheet.at(49, 59), over(kSheet, kRed));
        EXPECT_EQ(sheet.at(50, 59), kSheet);
        // The 4 x 4 face at (30 + 5, 30 + 6) covers x 35-38, so x 39 shows only the body.
        EXPECT_EQ(sheet.at(35, 36), over(over(kSheet, kRed), kGreen));
        EXPECT_EQ(sheet.at(39, 36), over(kSheet, kRed));
    }
    // The headers and "#END" name no picture, and nothing after "#END" is a definition.
    EXPECT_EQ(exported(game), std::set<std::string>{"#01X.BMP"});

    fs::create_directories(game + "/BMP/#");
    // The bad entries make the run fail with status 1, yet the valid backgrounds are still
    // written.
    ASSERT_EQ(build_tool("export-backgrounds '" + game + "'", errors), 1);
    std::string reported;
    ASSERT_TRUE(read_whole_file(errors, reported));
    EXPECT_NE(reported.find("GRA:NOPE"), std::string::npos) << reported;
    EXPECT_NE(reported.find("ESCAPE"), std::string::npos) << reported;
    EXPECT_FALSE(fs::exists(game + "/ESCAPE.BMP"));

    // Backgrounds start from all-zero pixels, so blue keeps alpha 0.
    const uint32_t blue = over(0, kBlue);
    const Bmp room(game + "/BMP/#ROOM.BMP");
    ASSERT_EQ(room.width, 80);
    // The part placed at (10, 20) covers x 10-19 and y 20-29.
    EXPECT_EQ(room.at(9, 20), blue);
    EXPECT_EQ(room.at(10, 20), over(blue, kGreen));
    EXPECT_EQ(room.at(19, 29), over(blue, kGreen));
    EXPECT_EQ(room.at(20, 30), blue);
    // Base and four parts: the fifth part line is not read.
    const Bmp many(game + "/BMP/#MANY.BMP");
    // The fourth part covers x 30-39, and the fifth, at x 40, is not drawn.
    EXPECT_EQ(many.at(35, 5), over(blue, kGreen));
    EXPECT_EQ(many.at(45, 5), blue);
    // An entry whose picture is missing still yields a BMP, left all zero.
    EXPECT_EQ(Bmp(game + "/BMP/#BAD.BMP").at(0, 0), 0u);
    EXPECT_EQ(exported(game),
              (std::set<std::string>{"#01X.BMP", "#ROOM.BMP", "#MANY.BMP", "#BAD.BMP"}));
}

}  // namespace
}  // namespace vesk
