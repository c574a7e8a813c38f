/*
 * Tests the map screen in its two forms. open_map_screen("") gives the course select, which
 * composes course panels and progress marks from V200 to V203. open_map_screen("m") gives the map,
 * whose regions and buttons come from the mapctrl definition. The fixture writes a solid PNG for
 * every picture the screen loads, plus the definition unless start(false) is used, and opens a
 * 1280 x 720 game. Checks read the composed scene snapshot or the drawn screen at chosen points,
 * where each picture's own colour shows which one was drawn. Hover state drives both drawing and
 * clicks.
 */
#include "screens/map_screen.h"

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "compiled_story.h"
#include "platform/input.h"
#include "scene/scene_fixture.h"
#include "scene/snapshot.h"
#include "screens/cg_registry.h"
#include "screens/game_hooks.h"
#include "script/slots.h"
#include "shell/frame_loop.h"

namespace vesk {
namespace {

// Each picture has its own colour, so one pixel tells which picture covers it.
constexpr uint32_t kBase = 0xFF101010u, kPanelA = 0xFF200000u, kPanelB = 0xFF002000u,
                   kPanelC = 0xFF000020u, kPanelClosed = 0xFF202020u, kLitA = 0xFFC00000u,
                   kMarkD = 0xFFFF0000u, kMarkE = 0xFF00FF00u, kMarkD2 = 0xFFFF8080u,
                   kMarkE2 = 0xFF80FF80u, kMap = 0xFF000080u, kMapLit = 0xFF0000FFu,
                   kButton = 0xFF404040u, kButtonLit = 0xFFA0A0A0u;
// An opaque picture blended over another: each channel x 255 / 256.
uint32_t blended(uint32_t c) {
    uint32_t r = 0;
    // Only the three colour bytes are scaled, and alpha is dropped to match the masked pixel
    // reads. For example, a 0xC0 channel gives 192 * 255 >> 8 = 191, which is 0xBF.
    for (int shift = 0; shift < 24; shift += 8)
        r |= (((c >> shift) & 0xFF) * 255 >> 8) << shift;
    return r;
}
uint32_t page_colour(int n) {
    // Page n differs only in its green byte. For example, page 1 is 0xFF300100.
    return 0xFF300000u + 0x100u * static_cast<uint32_t>(n);
}

// SIZE gives each region a 40 x 30 box. The named lines are the button rectangles, and the "n,x,y"
// lines place regions. Region 3 overlaps region 1 and is found first where they overlap. The
// regions numbered 0 and 150 give no hover in MapHoverRegionsAndButtons.
const std::vector<std::string> kMapControl = {"SIZE,40,30",
                                              "back,0,600,100,700",
                                              "EXIT,200,600,300,700",
                                              "NEXT,400,600,500,700",
                                              "EXIT2,600,600,700,700",
                                              "NEXT2,800,600,900,700",
                                              "1,100,100",
                                              "2,300,100",
                                              "",
                                              "3,120,110",
                                              "0,500,100",
                                              "150,700,100"};

using Point = std::pair<int, int>;

// A 1280 x 720 game with the course-select and map pictures.
struct MapScreenTest : test::SceneTest {
    void start(bool with_map_control = true) {
        // Each picture is filled with one colour, whatever the pixel position.
        const auto full = [](uint32_t c) { return [c](int, int) { return c; }; };
        add_png("pictures/sys_cs_base.png", 1280, 720, full(kBase));
        add_png("pictures/sys_cs_a1.png", 424, 232, full(kPanelA));
        add_png("pictures/sys_cs_b1.png", 424, 232, full(kPanelB));
        add_png("pictures/sys_cs_c1.png", 424, 232, full(kPanelC));
        add_png("pictures/sys_cs_c3.png", 424, 232, full(kPanelClosed));
        add_png("pictures/sys_cs_a2.png", 424, 232, full(kLitA));
        add_png("pictures/sys_cs_b2.png", 424, 232, full(kLitA));
        add_png("pictures/sys_cs_c2.png", 424, 232, full(kLitA));
        add_png("pictures/sys_cs_d1.png", 8, 8, full(kMarkD));
        add_png("pictures/sys_cs_e1.png", 8, 8, full(kMarkE));
        add_png("pictures/sys_cs_d2.png", 8, 8, full(kMarkD2));
        add_png("pictures/sys_cs_e2.png", 8, 8, full(kMarkE2));
        add_png("pictures/map_base1.png", 1280, 720, full(kMap));
        add_png("pictures/map_base2.png", 1280, 720, full(kMapLit));
        for (const char* n : {"BACK", "EXIT", "NEXT"}) {
            add_png(std::string("pictures/SYS_MP_") + n + "1.png", 100, 100, full(kButton));
            add_png(std::string("pictures/SYS_MP_") + n + "2.png", 100, 100, full(kButtonLit));
        }
        for (int n = 1; n <= 3; ++n)
            add_png("pictures/page0" + std::to_string(n) + ".png", 1280, 720, full(page_colour(n)));
        if (with_map_control)
            source.write("scripts/mapctrl.CMP", test::definition_entry(kMapControl));
        open_game(1280, 720);
        frame_state.game_width = 1280;
        frame_state.game_height = 720;
    }
    void TearDown() override {
        if (frame_loop.game_mode == GAME_MODE_MAP) close_map_screen();
        SceneTest::TearDown();
    }
    static uint32_t pixel(int image, int x, int y) {
        int w = 0, h = 0;
        // This returns 0 for a bad handle or a point outside the image. It strides by the width,
        // and it drops alpha so results compare with the masked constants.
        if (dxlib_get_soft_image_size(image, &w, &h) != 0 || x >= w || y >= h) return 0;
        uint32_t v;
        std::memcpy(&v, dxlib_get_soft_image_pixels(image) + (static_cast<size_t>(y) * w + x) * 4,
                    4);
        return v & 0xFFFFFF;
    }
    void hover(Point p) {
        frame_state.mouse_x = p.first;
        frame_state.mouse_y = p.second;
        hover_map_screen();
    }
    void click(Point p, int flags = kMouseLeft) {
        hover(p);
        click_map_screen(flags);
    }
    void frame() {
        dxlib_clear_draw_screen();
        draw_map_screen();
    }
    // This is a shorthand for the V variable table, where V200 to V204 hold course-select state.
    int16_t& v(int n) { return vars.v_vars[n]; }
};

TEST_F(MapScreenTest, CourseSelectComposesPanelsAndMarks) {
    struct Case {
        int v200, v201, v202, v203;
        int unlocked;          // V200 after opening
        uint32_t third_panel;  // at course 3's panel
        std::vector<std::pair<Point, uint32_t>> marks;
    };
    // V201 to V203 count the runs of courses 1 to 3. Course 1's marks start at x 267, course 2's
    // at x 700 and course 3's at (483, 631), each 32 apart, with at most ten. For example, V201 =
    // 2 marks x 267 and 299, leaving 331 bare. V200 becomes 1 once both first counts reach 6,
    // which opens the third panel.
    const Case cases[] = {
        {0,
         2,
         1,
         0,
         0,
         kPanelClosed,
         {{{267, 343}, kMarkE},
          {{299, 343}, kMarkE},
          {{331, 343}, kBase},
          {{700, 343}, kMarkE},
          {{732, 343}, kBase}}},
        // Both first courses six times: the third opens for good; 6th and 9th marks are "d".
        {0,
         6,
         9,
         0,
         1,
         kPanelC,
         {{{267 + 160, 343}, kMarkD},
          {{267 + 128, 343}, kMarkE},
          {{700 + 256, 343}, kMarkD},
          {{700 + 224, 343}, kMarkE}}},
        {1,
         0,
         0,
         10,
         1,
         kPanelC,
         {{{483 + 160, 631}, kMarkE}, {{483 + 288, 631}, kMarkE}, {{267, 343}, kBase}}},
        // Never more than ten marks.
        {1, 12, 0, 0, 1, kPanelC, {{{267 + 288, 343}, kMarkE}, {{267 + 320, 343}, kBase}}},
    };
    start();
    for (const Case& c : cases) {
        v(200) = c.v200, v(201) = c.v201, v(202) = c.v202, v(203) = c.v203;
        open_map_screen("");
        ASSERT_EQ(frame_loop.game_mode, GAME_MODE_MAP);
        EXPECT_EQ(v(200), c.unlocked);
        // The message window is hidden while the course select is shown.
        EXPECT_EQ(system_word(S_WINDOW_SHOWN), 0);
        compose_scene_snapshot();
        const int s = snapshot.screen_snapshot;
        EXPECT_EQ(pixel(s, 0, 0), kBase & 0xFFFFFF);
        EXPECT_EQ(pixel(s, 220, 110), blended(kPanelA));
        EXPECT_EQ(pixel(s, 650, 110), blended(kPanelB));
        EXPECT_EQ(pixel(s, 430, 390), blended(c.third_panel));
        for (const auto& [at, colour] : c.marks)
            EXPECT_EQ(pixel(s, at.first + 1, at.second + 1),
                      colour == kBase ? kBase & 0xFFFFFF : blended(colour))
                << c.v201 << " at " << at.first;
        close_map_screen();
        EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    }
}

TEST_F(MapScreenTest, CourseHoverFollowsTheBoxes) {
    struct Case {
        int third_open;
        Point at;
        int hover;
    };
    // Course 1's box spans x 212 to 634 and y up to 330. Course 2's spans x 644 to 1066. Course
    // 3's, from (428, 388) to (850, 618), answers only when V200 opens it.
    const Case cases[] = {
        {0, {212, 100}, 1}, {0, {634, 330}, 1},  {0, {635, 200}, 0},  {0, {400, 331}, 0},
        {0, {644, 100}, 2}, {0, {1066, 330}, 2}, {0, {1067, 200}, 0}, {0, {428, 388}, 0},
        {1, {428, 388}, 3}, {1, {850, 618}, 3},  {1, {851, 618}, 0},  {1, {0, 0}, 0},
    };
    start();
    for (const Case& c : cases) {
        v(201) = v(202) = 0;
        v(200) = static_cast<int16_t>(c.third_open);
        open_map_screen("");
        hover(c.at);
        EXPECT_EQ(map_screen.hover, c.hover) << c.at.first << "," << c.at.second;
        close_map_screen();
    }
}

TEST_F(MapScreenTest, ChosenCourseBlinksFadesAndIsCounted) {
    start();
    v(201) = 5;
    v(202) = 2;
    open_map_screen("");
    click({10, 10});  // no course under the mouse
    EXPECT_EQ(map_screen.fade, 0);
    hover({300, 200});
    frame();
    EXPECT_EQ(at(300, 200), kLitA & 0xFFFFFF);
    // A right click over a course also chooses it. V204 records the chosen course, 1.
    click({300, 200}, kMouseRight);
    EXPECT_EQ(v(204), 1);
    // Input during the fade is ignored.
    click({700, 200});
    // During the fade both hover and clicks are frozen.
    EXPECT_EQ(map_screen.hover, 1);
    EXPECT_EQ(v(204), 1);
    // The 6th mark of course 1 blinks with the "d" picture; the last 32 frames fade.
    std::vector<uint32_t> next_mark, corner;
    for (int f = 1; f < 48; ++f) {
        frame();
        next_mark.push_back(at(267 + 160 + 1, 344));
        corner.push_back(at(0, 0));
    }
    // Frame i + 1 leaves the counter at 8 * (i + 1) + 1. For example, index 3 is counter 33, where
    // the next mark (index 5 at x 267 + 160) blinks with the d2 picture.
    EXPECT_EQ(next_mark[3], kMarkD2 & 0xFFFFFF);  // counter 33
    EXPECT_EQ(next_mark[7], kBase & 0xFFFFFF);    // counter 65
    EXPECT_EQ(corner[15], kBase & 0xFFFFFF);      // counter 129: alpha 255
    EXPECT_NE(corner[16], kBase & 0xFFFFFF);      // counter 137: alpha 247
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_MAP);
    frame();
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    // The screen closes on the 48th frame and adds one run to course 1.
    EXPECT_EQ(v(201), 6);
    EXPECT_EQ(v(202), 2);
    EXPECT_EQ(map_screen.base_image, -1);
}

TEST_F(MapScreenTest, MapHoverRegionsAndButtons) {
    start();
    open_map_screen("m");
    ASSERT_EQ(frame_loop.game_mode, GAME_MODE_MAP);
    // Opening the map sets map_flag. Region 0 is listed but is not marked present.
    EXPECT_EQ(map_screen.map_flag, 1);
    EXPECT_EQ(map_screen.region_present[0], 0);
    struct Case {
        int page_flag;
        Point at;
        int hover;
    };
    // On the base map (page_flag 0), the regions and the EXIT2 and NEXT2 buttons (ids 204, 205)
    // answer. On a page, only back, EXIT and NEXT (200 to 202) answer.
    const Case cases[] = {
        {0, {105, 105}, 1},   {0, {139, 129}, 3},   {0, {125, 115}, 3},   {0, {139, 105}, 1},
        {0, {140, 105}, 0},   {0, {305, 105}, 2},   {0, {650, 650}, 204}, {0, {850, 650}, 205},
        {0, {50, 650}, 0},    {0, {505, 105}, 0},   {0, {705, 105}, 0},   {1, {50, 650}, 200},
        {1, {250, 650}, 201}, {1, {450, 650}, 202}, {1, {850, 650}, 0},   {1, {105, 105}, 0},
    };
    for (const Case& c : cases) {
        map_screen.page_flag = c.page_flag;
        hover(c.at);
        EXPECT_EQ(map_screen.hover, c.hover) << c.page_flag << " " << c.at.first;
    }
}

TEST_F(MapScreenTest, MapClicksPageThroughAndLeave) {
    // Steps: regions '1' '2'; page buttons 'b'ack, 'e'xit, 'n'ext; base buttons 'E'XIT2 and
    // 'N'EXT2; 'R' a right click over region 1.
    const auto step = [this](char c) {
        switch (c) {
            case '1':
                return click({105, 105});
            case '2':
                return click({305, 105});
            case 'b':
                return click({50, 650});
            case 'e':
                return click({250, 650});
            case 'n':
                return click({450, 650});
            case 'E':
                return click({650, 650});
            case 'N':
                return click({850, 650});
            case 'R':
                return click({105, 105}, kMouseRight);
        }
    };
    struct Case {
        const char* steps;
        int page_flag, page;
        uint32_t base;
        int mode;
    };
    const Case cases[] = {
        {"1", 1, 1, page_colour(1), GAME_MODE_MAP},
        {"N", 1, 1, page_colour(1), GAME_MODE_MAP},
        {"2n", 1, 3, page_colour(3), GAME_MODE_MAP},
        {"2nn", 0, 4, kMap, GAME_MODE_MAP},  // no region 4: back to the base map
        {"2b", 1, 1, page_colour(1), GAME_MODE_MAP},
        {"1b", 0, 0, kMap, GAME_MODE_MAP},
        {"2e", 0, 2, kMap, GAME_MODE_MAP},
        {"2R", 0, 2, kMap, GAME_MODE_MAP},
        {"be", 0, 0, kMap, GAME_MODE_MAP},  // page buttons do nothing on the base map
        {"R", 0, 0, 0, GAME_MODE_ADVENTURE},
        {"E", 0, 0, 0, GAME_MODE_ADVENTURE},
        {"2RE", 0, 2, 0, GAME_MODE_ADVENTURE},
    };
    start();
    for (const Case& c : cases) {
        // Closing from outside leaves the page showing; opening keeps the page flag.
        map_screen.page_flag = map_screen.page = 0;
        open_map_screen("m");
        for (const char* p = c.steps; *p; ++p)
            step(*p);
        EXPECT_EQ(frame_loop.game_mode, c.mode) << c.steps;
        if (c.mode != GAME_MODE_MAP) continue;
        EXPECT_EQ(map_screen.page_flag, c.page_flag) << c.steps;
        EXPECT_EQ(map_screen.page, c.page) << c.steps;
        compose_scene_snapshot();
        // The point (640, 300) is covered by no region or button, so it shows whichever base
        // picture is underneath.
        EXPECT_EQ(pixel(snapshot.screen_snapshot, 640, 300), c.base & 0xFFFFFF) << c.steps;
        close_map_screen();
    }
}

TEST_F(MapScreenTest, MapDrawsLitRegionAndButtons) {
    start();
    open_map_screen("m");
    hover({105, 105});
    frame();
    // The hovered region copies the lit map across its 40 x 30 box from (100, 100) to (139, 129),
    // and no further.
    EXPECT_EQ(at(100, 100), kMapLit & 0xFFFFFF);
    EXPECT_EQ(at(139, 129), kMapLit & 0xFFFFFF);
    EXPECT_EQ(at(140, 129), kMap & 0xFFFFFF);
    EXPECT_EQ(at(650, 650), kButton & 0xFFFFFF);  // EXIT2
    EXPECT_EQ(at(50, 650), kMap & 0xFFFFFF);      // BACK belongs to the pages
    hover({650, 650});
    frame();
    EXPECT_EQ(at(650, 650), kButtonLit & 0xFFFFFF);
    EXPECT_EQ(at(100, 100), kMap & 0xFFFFFF);
    click({105, 105});
    hover({450, 650});
    frame();
    EXPECT_EQ(at(640, 300), page_colour(1) & 0xFFFFFF);
    EXPECT_EQ(at(450, 650), kButtonLit & 0xFFFFFF);
    EXPECT_EQ(at(50, 650), kButton & 0xFFFFFF);
    // Once a page shows, the base map's EXIT2 is no longer drawn.
    EXPECT_EQ(at(650, 650), page_colour(1) & 0xFFFFFF);
}

TEST_F(MapScreenTest, MissingMapControlLeavesTheMode) {
    start(false);
    open_map_screen("m");
    // Without mapctrl the map cannot open, so the game stays in adventure mode and map_flag stays
    // 0.
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(map_screen.map_flag, 0);
}

TEST_F(MapScreenTest, GraphicNameFilterMarksSeenPictures) {
    cg_registry.names.items = {"EV01_", "EV02"};
    struct Case {
        int replay, mark;
        const char* name;
        const char* result;
        bool seen;
    };
    // With V900 set and no replay (saving mode 0), the filter upper-cases "ev01_", returns "EV01"
    // and marks "EV01_" seen. With V900 clear, or during replay mode 2, the name is not shortened
    // and nothing is marked. An empty name passes through unchanged.
    const Case cases[] = {
        {0, 1, "ev01_", "EV01", true},   {0, 0, "ev01_", "EV01_", false},
        {2, 1, "ev01_", "EV01_", false}, {0, 1, "", "", false},
        {0, 1, "ev02", "EV02", false},
    };
    for (const Case& c : cases) {
        // vars is reset so each case starts from zeroed variables, and the second case expects
        // "EV01_" unseen again after the first marked it.
        vars = VariableTables{};
        system_word(S_SAVING_MODE) = c.replay;
        v(900) = static_cast<int16_t>(c.mark);
        EXPECT_EQ(filter_graphic_name(c.name), c.result);
        EXPECT_EQ(cg_variant_seen("EV01_"), c.seen) << c.name;
    }
}

}  // namespace
}  // namespace vesk
