/*
 * Tests choice menus and click maps on a SceneTest fixture. open_choice_menu places plates around
 * a centre, hover_choices and decide_choice hover, pick or cancel, open_click_map reads regions
 * from a `_MAP` definition, draw_click_map fades highlights, and closing frees what opening made.
 * The fixture's start writes the optional `_MAP` lines, adds a blue base and a red hover picture,
 * opens the game, and then sets a plate image whose size every menu plate takes. Most tests set
 * the block depth, choice counts and enabled flags directly; one compiles and runs an @SELECT
 * script instead.
 */
#include "scene/choices.h"

#include "compiled_story.h"
#include "scene/message_window.h"
#include "scene_fixture.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "shell/config.h"

namespace vesk {
namespace {

// Opaque ARGB blue and red; at() reads pixels back as 0xRRGGBB, so the checks use 0x0000FF and
// 0xFF0000.
constexpr uint32_t kBlue = 0xFF0000FFu, kRed = 0xFFFF0000u;

struct ChoicesTest : test::SceneTest {
    // A game with a plate of w x h and the given `_MAP` lines.
    void start(int w, int h, const std::vector<std::string>& map = {}) {
        if (!map.empty()) source.write("scripts/_MAP.CMP", test::definition_entry(map));
        add_png("pictures/MAPB.png", kW, kH, [](int, int) { return kBlue; });
        add_png("pictures/MAPH.png", kW, kH, [](int, int) { return kRed; });
        open_game();
        // Set after open_game; its w x h becomes each plate's size, so 400 x 40 gives bottom = top
        // + 40 and right = left + 400.
        message_window.choice_plate_image = dxlib_make_soft_image(w, h);
    }
    void move_to(int x, int y) {
        frame_state.mouse_x = x;
        frame_state.mouse_y = y;
        hover_choices();
    }
    // The story slot, whose position decide_choice moves to the picked target.
    ScriptSlot& story() { return slot_state.script_slots[0]; }
};

TEST_F(ChoicesTest, MenuPlatesStackAroundTheCentre) {
    start(400, 40);
    // Tops are the centre less half of count x (plate height + gap), for example 200 - 3 x (40 +
    // 20) / 2 = 110, then one every 60. A zero centre falls back to half the window's y when the
    // window is shown, else to half the game height.
    struct Case {
        int centre, window_shown, window_y, x, count;
        std::vector<int> tops;
        int left;
    } cases[] = {
        {200, 1, 0, 0, 3, {110, 170, 230}, (kW - 400) / 2},
        {0, 1, 300, 10, 1, {120}, 10},                 // the window's y / 2
        {0, 0, 300, 0, 2, {-36, 24}, (kW - 400) / 2},  // hidden window: game height / 2
    };
    for (const Case& c : cases) {
        ConfigSlots& s = config.config_slots;
        s[SLOT_CHOICE_CENTER_Y] = c.centre;
        s[SLOT_CHOICE_X] = c.x;
        // A zero x or gap takes its default, centred or 20, and that default is written back into
        // the slot; case 2's x of 10 stays.
        s[SLOT_CHOICE_GAP] = 0;
        s[SLOT_WINDOW0_Y] = c.window_y;
        system_word(S_WINDOW_SHOWN) = c.window_shown;
        script_state.block_depth = 1;
        script_state.choice_counts[1] = c.count;
        open_choice_menu();
        EXPECT_EQ(frame_loop.game_mode, GAME_MODE_CHOICE);
        ASSERT_EQ(choice_menu.count, c.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_EQ(choice_menu.top[i], c.tops[i]) << c.centre << " entry " << i;
            EXPECT_EQ(choice_menu.bottom[i], c.tops[i] + 40);
            EXPECT_EQ(choice_menu.left[i], c.left);
            EXPECT_EQ(choice_menu.right[i], c.left + 400);
            EXPECT_NE(choice_menu.text_graphs[i][CHOICE_TEXT_HOVERED], -1);
        }
        // The defaults are kept for the next menu.
        EXPECT_EQ(s[SLOT_CHOICE_X], c.left);
        EXPECT_EQ(s[SLOT_CHOICE_GAP], 20);
        close_choice_menu();
        // Closing frees the text images and the plate graph, marking them -1.
        EXPECT_EQ(choice_menu.text_images[0][0], -1);
        EXPECT_EQ(choice_menu.plate_graph, -1);
    }
}

TEST_F(ChoicesTest, CompiledSelectOffersEnabledItemsAndClicksPickThem) {
    start(40, 10);
    config.config_slots[SLOT_CHOICE_CENTER_Y] = 30;
    // V1 is 0, so the guarded "two" is not offered.
    ASSERT_TRUE(test::load_source(
        {"@SELECT", "{", "<one", "!V2 = 1", "<(V1 = 1)two", "!V2 = 2", "<three", "!V2 = 3", "}"}));
    // Set so that the last check shows the pick turned skipping off.
    message_text.skip_active = 1;
    run_script_step(0);
    ASSERT_EQ(frame_loop.game_mode, GAME_MODE_CHOICE);
    ASSERT_EQ(choice_menu.count, 2);  // "two" is not offered
    EXPECT_EQ(choice_menu.top[0], 0);
    EXPECT_EQ(choice_menu.top[1], 30);
    EXPECT_EQ(choice_menu.left[1], 12);
    // Targets follow the offered entries, so the second one's target is that of "three".
    const int32_t three = script_state.choice_targets[1][1];

    // With centre 30 and gap 20, the plates are [12, 52) x [0, 10) and [12, 52) x [30, 40): left
    // and top edges are inside, right and bottom edges outside. hovered is 1-based with 0 for
    // none; button 1 is the left press and 2 the right.
    struct Step {
        int x, y, buttons, hovered;
        int32_t mode;
    } steps[] = {
        {20, 5, 0, 1, GAME_MODE_CHOICE},      // on "one"'s plate
        {20, 5, 2, 1, GAME_MODE_CHOICE},      // a right press without a cancel target
        {20, 20, 1, 0, GAME_MODE_CHOICE},     // a left press between the plates
        {20, 39, 0, 2, GAME_MODE_CHOICE},     // hovering "three"
        {20, 40, 0, 0, GAME_MODE_CHOICE},     // its bottom edge lies outside
        {52, 35, 0, 0, GAME_MODE_CHOICE},     // its right edge too
        {51, 30, 1, 2, GAME_MODE_ADVENTURE},  // its top-right corner, picked
    };
    for (const Step& s : steps) {
        move_to(s.x, s.y);
        EXPECT_EQ(choice_menu.hovered, s.hovered) << s.x << "," << s.y;
        if (s.buttons != 0) decide_choice(s.buttons);
        EXPECT_EQ(frame_loop.game_mode, s.mode) << s.x << "," << s.y;
    }
    EXPECT_EQ(story().position, three);
    EXPECT_EQ(choice_menu.count, 0);
    EXPECT_EQ(choice_menu.hovered, 0);
    EXPECT_EQ(choice_menu.text_images[1][1], -1);
    EXPECT_EQ(message_text.skip_active, 0);  // G55 off: skipping stops
}

TEST_F(ChoicesTest, RightPressTakesTheCancelTargetAndG55KeepsSkipping) {
    start(40, 10);
    script_state.block_depth = 1;
    script_state.choice_counts[1] = 1;
    open_choice_menu();
    // A nonzero cancel target lets a right press leave the menu; the pick then zeroes it again.
    script_state.choice_cancel_pc = 77;
    setting(SETTING_KEEP_SKIP_AFTER_CHOICE) = 1;
    message_text.skip_active = 1;
    decide_choice(2);
    EXPECT_EQ(story().position, 77);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(script_state.choice_cancel_pc, 0);
    EXPECT_EQ(message_text.skip_active, 1);
}

// Under #RULE_MAP_OLD, the section after GRA lists one region line per item in order. Its first
// field is the fade flag ("*" fades), followed by left, top, right, bottom and optional source
// fields; disabled items' lines give no region.
const std::vector<std::string> kMap = {"#RULE_MAP_OLD", ":OTHER",      "0,0,0,1,1",
                                       ":ROOM",  // regions of items 0 and 2; item 1 is disabled
                                       "GRA:MAPB,MAPH", "*,0,0,10,10", "0,10,0,20,10,30,5",
                                       "0,20,20,30,30", ":NEXT",       "0,1,1,2,2"};

TEST_F(ChoicesTest, ClickMapTakesRegionsOfEnabledItems) {
    start(40, 10, kMap);
    script_state.block_depth = 1;
    script_state.choice_counts[1] = 2;
    script_state.choice_targets[1][0] = 100;
    script_state.choice_targets[1][1] = 200;
    script_state.choice_enabled[0] = script_state.choice_enabled[2] = 1;
    // There is no section of that name, so the mode stays and one report names it.
    open_click_map("nowhere");
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "CMAP nowhere\x82\xaa\x82\xc8\x82\xa2");

    script_state.choice_cancel_pc = 5;
    // Lower-case "room" still finds the ":ROOM" section.
    open_click_map("room");
    EXPECT_EQ(script_state.choice_cancel_pc, 0);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_CLICK_MAP);
    // Item 1 is disabled, so its region is dropped and two remain.
    ASSERT_EQ(choice_menu.count, 2);
    const ChoiceMenu& m = choice_menu;
    EXPECT_EQ((std::vector<int>{m.left[0], m.top[0], m.right[0], m.bottom[0]}),
              (std::vector<int>{0, 0, 10, 10}));
    EXPECT_EQ((std::vector<int>{m.left[1], m.top[1], m.right[1], m.bottom[1]}),
              (std::vector<int>{20, 20, 30, 30}));
    EXPECT_EQ(m.regions[0].fade, 1);
    EXPECT_EQ(m.regions[1].fade, 0);
    EXPECT_EQ(m.regions[1].source_x, 20);  // empty source fields: left and top
    EXPECT_EQ(m.regions[1].source_y, 20);
    ASSERT_NE(m.map_base_graph, -1);
    ASSERT_NE(m.map_hover_graph, -1);

    // Region 2 stands for the second offered item.
    const int32_t base = m.map_base_graph;
    move_to(25, 25);
    EXPECT_EQ(m.hovered, 2);
    decide_choice(1);
    // Hovered 2 takes choice_targets[1][1], the second offered target, not item 2's.
    EXPECT_EQ(story().position, 200);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(layers.background.graph, base);  // the map stays until the next background
    // The base image and the hover graph are freed, while the base graph lives on as the
    // background.
    EXPECT_EQ(m.map_base_image, -1);
    EXPECT_EQ(m.map_hover_graph, -1);
}

TEST_F(ChoicesTest, ClosedMapStaysUntilTheNextBackgroundWhateverItsName) {
    constexpr uint32_t kGreen = 0xFF00FF00u;
    add_png("pictures/ROOM.png", kW, kH, [](int, int) { return kGreen; });
    start(40, 10, kMap);
    // With these rules, "#DEN" shows the same picture as "ROOM".
    rule_sets.background_rules.items = {"#DEN", "ROOM", "#END"};
    script_state.block_depth = 1;
    script_state.choice_enabled[0] = 1;
    const struct {
        const char* name;
        uint32_t after;  // the pixel the same background shows again
    } cases[] = {{"ROOM", 0x00FF00u}, {"#DEN", 0x00FF00u}, {"S0F0", 0x00F000u}, {"NOPE", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto shown = [this] {
            dxlib_clear_draw_screen();
            draw_background_layer(0, 0);
            return at(1, 1);
        };
        set_background(c.name, -1);
        open_click_map("ROOM");
        close_click_map();
        // After closing, the map's blue base is the background, whatever name was set before it.
        EXPECT_EQ(shown(), 0x0000FFu);
        // Setting the same name again must load it afresh rather than count as no change; a name
        // that loads nothing leaves black.
        set_background(c.name, -1);
        EXPECT_EQ(shown(), c.after);
        EXPECT_EQ(layers.background.bg_name, c.name);
    }
}

TEST_F(ChoicesTest, ClickMapHighlightsFadeByTheirFlag) {
    start(40, 10, kMap);
    script_state.block_depth = 1;
    script_state.choice_enabled[0] = script_state.choice_enabled[2] = 1;
    open_click_map("ROOM");
    ASSERT_EQ(choice_menu.count, 2);
    // Region 0 has the "*" fade flag and region 1 the "0" one.
    const ClickMapRegion* r = choice_menu.regions;
    move_to(5, 5);
    draw_click_map();
    EXPECT_EQ(at(5, 5), 0xFF0000u);
    move_to(25, 25);
    draw_click_map();
    EXPECT_EQ(at(25, 25), 0xFF0000u);
    move_to(50, 5);
    EXPECT_EQ(choice_menu.hovered, 0);
    // After leaving, "*" goes out over 16 frames; "0" after one more frame.
    struct Frame {
        int counter0, counter1;
        uint32_t pixel1;
    } frames[] = {{14, 0, 0xFF0000u}, {13, 0, 0x0000FFu}};
    for (const Frame& f : frames) {
        draw_click_map();
        EXPECT_EQ(r[0].counter, f.counter0);
        EXPECT_EQ(r[1].counter, f.counter1);
        EXPECT_EQ(at(25, 25), f.pixel1);
    }
    // Region 0 falls by one each frame, from 13 to 0.
    for (int i = 0; i < 13; ++i)
        draw_click_map();
    EXPECT_EQ(r[0].counter, 0);
    EXPECT_NE(at(5, 5), 0x0000FFu);  // drawn faintly in its last frame
    draw_click_map();
    EXPECT_EQ(at(5, 5), 0x0000FFu);
    close_click_map();
    EXPECT_EQ(choice_menu.hovered, 0);
}

TEST_F(ChoicesTest, MapTextWithoutTheOldRulesGivesNoRegions) {
    std::vector<std::string> map = {"#RULE_MAP"};
    // Only the first line changes, to the newer rule name.
    map.insert(map.end(), kMap.begin() + 1, kMap.end());
    start(40, 10, map);
    script_state.block_depth = 1;
    script_state.choice_enabled[0] = script_state.choice_enabled[2] = 1;
    open_click_map("ROOM");
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_CLICK_MAP);
    // The newer rule name yields the map picture but no regions.
    EXPECT_EQ(choice_menu.count, 0);
    EXPECT_NE(choice_menu.map_base_graph, -1);
}

TEST_F(ChoicesTest, MenuDrawsTheHoveredPlateAndSkipsMissingPlates) {
    start(40, 10);
    dxlib_fill_soft_image(message_window.choice_plate_image, 0, 0, 255, 255);
    message_window.choice_plate_hover_image = dxlib_make_soft_image(40, 10);
    dxlib_fill_soft_image(message_window.choice_plate_hover_image, 255, 0, 0, 255);
    config.config_slots[SLOT_CHOICE_CENTER_Y] = 30;
    script_state.block_depth = 1;
    script_state.choice_counts[1] = 2;
    open_choice_menu();
    move_to(20, 35);
    ASSERT_EQ(choice_menu.hovered, 2);
    draw_choice_menu();
    EXPECT_EQ(at(20, 5), 0x0000FFu);
    // Hovered entry 2 is drawn with the red hover plate, and entry 1 with the blue plate.
    EXPECT_EQ(at(20, 35), 0xFF0000u);
    close_choice_menu();

    // Without any plate the entries have no size: nothing is drawn or hit.
    dxlib_delete_soft_image(message_window.choice_plate_image);
    message_window.choice_plate_image = -1;
    open_choice_menu();
    EXPECT_EQ(choice_menu.text_images[0][0], -1);
    // Even the entry's own top-left corner is not hit.
    move_to(choice_menu.left[0], choice_menu.top[0]);
    EXPECT_EQ(choice_menu.hovered, 0);
    draw_choice_menu();
}

}  // namespace
}  // namespace vesk
