/*
 * Tests the font chooser popup through its entry points: open_font_chooser lays out
 * font_setup.font_list and draws the popup picture, hover_font_chooser maps the mouse, taken
 * relative to font_chooser.x and y, to a hovered id, and click_font_chooser marks, applies or
 * cancels. The fixture resets the global engine state and sets a glyph size of 10. It also puts a
 * three-byte marker in glyph_atlas.atlas, so a rebuild shows up as a size change. Each test reads
 * pixels straight from the chooser's soft image, where the solid debug glyphs make a drawn
 * character's colour exact. Tear-down closes the popup and finishes any pending cache write before
 * clearing the atlases that write reads.
 */
#include "screens/font_chooser.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/input.h"
#include "platform/soft_image.h"
#include "scene/glyph_atlas.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/engine_state.h"
#include "shell/font_setup.h"
#include "shell/frame_state.h"
#include "test_support.h"

namespace vesk {
namespace {

const std::string kIpaGothic = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";
constexpr uint32_t kPlate = 0xF4404040u;
constexpr uint32_t kYellow = 0xFFFFFF00u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kGrey = 0xFFD0D0D0u;

// Reads the 32-bit pixel at (x, y), using the image's pitch as the row stride and 4 bytes per
// pixel. memcpy avoids an unaligned pointer read.
uint32_t pixel(int image, int x, int y) {
    uint32_t v = 0;
    std::memcpy(
        &v, dxlib_get_soft_image_pixels(image) + y * dxlib_get_soft_image_pitch(image) + x * 4, 4);
    return v;
}

// An 800 x 600 game whose faces are "F0", "F1", ... with solid debug glyphs, so a drawn
// character's pixels are exactly its colour.
struct FontChooserTest : ::testing::Test {
    test::TempDir dir{true};  // the atlas cache is written here

    void SetUp() override {
        reset_engine_state();
        config.config_slots[SLOT_MESSAGE_GLYPH_SIZE] = 10;
        config.glyph_size = 10;
        frame_state.game_width = 800;
        frame_state.game_height = 600;
        setting(SETTING_FONT_BOLD) = 0;
        setting(SETTING_FONT_SIZE_STEP) = 0;
        debug_font.atlas.assign(static_cast<size_t>(kDebugGlyphSlots) * kDebugGlyphBytes, 255);
        // The work buffers and the glyph cell are derived from the glyph size, so they are built
        // only after config.glyph_size is set to 10.
        create_glyph_work_buffers();
        compute_glyph_cell();
        glyph_atlas.atlas = std::vector<uint8_t>{1, 2, 3};  // a marker the rebuild replaces
    }
    void TearDown() override {
        // Forcing open to 1 makes the right click take the closing path even when the test has
        // already closed the popup.
        font_chooser.open = 1;
        click_font_chooser(kMouseRight);  // frees the picture and graph
        debug_font.atlas.clear();
        finish_font_cache_write();  // it reads the atlas
        glyph_atlas.atlas.clear();
        font_setup.font_list.clear();
    }
    static void list_faces(int count) {
        font_setup.font_list.clear();
        for (int i = 0; i < count; ++i)
            font_setup.font_list.add("F" + std::to_string(i));
    }
    // Moves the mouse to (dx, dy) from the popup's corner and clicks there.
    static void click_at(int dx, int dy, int32_t flags = kMouseLeft) {
        move_to(dx, dy);
        click_font_chooser(flags);
    }
    static void move_to(int dx, int dy) {
        frame_state.mouse_x = font_chooser.x + dx;
        frame_state.mouse_y = font_chooser.y + dy;
        hover_font_chooser();
    }
    static void set_size(int step) {
        setting(SETTING_FONT_SIZE_STEP) = step;
        // Mirrors what the chooser does with the step: step 1 gives 12, step 2 gives 8 and step 0
        // keeps 10.
        config.glyph_size = 10 + (step == 1 ? 2 : 0) - (step == 2 ? 2 : 0);
    }
    // The marker holds three bytes, so anything larger counts as a rebuilt atlas.
    static bool atlas_rebuilt() { return glyph_atlas.atlas.size() > 3; }
};

// Faces fill columns of up to 16 rows, with at most 3 columns and so 48 faces a page: 17 faces
// need 2 columns, and 100 need 3 pages (48, 48, 4).
TEST_F(FontChooserTest, LayoutByFaceCount) {
    struct Case {
        int count, columns, rows, pages;
        bool arrows;
    } cases[] = {
        {0, 1, 0, 1, false},   {10, 1, 10, 1, false}, {16, 1, 16, 1, false}, {17, 2, 16, 1, false},
        {40, 3, 16, 1, false}, {48, 3, 16, 2, true},  {100, 3, 16, 3, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        list_faces(c.count);
        open_font_chooser();
        const FontChooser& f = font_chooser;
        EXPECT_EQ(f.open, 1);
        EXPECT_EQ(f.columns, c.columns);
        EXPECT_EQ(f.rows, c.rows);
        EXPECT_EQ(f.pages, c.pages);
        // The popup is centred using its width plus 16. For 17 faces this gives x = (800 - 416) /
        // 2 = 192 and y = (600 - (16 * 20 + 32)) / 2 = 124.
        EXPECT_EQ(f.x, (800 - (c.columns * 200 + 16)) / 2);
        EXPECT_EQ(f.y, (600 - (c.rows * 20 + 32)) / 2);
        int w = 0, h = 0;
        dxlib_get_soft_image_size(f.picture, &w, &h);
        EXPECT_EQ(w, c.columns * 200);
        EXPECT_EQ(h, c.rows * 20 + 32);
        EXPECT_NE(f.graph, -1);
        EXPECT_EQ(pixel(f.picture, 0, 0), 0xFFFFFFFFu);  // outline
        EXPECT_EQ(pixel(f.picture, 2, 2), kPlate);
        if (c.columns == 3) {
            // The page arrows sit in the top strip and are drawn only when there is more than one
            // page. Otherwise that spot shows the plate.
            EXPECT_EQ(pixel(f.picture, 210, 10), c.arrows ? kGrey : kPlate);
        }
        // Closing between cases lets the next open start fresh.
        click_font_chooser(kMouseRight);
    }
}

// Ids 100 to 106 are the controls along the top 32 pixels, 0 is nothing, and 1 to 48 are entries
// numbered down each 200-wide column in rows of 20. For example, (599, 351) is column 2, row 15,
// giving 2 * 16 + 15 + 1 = 48. Page 2 holds only 4 entries, so row 4 and column 1 are empty there.
TEST_F(FontChooserTest, HoverFindsEntriesAndControls) {
    list_faces(100);
    open_font_chooser();
    struct Case {
        int page, dx, dy, hovered;
    } cases[] = {
        {0, 0, 0, 100},   {0, 53, 31, 100}, {0, 54, 5, 101},   {0, 84, 5, 102}, {0, 114, 5, 103},
        {0, 199, 5, 104}, {0, 200, 5, 105}, {0, 244, 5, 106},  {0, 284, 5, 0},  {0, 5, 32, 1},
        {0, 5, 351, 16},  {0, 200, 32, 17}, {0, 599, 351, 48}, {0, -1, 40, 0},  {0, 600, 40, 0},
        {0, 5, 352, 0},   {0, 5, -1, 0},    {2, 5, 32, 1},     {2, 5, 92, 4},   {2, 5, 112, 0},
        {2, 200, 32, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.dx << "," << c.dy);
        font_chooser.page = c.page;
        move_to(c.dx, c.dy);
        EXPECT_EQ(font_chooser.hovered, c.hovered);
    }
}

TEST_F(FontChooserTest, EntryColoursAndNameCut) {
    list_faces(3);
    // The third name is 30 bytes long, so the test can check where the drawn name is cut off.
    font_setup.font_list.items[2] = std::string(30, 'W');
    config.font_face_name = "f1";  // the look-up ignores case
    open_font_chooser();
    // selected is 1-based, so the case-blind match of "f1" with "F1" at index 1 gives 2.
    EXPECT_EQ(font_chooser.selected, 2);
    move_to(5, 32);  // hovers entry 1
    const int p = font_chooser.picture;
    // A hovered row is yellow, the selected row green and any other row grey. Rows start at dy 32
    // and are 20 apart.
    EXPECT_EQ(pixel(p, 9, 33), kYellow);
    EXPECT_EQ(pixel(p, 9, 53), kGreen);
    EXPECT_EQ(pixel(p, 9, 73), kGrey);
    // Characters start at x 8 and advance 8 per byte. The 20th byte (index 19) is drawn, and past
    // the 21st byte there is only plate.
    EXPECT_EQ(pixel(p, 8 + 19 * 8 + 1, 73), kGrey);   // the 20th byte is drawn
    EXPECT_EQ(pixel(p, 8 + 20 * 8 + 9, 73), kPlate);  // glyphs are 16 wide
    // Controls: normal size and not bold are marked, apply plain.
    EXPECT_EQ(pixel(p, 5, 5), kGrey);
    EXPECT_EQ(pixel(p, 55, 5), kGreen);
    EXPECT_EQ(pixel(p, 85, 5), kGrey);
    EXPECT_EQ(pixel(p, 155, 5), kGrey);
}

// Previous from page 0 wraps to 2, and next from 2 wraps to 0. The control x positions come from
// the layout checked in HoverFindsEntriesAndControls.
TEST_F(FontChooserTest, PagesWrapAndEntriesCountFromThePage) {
    list_faces(100);
    open_font_chooser();
    const int next = 250, previous = 210;
    struct Step {
        int dx;
        int page;
    } steps[] = {{previous, 2}, {previous, 1}, {next, 2}, {next, 0}, {next, 1}};
    for (const Step& s : steps) {
        click_at(s.dx, 5);
        EXPECT_EQ(font_chooser.page, s.page);
    }
    click_at(5, 32);  // first entry of page 1
    // Page 1's first entry is 48 * 1 + 1 = 49, because selected counts from the page's first face.
    EXPECT_EQ(font_chooser.selected, 49);
    // Hovering outranks selection; once the mouse moves to a control, the same row shows the
    // selected green.
    EXPECT_EQ(pixel(font_chooser.picture, 9, 33), kYellow);  // still hovered
    move_to(5, 5);
    EXPECT_EQ(pixel(font_chooser.picture, 9, 33), kGreen);
}

TEST_F(FontChooserTest, ChoosingApplyingAndCancelling) {
    // dx, dy from the popup corner; right = a right click there.
    struct Click {
        int dx, dy;
        bool right;
    };
    // These are the control x positions in the top strip: bold at 5, normal at 60, large at 90,
    // small at 120 and apply at 160. Face entries sit at dy 32 and 52.
    const Click bold{5, 5, false}, normal{60, 5, false}, large{90, 5, false}, small{120, 5, false},
        apply{160, 5, false}, face1{5, 32, false}, face2{5, 52, false}, outside{-10, -10, false},
        right{5, 32, true};
    struct Case {
        const char* name;
        int start_step;
        std::vector<Click> clicks;
        int open, bold, step, glyph_size;
        std::string face;
        bool rebuilt;
    } cases[] = {
        {"large then right click", 0, {large, bold, right}, 0, 0, 0, 10, "F0", false},
        {"small then click outside", 1, {small}, 1, 0, 2, 8, "F0", false},
        {"small then click outside", 1, {small, outside}, 0, 0, 1, 12, "F0", false},
        {"face only marks", 0, {face2}, 1, 0, 0, 10, "F0", false},
        {"face, size, bold, apply", 0, {face2, large, bold, apply}, 0, 1, 1, 12, kIpaGothic, true},
        {"bold twice, normal, apply", 2, {bold, bold, normal, apply}, 0, 0, 0, 10, "F0", true},
        {"face then cancel", 0, {face1, right}, 0, 0, 0, 10, "F0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        font_setup.font_list.clear();
        font_setup.font_list.add("F0");
        font_setup.font_list.add(kIpaGothic);
        config.font_face_name = "F0";
        set_size(c.start_step);
        finish_font_cache_write();  // the last case's write reads the atlas
        // The marker is reset so that each case's atlas_rebuilt reads that case alone.
        glyph_atlas.atlas = std::vector<uint8_t>{1, 2, 3};
        open_font_chooser();
        for (const Click& k : c.clicks)
            click_at(k.dx, k.dy, k.right ? kMouseRight : kMouseLeft);
        EXPECT_EQ(font_chooser.open, c.open);
        EXPECT_EQ(setting(SETTING_FONT_BOLD), c.bold);
        EXPECT_EQ(setting(SETTING_FONT_SIZE_STEP), c.step);
        EXPECT_EQ(config.glyph_size, c.glyph_size);
        EXPECT_EQ(config.font_face_name, c.face);
        EXPECT_EQ(atlas_rebuilt(), c.rebuilt);
        if (c.open == 0) {
            EXPECT_EQ(font_chooser.picture, -1);
        }
        if (c.rebuilt) {
            finish_font_cache_write();
            // The cache file only exists once the deferred write finishes.
            EXPECT_TRUE(file_exists(kFontCacheFile));
        }
        click_font_chooser(kMouseRight);
        // Applying leaves bold set, so it is cleared for the next case.
        setting(SETTING_FONT_BOLD) = 0;
    }
}

// The face in use is not listed and no entry was clicked: applying keeps the face.
TEST_F(FontChooserTest, ApplyWithNothingSelectedKeepsTheFace) {
    list_faces(2);
    config.font_face_name = kIpaGothic;
    open_font_chooser();
    // With the current face missing from the list, nothing is marked. Apply still closes the popup
    // and rebuilds the atlas.
    EXPECT_EQ(font_chooser.selected, 0);
    click_at(160, 5);
    EXPECT_EQ(font_chooser.open, 0);
    EXPECT_EQ(config.font_face_name, kIpaGothic);
    EXPECT_TRUE(atlas_rebuilt());
}

}  // namespace
}  // namespace vesk
