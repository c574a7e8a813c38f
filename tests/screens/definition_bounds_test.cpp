// Numbers far out of range in the definition texts: the screens and the scene that read them
// hover, click and draw without leaving 32 bits (the sanitizer build checks the arithmetic).
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <vector>

#include "compiled_story.h"
#include "platform/input.h"
#include "scene/choices.h"
#include "scene/layers.h"
#include "scene/objects.h"
#include "scene/renderer.h"
#include "scene/rule_sets.h"
#include "scene/scene_fixture.h"
#include "scene/sprites.h"
#include "screens/cg_registry.h"
#include "screens/gallery_viewer.h"
#include "screens/map_screen.h"
#include "screens/screen_handlers.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"

namespace vesk {
namespace {

// The 32-bit int limits, written as text so they pass through the definition parser.
constexpr const char* kMax = "2147483647";
constexpr const char* kMin = "-2147483648";

enum RuleShow { SHOW_BACKGROUND, SHOW_SPRITE, SHOW_FACE };

// The start-up's reading of a rule set, then a definition of it shown.
void show_rule_set(RuleShow show, const char* name) {
    // Sprite and face shows read `_sprset`, and backgrounds read `_bgset`. Either goes into script
    // slot 1.
    const bool sprite_set = show != SHOW_BACKGROUND;
    ASSERT_EQ(load_script_slot(sprite_set ? "_sprset" : "_bgset", 1), 0);
    // The second argument is 0 for sprite sets and 1 for background sets.
    expand_sprite_sets(script_slot(1)->string_pool, sprite_set ? 0 : 1);
    build_rule_set_names();
    if (show == SHOW_BACKGROUND) set_background(name, -1);
    if (show == SHOW_SPRITE) {
        // A single sprite slot named after the rule set is shown.
        sprites.sprite_slots[0].name = name;
        sprites.sprite_count = 1;
        show_character_sprites(-1);
    }
    if (show == SHOW_FACE) {
        // The face sits below the window's top and is drawn with the window.
        system_word(S_WINDOW_Y) = 30;
        system_word(S_WINDOW_SHOWN) = 1;
        set_face_picture(name, 0);
    }
}

struct Case {
    const char* field;
    const char* definition;  // the script entry's name
    std::vector<std::string> lines;
    // Opens the screen or layer under test after the definition has been written and the game
    // opened.
    void (*open)();
    bool (*opened)();  // the screen or the layer shows what the definition gave
};

// Names the case in the test's output.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.field;
}

// Joins the head and the numbers with commas, so line("1", {kMax, kMax}) gives
// "1,2147483647,2147483647".
std::string line(const std::string& head, std::initializer_list<const char*> numbers) {
    std::string s = head;
    for (const char* n : numbers)
        s += std::string(",") + n;
    return s;
}

// Each case writes one definition with numbers at or near the int limits, in positions, sizes,
// offsets or button rectangles.
const Case kCases[] = {
    {"map region y and height",
     "mapctrl",
     {"SIZE,200,2000000000", "1,0,2000000000"},
     [] { open_map_screen("MAP"); },
     [] { return frame_loop.game_mode == GAME_MODE_MAP; }},
    {"map region at the top end",
     "mapctrl",
     {line("SIZE", {kMax, kMax}), line("1", {kMax, kMax})},
     [] { open_map_screen("MAP"); },
     [] { return frame_loop.game_mode == GAME_MODE_MAP; }},
    {"map buttons",
     "mapctrl",
     {line("EXIT2", {kMax, kMax, kMin, kMin}), line("NEXT2", {kMin, kMin, kMax, kMax})},
     [] { open_map_screen("MAP"); },
     [] { return frame_loop.game_mode == GAME_MODE_MAP; }},
    {"click map box",
     "_MAP",
     {"#RULE_MAP_OLD", ":ROOM", "GRA:MAPB,MAPH", line("*", {kMin, kMin, kMax, kMax}),
      line("0", {kMax, kMax, kMin, kMin, kMin, kMax})},
     [] {
         // A block depth of 1 and two enabled choices let the click map build the two-entry choice
         // menu that the check expects.
         script_state.block_depth = 1;
         script_state.choice_enabled[0] = script_state.choice_enabled[1] = 1;
         open_click_map("ROOM");
     },
     [] { return frame_loop.game_mode == GAME_MODE_CLICK_MAP && choice_menu.count == 2; }},
    {"background part offsets",
     "_BGSET",
     {"#RULE_BG", "#BG_X", "BG_A", line("OBJ_A", {kMax, kMax}), line("SPR_A", {kMin, kMin})},
     [] { show_rule_set(SHOW_BACKGROUND, "#BG_X"); },
     [] { return layers.background.part_count == 2; }},
    {"sprite part offsets",
     "_SPRSET",
     {"#RULE_SPR", "#A_1", line("SPR_A", {kMax, kMax}), line("OBJ_A", {kMin, kMin})},
     [] { show_rule_set(SHOW_SPRITE, "#A_1"); },
     [] { return sprites.sprite_slots[0].layer_count == 2; }},
    {"face offsets",
     "_SPRSET",
     {"#RULE_SPR", "#F_1", line("FACE_A", {kMax, kMax}), line("OBJ_A", {kMax, kMax})},
     [] { show_rule_set(SHOW_FACE, "#F_1"); },
     [] { return face_picture.shown == 2; }},
    {"view item, box and buttons",
     "_VIEW",
     {"#RULE_VIEWER",
      ":VIEW_0",
      "{",
      "}",
      ":VIEW_1",
      "{",
      "TYPE:0",
      "GRA:MAPB,MAPH",
      "SET:1",
      "1:5,5",
      "2:2147483647,-2147483648",
      "THM_SIZE:2147483647,2147483647",
      "CAPTION:2147483647,2147483647",
      "EXIT:-2147483648,-2147483648,2147483647,2147483647",
      "P1:2147483647,2147483647,-2147483648,-2147483648",
      "}",
      "{",
      "1:OBJ_A,BG_A",
      "2:OBJ_A,BG_A",
      "}"},
     [] {
         load_cg_registry();
         // BG_A is the variant of both items, so marking it seen keeps them from being locked, and
         // their positions and box are used when drawing.
         mark_cg_seen("BG_A");
         open_viewer(1);
     },
     [] { return frame_loop.game_mode == GAME_MODE_VIEWER; }},
};

struct DefinitionBoundsTest : test::SceneTest, ::testing::WithParamInterface<Case> {
    void SetUp() override {
        SceneTest::SetUp();
        // Builds a pixel function that returns one colour whatever the coordinates.
        const auto full = [](uint32_t c) { return [c](int, int) { return c; }; };
        for (const char* name : {"map_base1", "map_base2", "MAPB", "MAPH", "BG_A", "SYS_MP_EXIT1",
                                 "SYS_MP_NEXT1", "SYS_MP_EXIT2", "SYS_MP_NEXT2"})
            add_png(std::string("pictures/") + name + ".png", kW, kH, full(0xFF204060u));
        for (const char* name : {"OBJ_A", "SPR_A", "FACE_A"})
            add_png(std::string("pictures/") + name + ".png", 8, 8, full(0xFFC08040u));
    }
    void TearDown() override {
        // Returning to adventure mode closes the screen or overlay this case opened, so the next
        // case starts fresh.
        reset_to_adventure_mode();
        SceneTest::TearDown();
    }
    // An open overlay's handlers take precedence. Otherwise the current game mode's handlers are
    // used.
    static const ScreenHandlerSet* row() {
        const ScreenHandlerSet* r = overlay_screen_handlers();
        return r != nullptr ? r : game_mode_handlers();
    }
};

TEST_P(DefinitionBoundsTest, HoverClickAndDrawStayInRange) {
    const Case& c = GetParam();
    // The definition lines are stored as a compiled entry under scripts/, named by the case.
    source.write(std::string("scripts/") + c.definition + ".CMP", test::definition_entry(c.lines));
    open_game();
    // Non-zero letterbox offsets are applied to the extreme coordinates as well.
    frame_state.letterbox_x = 3;
    frame_state.letterbox_y = 2;
    vars.v_vars[900] = 1;
    c.open();
    ASSERT_TRUE(c.opened()) << c.field;
    // The points are the corners, the centre and one point outside the frame. Each is hovered and
    // drawn in turn.
    const int points[][2] = {{0, 0}, {1, 1}, {kW / 2, kH / 2}, {kW - 1, kH - 1}, {-1, -1}};
    for (const auto& p : points) {
        frame_state.mouse_x = p[0];
        frame_state.mouse_y = p[1];
        if (const ScreenHandlerSet* r = row(); r != nullptr && r->hover != nullptr) r->hover();
        draw_screen();
    }
    // A single left click, at the last point (-1, -1), then one more draw.
    if (const ScreenHandlerSet* r = row(); r != nullptr && r->click != nullptr)
        r->click(kMouseLeft);
    draw_screen();
}

INSTANTIATE_TEST_SUITE_P(FarNumbers, DefinitionBoundsTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // The test name keeps only alphanumerics, so "map region y and
                             // height" becomes "mapregionyandheight".
                             std::string name;
                             for (const char* p = info.param.field; *p != 0; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

}  // namespace
}  // namespace vesk
