/*
 * Tests the gallery viewer's four kinds of view: a CG gallery, recollections, a music room and a
 * character viewer. SetUp compiles the kView definition into a _VIEW script entry and archives it
 * with small scene scripts. It also writes a graphics archive of solid pictures under the names
 * the definitions use, opens both archives, loads the CG registry and parks the title script at
 * position 9, so returns can be checked. Tests prepare seen state with mark_cg_seen or
 * set_global_flag, then open a view. They drive it only through viewer_on_mouse_move,
 * viewer_on_click and draw_viewer, reading the viewer, script slot and game-mode globals
 * afterwards.
 */
#include "screens/gallery_viewer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/archives.h"
#include "data/packed_image.h"
#include "platform/graphs.h"
#include "platform/soft_image.h"
#include "platform/window_menu.h"
#include "scene/layers.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/cg_registry.h"
#include "screens/view_definition.h"
#include "script/calls.h"
#include "script/compiler/compiler.h"
#include "script/interpreter.h"
#include "script/script_fixture.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"
#include "tools/archive_writer.h"

namespace vesk {
namespace {

using namespace test;

// These suffixes go on view 5's variants. PanAndZoomVariantsLoop expects a variant with the first
// to scroll (direction 1) and one with the second to zoom (direction 6).
const std::string kUp = "\x81\xaa";
const std::string kWide = "\x81\x9d";

// 1 CG gallery over two pages, 2 and 3 recollections, 4 a music room, 5 a CG gallery that
// loops through a pan and a zoom.
const std::vector<std::string> kView = {
    "#RULE_VIEWER",
    ":VIEW_0",
    "{",
    "M1:0,100,40,140",
    "}",
    ":VIEW_1",
    "{",
    "TYPE:0",
    "GRA:BASE,HOVER",
    "SET:2",
    "PLATE2:TH_B",
    "1:0,0",
    "2:200,0",
    "THM_SIZE:100,100",
    "NEXT:600,0,640,40",
    "PREV:560,0,600,40",
    "EXIT:600,440,640,480",
    "P1:0,440,40,480",
    "P2:40,440,80,480",
    "}",
    "{",
    "1:TH_A,CG_A1,CG_A2",
    "2:TH_B,CG_B1",
    "}",
    "{",
    "1:TH_C,CG_C1",
    "}",
    ":VIEW_2",
    "{",
    "TYPE:1",
    "SET:1",
    "1:0,0",
    "THM_SIZE:100,100",
    "}",
    "{",
    "1:5,SCENE01.START,CAPTION,TH_A",
    "}",
    ":VIEW_3",
    "{",
    "TYPE:1",
    "SET:1",
    "1:0,0",
    "THM_SIZE:100,100",
    "}",
    "{",
    "1:5,SCENE01.START,CAPTION,TH_A",
    "}",
    ":VIEW_4",
    "{",
    "TYPE:3",
    "GRA:BASE,HOVER",
    "SET:1",
    "1:0,0",
    "3:200,0",
    "THM_SIZE:100,100",
    "NEXT:600,0,640,40",
    "PREV:560,0,600,40",
    "EXIT:600,440,640,480",
    "}",
    "{",
    "}",
    ":VIEW_5",
    "{",
    "TYPE:0",
    "GRA:BASE,HOVER",
    "SET:1",
    "LOOP:1",
    "1:0,0",
    "2:200,0",
    "THM_SIZE:100,100",
    "}",
    "{",
    "1:TH_A,CG_P1,CG_P2" + kUp + ",CG_Z" + kWide,
    "2:TH_A,#COMP,#GONE",
    "}",
    ":VIEW_6",
    "{",
    "TYPE:4",
    "SEL_Y:100,40",
    "SEL_X:60,100,200,30",
    "CHARA:ann,#ANN_,bob,#BOB_",
    "GRA:day,BG01,night,BG02",
    "HIDE:600,0,640,40",
    "EXIT:600,440,640,480",
    "SET:2",
    "}",
    "{",
    "BODY:uniform,U,coat,C",
    "FACE:smile,1,sad,2",
    "}",
    "{",
    "BODY:suit,X",
    "FACE:calm,1",
    "}",
};

// Every byte is 0xff, so each pixel has all channels full. The size is widened to size_t before
// multiplying.
Bytes solid(int w, int h) {
    Bytes p(static_cast<size_t>(w) * h * 4, 0xff);
    return encode_packed_image(p.data(), w, h);
}

struct GalleryViewerTest : ::testing::Test {
    TempDir dir{true};

    void SetUp() override {
        reset_engine_state();
        window_menu_state = WindowMenuState{};
        dxlib_add_menu_item("", MENU_EXIT);
        frame_state.game_width = 640;
        frame_state.game_height = 480;
        frame_loop.game_mode = GAME_MODE_ADVENTURE;

        reset_compiler();
        ASSERT_EQ(compile_source_lines("_VIEW", kView, {}), 0);
        const CompilerState& c = compiler_state;
        // The view script is the compiled code up to one byte before code_position, together with
        // the compiler's string pool.
        const Bytes view(c.code.begin(), c.code.begin() + c.code_position - 1);
        // SCENE01 and TITLE share these four records, with the label START (or T) at offset 4.
        // STORY is a VIEWER 3 record followed by a blank, so after it closes the script stands at
        // position 5.
        const Bytes blanks = cat(
            {rec(0, KIND_BLANK), rec(1, KIND_LABEL, {0}), rec(2, KIND_BLANK), rec(3, KIND_BLANK)});
        ASSERT_TRUE(write_archive(
            "vk_scr.vsk", ArchiveFamily::script,
            {script_entry("_VIEW", compiled(view, {}, c.string_pool.entries.items)),
             script_entry("SCENE01", compiled(blanks, {{"START", 4}})),
             script_entry("TITLE", compiled(blanks, {{"T", 4}})),
             script_entry("STORY", compiled(cat({rec(0, OP_VIEWER, {3}), rec(1, KIND_BLANK)})))}));
        std::vector<ArchiveWriterEntry> pictures;
        for (const char* name : {"BASE", "HOVER"})
            pictures.push_back({name, solid(640, 480)});
        for (const char* name :
             {"TH_A", "TH_B", "TH_C", "CG_A1", "CG_A2", "CG_B1", "CG_C1", "CG_P1"})
            pictures.push_back({name, solid(100, 100)});
        // CG_P2 is twice the game's height, and CG_Z is twice its width and height. The pan and
        // zoom checks rely on these sizes.
        pictures.push_back({"CG_P2", solid(640, 960)});
        for (const char* name :
             {"CHARVIEW_LEFT", "CHARVIEW_ITEM", "CHARVIEW_RIGHT", "CHARVIEW_HIDE", "CHARVIEW_BACK",
              "CHARVIEW_LEFT_ON", "CHARVIEW_ITEM_ON", "CHARVIEW_RIGHT_ON", "CHARVIEW_HIDE_ON",
              "CHARVIEW_BACK_ON", "CHARVIEW_PANEL", "CHARVIEW_AX_L", "CHARVIEW_AX_C",
              "CHARVIEW_AX_R", "CHARVIEW_AX_L_ON", "CHARVIEW_AX_C_ON", "CHARVIEW_AX_R_ON"})
            pictures.push_back({name, solid(30, 30)});
        for (const char* name : {"BG01", "BG02", "BG00"})
            pictures.push_back({name, solid(640, 480)});
        pictures.push_back({"ANNBODY", solid(100, 200)});
        pictures.push_back({"CG_Z", solid(1280, 960)});
        ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, pictures));
        ASSERT_EQ(open_archives(), 0);
        load_cg_registry();
        ASSERT_EQ(jump_to_script("TITLE", 0), 0);
        // Position 9 is the value that leaving a view 3 recollection must restore.
        script_slot(0)->position = 9;
    }
    void TearDown() override {
        dxlib_delete_all_soft_images();
        dxlib_delete_all_graphs();
    }

    void move(int x, int y) {
        frame_state.mouse_x = x;
        frame_state.mouse_y = y;
        viewer_on_mouse_move();
    }
    void click(int x, int y, int buttons = 1) {
        move(x, y);
        viewer_on_click(buttons);
    }
    bool menu_has_end_recollection() {
        for (const MenuItem& m : window_menu_state.items)
            if (m.name == MENU_END_RECOLLECTION) return true;
        return false;
    }
};

// In view 1 the thumbnail at (0, 0) is id 1, NEXT is 51, PREV is 52, the VIEW_0 tab at (0, 100) is
// 61 and the P2 page button is 71. The locked item 2 gives 0.
TEST_F(GalleryViewerTest, CgViewShowsSeenItemsPagesAndTabs) {
    mark_cg_seen("CG_A1");
    mark_cg_seen("CG_C1");
    open_viewer(1);
    ASSERT_EQ(frame_loop.game_mode, GAME_MODE_VIEWER);
    EXPECT_GE(viewer.base.graph, 0);
    // Item 1 is partly seen, item 2 locked: only the first answers the mouse.
    const struct {
        int x, y, id;
    } hits[] = {{10, 10, 1},   {99, 99, 1},   {100, 10, 0},  {210, 10, 0},
                {610, 10, 51}, {570, 10, 52}, {10, 110, 61}, {50, 450, 71}};
    for (const auto& h : hits)
        EXPECT_EQ(hit_test_viewer(h.x, h.y), h.id) << h.x << "," << h.y;

    // NEXT and PREV wrap over the two pages; page buttons jump.
    const struct {
        int x, y, page;
    } steps[] = {{610, 10, 1}, {610, 10, 0}, {570, 10, 1}, {10, 450, 0}, {50, 450, 1}};
    for (const auto& s : steps) {
        click(s.x, s.y);
        EXPECT_EQ(viewer.page, s.page);
    }
    for (int f = 0; f < 3; ++f)
        draw_viewer();

    // A tab reopens the view on the page last shown.
    click(10, 110);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_VIEWER);
    EXPECT_EQ(viewer.view, 1);
    EXPECT_EQ(viewer.page, 1);

    click(300, 300, 2);  // right click leaves
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    // Leaving puts the saving mode back to 0 and frees the base graph.
    EXPECT_EQ(system_word(S_SAVING_MODE), 0);
    EXPECT_EQ(viewer.base.graph, -1);
}

TEST_F(GalleryViewerTest, HighlightsFadeAfterTheMouseLeaves) {
    mark_cg_seen("CG_A1");
    open_viewer(1);
    const struct {
        int x, y;
        int32_t* fade;
        int frames;  // to fade out
    } cases[] = {{10, 10, &viewer.item_fade[0], 16}, {610, 10, &viewer.button_fade[0], 8}};
    for (const auto& c : cases) {
        move(c.x, c.y);
        draw_viewer();
        // The fade is 16 only after a draw, so hovering alone does not raise it.
        EXPECT_EQ(*c.fade, 16);
        move(300, 300);
        for (int f = 0; f < c.frames - 1; ++f)
            draw_viewer();
        EXPECT_GT(*c.fade, 0);
        draw_viewer();
        EXPECT_EQ(*c.fade, 0);
    }
}

TEST_F(GalleryViewerTest, FullViewStepsThroughSeenVariantsOnly) {
    mark_cg_seen("CG_A1");
    open_viewer(1);
    click(10, 10);
    // The full view opens with growth 1 and grows one step per draw. After 20 draws it has stopped
    // at 16.
    EXPECT_EQ(viewer.full.growth, 1);
    EXPECT_GE(viewer.full.graph, 0);
    for (int f = 0; f < 20; ++f)
        draw_viewer();
    EXPECT_EQ(viewer.full.growth, 16);
    // CG_A2 is unseen: the next click ends the list and, without LOOP, closes.
    viewer_on_click(1);
    EXPECT_EQ(viewer.full.growth, 0);
    EXPECT_EQ(viewer.full.graph, -1);

    // Right click closes the full view only.
    click(10, 10);
    // A right click in the full view closes only the full view, and the game stays in viewer mode.
    viewer_on_click(2);
    EXPECT_EQ(viewer.full.growth, 0);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_VIEWER);
}

TEST_F(GalleryViewerTest, PanAndZoomVariantsLoop) {
    for (const char* n : {"CG_P1", "CG_P2", "CG_Z"})
        mark_cg_seen(n);
    open_viewer(5);
    click(10, 10);
    // Each click: direction, pan phase and the field the next click reads.
    const struct {
        int direction, phase, field;
    } steps[] = {{0, 0, 2}, {1, 1, 2}, {1, 2, 2}, {6, 0, 4}, {0, 0, 1}, {0, 0, 2}};
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (i > 0) viewer_on_click(1);
        EXPECT_EQ(viewer.full.scroll_direction, steps[i].direction);
        EXPECT_EQ(viewer.full.scroll_phase, steps[i].phase);
        EXPECT_EQ(viewer.full.field, steps[i].field);
        EXPECT_NE(viewer.full.growth, 0);
        if (steps[i].direction == 1 && steps[i].phase == 1) {
            for (int f = 0; f < 3; ++f)
                draw_viewer();
            // scroll_step counts one per draw while the pan runs.
            EXPECT_EQ(viewer.full.scroll_step, 3);
        }
        if (steps[i].direction == 6) {
            EXPECT_EQ(viewer.full.zoom_factor, 500);  // 640 x 1000 / 1280
            draw_viewer();
        }
    }

    // A '#' variant is composed from the background rule set; one the set lacks is skipped.
    rule_sets.background_rules.items = {"#COMP", "", "CG_Z", "TH_A,10,10", "#OTHER", "CG_P1"};
    mark_cg_seen("#COMP");
    mark_cg_seen("#GONE");
    EXPECT_EQ(load_cg_variant_picture("#COMP"), 0);
    EXPECT_GE(viewer.full.graph, 0);
    EXPECT_EQ(viewer.full.width, 1280);
    EXPECT_EQ(load_cg_variant_picture("#GONE"), 1);
    EXPECT_EQ(viewer.full.graph, -1);
}

TEST_F(GalleryViewerTest, RecollectionStartsAndEnds) {
    // Flag 5 matches the first field of the recollection entries in views 2 and 3, which unlocks
    // item 1.
    set_global_flag(5);
    // View 3: leaving goes back to the viewer over the title script.
    open_viewer(3);
    click(10, 10);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    // During a replay the saving mode is 2, the scene runs one call level deep, and the window
    // menu gains an end-recollection item.
    EXPECT_EQ(system_word(S_SAVING_MODE), 2);
    EXPECT_EQ(script_slot(0)->name, "SCENE01");
    EXPECT_EQ(call_stack.call_depth, 1);
    EXPECT_TRUE(menu_has_end_recollection());
    leave_recollection();
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_VIEWER);
    EXPECT_EQ(viewer.view, 3);
    // Leaving a view 3 replay restores the title script at position 9 and returns to view 3.
    EXPECT_EQ(script_slot(0)->name, "TITLE");
    EXPECT_EQ(script_slot(0)->position, 9);
    EXPECT_EQ(call_stack.call_depth, 0);
    EXPECT_EQ(system_word(S_SAVING_MODE), 0);

    // View 2: leaving starts the same scene again from its label.
    close_viewer();
    open_viewer(2);
    click(10, 10);
    // Moving the position to 0 shows that leaving jumps back to START at 4, not that the scene
    // merely stayed put.
    script_slot(0)->position = 0;
    leave_recollection();
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(system_word(S_SAVING_MODE), 2);
    EXPECT_EQ(script_slot(0)->name, "SCENE01");
    EXPECT_EQ(script_slot(0)->position, 4);
    EXPECT_TRUE(menu_has_end_recollection());
}

TEST_F(GalleryViewerTest, OneCloseAfterAReplayGoesOnWithTheStory) {
    set_global_flag(5);
    // A right click closes the viewer, and STORY resumes at the record after VIEWER. The next step
    // then runs normally without reopening the viewer.
    transitions = TransitionState{};  // an effect left running would hold the step
    ASSERT_EQ(jump_to_script("STORY", 0), 0);
    run_script_step(0);  // VIEWER 3
    ASSERT_EQ(frame_loop.game_mode, GAME_MODE_VIEWER);
    click(10, 10);
    ASSERT_EQ(script_slot(0)->name, "SCENE01");
    leave_recollection();
    ASSERT_EQ(frame_loop.game_mode, GAME_MODE_VIEWER);
    click(300, 300, 2);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(script_slot(0)->name, "STORY");
    EXPECT_EQ(script_slot(0)->position, 5);  // the record after VIEWER
    transitions = TransitionState{};
    run_script_step(0);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
}

TEST_F(GalleryViewerTest, MusicRoomSkipsTracksWithoutPosition) {
    // View 4 defines positions for items 1 and 3 only, so NEXT and PREV skip from one to the
    // other. NEXT wraps 3 to 1, and PREV wraps 1 to 3.
    open_viewer(4);
    click(210, 10);  // item 3
    EXPECT_EQ(viewer.track, 3);
    const struct { int x, track; } steps[] = {{610, 1}, {610, 3}, {570, 1}, {570, 3}, {570, 1}};
    for (const auto& s : steps) {
        click(s.x, 10);
        EXPECT_EQ(viewer.track, s.track);
    }
    draw_viewer();
    click(610, 450);  // EXIT
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
}

TEST_F(GalleryViewerTest, BadViewAndHideLeaveTheGameAlone) {
    // A view number with no label leaves the game in adventure mode.
    open_viewer(9);  // no such label
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    open_viewer(1);
    viewer.chars.hide = 1;  // HIDE outside the character viewer: one click only clears it
    // With hide set, a right click only clears hide and does not leave the viewer.
    viewer_on_click(2);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_VIEWER);
    EXPECT_EQ(viewer.chars.hide, 0);
    viewer.full.item = 99;  // out of range
    advance_cg_full_view();
    viewer.page = 77;
    draw_viewer();
    // Drawing with a page beyond the view's pages resets the page to 0.
    EXPECT_EQ(viewer.page, 0);
}

TEST_F(GalleryViewerTest, CharacterViewerStepsToComposableSprites) {
    // Sprite names are a character's prefix plus a body code and a face code, for example "#ANN_"
    // + "U" + "1". Only the names in this rule set can be composed.
    rule_sets.sprite_rules.items = {"#ANN_U1", "ANNBODY", "#ANN_C2",
                                    "ANNBODY", "#BOB_X1", "ANNBODY"};
    // BG00 is set before opening so the test can check that EXIT restores it.
    set_background("BG00", -1);
    open_viewer(6);
    ASSERT_EQ(frame_loop.game_mode, GAME_MODE_VIEWER);
    EXPECT_EQ(sprites.sprite_slots[0].name, "#ANN_U1");
    EXPECT_EQ(layers.background.bg_name, "BG01");
    EXPECT_GE(viewer.chars.panels[0].graph, 0);
    // Arrows: row r's left at x 60, right at x 200, rows 40 apart from y 100.
    const struct {
        int x, y, character, body, face;
        const char* sprite;
    } steps[] = {
        {205, 145, 0, 0, 0, "#ANN_U1"},  // body: "#ANN_C1" is missing, so round to 0
        {205, 185, 0, 0, 0, "#ANN_U1"},  // face: likewise
        {205, 105, 1, 0, 0, "#BOB_X1"},
        {65, 105, 0, 0, 0, "#ANN_U1"},
    };
    for (const auto& s : steps) {
        click(s.x, s.y);
        EXPECT_EQ(viewer.chars.character[0], s.character);
        EXPECT_EQ(viewer.chars.body[0], s.body);
        EXPECT_EQ(viewer.chars.face[0], s.face);
        EXPECT_EQ(sprites.sprite_slots[0].name, s.sprite);
    }
    // A character step that cannot compose falls back to body and face 0.
    viewer.chars.body[0] = viewer.chars.face[0] = 1;
    // The character step goes from ann to bob. Body 1 and face 1 do not exist for bob, so both
    // fall back to 0.
    click(205, 105);
    EXPECT_EQ(viewer.chars.body[0], 0);
    EXPECT_EQ(sprites.sprite_slots[0].name, "#BOB_X1");
    click(205, 225);  // background
    EXPECT_EQ(layers.background.bg_name, "BG02");

    click(610, 10);  // HIDE: panels fade out, any click brings them back
    for (int f = 0; f < 6; ++f)
        draw_viewer();
    // After HIDE the panels fade to 100 within six draws.
    EXPECT_EQ(viewer.chars.hide_fade, 100);
    // While hidden, this click only brings the panels back, even though it lands on EXIT.
    click(610, 450);
    EXPECT_EQ(viewer.chars.hide, 0);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_VIEWER);
    click(610, 450);  // EXIT
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(layers.background.bg_name, "BG00");
    EXPECT_EQ(viewer.chars.pictures[0].graph, -1);
}

}  // namespace
}  // namespace vesk
