/*
 * Tests the system menu in both forms: the popup opened at the mouse by a right click, and the bar
 * that opens when the raw mouse enters the top 24 pixels outside window mode. The fixture starts a
 * 320 x 240 story with saving on, the current line read and quick-save page 3, and gives each
 * confirmation text a placeholder. mouse() sets game and raw coordinates, the raw ones shifted by
 * the letterbox, then calls hover_system_menu, which updates the hovered item and redraws the menu
 * picture. Tests read that picture's pixels, the enabled flags, click_system_menu's return (1 when
 * the click is eaten) and the panel a click opens.
 */
#include "screens/system_menu.h"

#include "platform/input.h"
#include "platform/registry.h"
#include "scene/message_window.h"
#include "scene/scene_fixture.h"
#include "screens/panels.h"
#include "screens/system_definitions.h"
#include "script/interpreter.h"
#include "shell/config.h"
#include "shell/screen_modes.h"

namespace vesk {
namespace {

// Pixel values read back by pixel(): the plate under an unlit row, then the lit row of the popup
// and of the bar.
constexpr uint32_t kGreyPlate = 0xC0C0C0C0u;
constexpr uint32_t kPopupLit = 0xFF3030FFu;
constexpr uint32_t kBarLit = 0xFF3030C0u;

// Reads one 4-byte pixel from a soft image; the pitch is in bytes, so the offset is y * pitch + x
// * 4, and x and y must lie inside the image.
uint32_t pixel(int image, int x, int y) {
    uint32_t v = 0;
    std::memcpy(
        &v, dxlib_get_soft_image_pixels(image) + (y * dxlib_get_soft_image_pitch(image)) + x * 4,
        4);
    return v;
}

// A 320 x 240 game with a story running in the adventure mode.
struct SystemMenuTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        // Fills every confirmation text with a placeholder, Q0 onward.
        for (int i = 0; i < CONFIRM_TEXT_COUNT; ++i)
            system_definitions.confirm_texts[i] = "Q" + std::to_string(i);
        open_game(320, 240);
        frame_state.game_width = 320;
        frame_state.game_height = 240;
        // Saving mode 1 lets right clicks reach the menu; the nonzero quick-save page below gives
        // the popup six items, where page 0 gives four.
        system_word(S_SAVING_MODE) = 1;
        system_word(S_LINE_READ) = 1;
        config.config_slots[SLOT_QUICK_SAVE_PAGE] = 3;  // a quick-save page
    }
    void TearDown() override {
        // Closing both drops the menu picture and any panel a click opened, so no test inherits
        // them.
        close_system_menu();
        close_system_panel();
        SceneTest::TearDown();
    }
    void mouse(int x, int y) {
        // The raw position is the game position plus the letterbox offset; the bar works from raw
        // coordinates.
        frame_state.mouse_x = frame_state.raw_mouse_x = x;
        frame_state.mouse_y = frame_state.raw_mouse_y = y;
        frame_state.raw_mouse_x += frame_state.letterbox_x;
        frame_state.raw_mouse_y += frame_state.letterbox_y;
        hover_system_menu();
    }
    // All six flags are copied even when the popup shows only four items.
    std::vector<int> enabled() const {
        return std::vector<int>(system_menu.item_enabled, system_menu.item_enabled + 6);
    }
};

TEST_F(SystemMenuTest, PopupSizeAndPlace) {
    struct Case {
        int quick_page, mx, my;
        int items, x, y;
    } cases[] = {
        {3, 10, 20, 6, 10, 20},
        {0, 10, 20, 4, 10, 20},
        // Near the bottom right corner the popup moves left and up.
        {3, 300, 239, 6, 240, 240 - 120 + 2},
        {0, 319, 239, 4, 240, 240 - 80 + 2},
    };
    // The popup is 80 wide and 20 per item plus 2 high; at (300, 239) x + 80 passes 320, so x
    // becomes 320 - 80 = 240 and y becomes 240 - 120 + 2 = 122 for six items, or 240 - 80 + 2 =
    // 162 for four.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quick_page);
        config.config_slots[SLOT_QUICK_SAVE_PAGE] = c.quick_page;
        frame_state.mouse_x = c.mx;
        frame_state.mouse_y = c.my;
        open_system_menu(SYSTEM_MENU_POPUP);
        EXPECT_EQ(screen_state.system_menu_open, SYSTEM_MENU_POPUP);
        EXPECT_EQ(system_menu.items, c.items);
        EXPECT_EQ(system_menu.x, c.x);
        EXPECT_EQ(system_menu.y, c.y);
        int w = 0, h = 0;
        dxlib_get_soft_image_size(system_menu.picture, &w, &h);
        EXPECT_EQ(w, 80);
        EXPECT_EQ(h, 20 * c.items + 2);
        EXPECT_EQ(pixel(system_menu.picture, 0, 0), 0xFF000000u);  // outline
        EXPECT_EQ(pixel(system_menu.picture, 40, h - 1), 0xFF000000u);
        EXPECT_EQ(pixel(system_menu.picture, 2, 2), kGreyPlate);
        close_system_menu();
        // Closing resets the open state and sets the picture handle to -1.
        EXPECT_EQ(screen_state.system_menu_open, 0);
        EXPECT_EQ(system_menu.picture, -1);
    }
}

TEST_F(SystemMenuTest, ItemsGreyedByTheMenuLockAndTheSkipMode) {
    using E = std::vector<int>;
    struct Case {
        int lock, kind, line_read, skip_mode;
        E enabled;
    } cases[] = {
        {0, SYSTEM_MENU_POPUP, 1, 0, {1, 1, 1, 1, 1, 1}},
        {1, SYSTEM_MENU_POPUP, 1, 0, {1, 1, 1, 1, 0, 1}},
        {2, SYSTEM_MENU_POPUP, 1, 0, {1, 1, 1, 1, 0, 0}},
        {3, SYSTEM_MENU_POPUP, 1, 0, {1, 1, 1, 1, 0, 0}},
        {4, SYSTEM_MENU_POPUP, 1, 0, {1, 1, 1, 1, 1, 1}},
        {0, SYSTEM_MENU_POPUP, 0, 1, {1, 0, 1, 1, 1, 1}},  // unread text, skip read only
        {0, SYSTEM_MENU_POPUP, 0, 2, {1, 1, 1, 1, 1, 1}},
        {1, SYSTEM_MENU_BAR, 0, 0, {1, 1, 0, 1, 1, 1}},
        {2, SYSTEM_MENU_BAR, 0, 0, {1, 1, 0, 0, 1, 1}},
        {3, SYSTEM_MENU_BAR, 0, 0, {1, 1, 0, 0, 0, 1}},
    };
    // Popup: lock 1 greys the fifth item, 2 and 3 the fifth and sixth, 4 none, and skip mode 1 on
    // an unread line greys the second; bar: locks 1 to 3 grey from the third item up to the third,
    // fourth and fifth.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "lock " << c.lock << " kind " << c.kind);
        system_word(S_MENU_LOCK) = c.lock;
        system_word(S_LINE_READ) = c.line_read;
        setting(SETTING_SKIP_MODE) = c.skip_mode;
        open_system_menu(c.kind);
        EXPECT_EQ(enabled(), c.enabled);
        close_system_menu();
    }
}

TEST_F(SystemMenuTest, PopupHoverLightsEnabledRowsOnly) {
    system_word(S_MENU_LOCK) = 1;  // quick save greyed
    frame_state.mouse_x = 100;
    frame_state.mouse_y = 50;
    open_system_menu(SYSTEM_MENU_POPUP);
    // Rows are 20 high from the popup's top at y 50 and span x 100 to 179: y 129 is still row 4,
    // the greyed row 5 (130 to 149) gives 0, and y 171 lies past row 6.
    struct Case {
        int x, y, hovered;
    } cases[] = {
        {100, 50, 1},  {179, 69, 1}, {150, 70, 2}, {150, 129, 4}, {150, 130, 0},  // greyed
        {150, 150, 6}, {180, 60, 0}, {99, 60, 0},  {150, 171, 0}, {150, 49, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        mouse(c.x, c.y);
        EXPECT_EQ(system_menu.hovered, c.hovered);
        const int lit_row = c.hovered == 0 ? -1 : c.hovered - 1;
        // Only the hovered enabled row is lit; hovering a greyed row or nothing leaves all six at
        // the plate colour.
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(pixel(system_menu.picture, 1, 20 * row + 2),
                      row == lit_row ? kPopupLit : kGreyPlate)
                << row;
    }
}

TEST_F(SystemMenuTest, RightClickActionsWhileClosed) {
    // With the menu closed, only a right click with saving on and no overlay is taken: action 0
    // opens the popup, 1 and 2 are eaten without a menu, and other actions such as 5 and -1 pass
    // the click on.
    struct Case {
        int saving, overlay, flags, action;
        int consumed, menu;
    } cases[] = {
        {1, OVERLAY_NONE, kMouseRight, 0, 1, SYSTEM_MENU_POPUP},
        {1, OVERLAY_NONE, kMouseLeft, 0, 0, 0},
        {0, OVERLAY_NONE, kMouseRight, 0, 0, 0},  // saving off: not taken at all
        {1, OVERLAY_BACKLOG, kMouseRight, 0, 0, 0},
        {1, OVERLAY_NONE, kMouseRight, 5, 0, 0},
        {1, OVERLAY_NONE, kMouseRight, -1, 0, 0},
        {1, OVERLAY_NONE, kMouseRight, 1, 1, 0},
        {1, OVERLAY_NONE, kMouseRight, 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saving << " " << c.flags << " " << c.action);
        system_word(S_SAVING_MODE) = c.saving;
        screen_state.overlay_screen = c.overlay;
        setting(SETTING_RIGHT_CLICK_ACTION) = c.action;
        EXPECT_EQ(click_system_menu(c.flags), c.consumed);
        EXPECT_EQ(screen_state.system_menu_open, c.menu);
        // Closed after each case so the next starts with no menu.
        close_system_menu();
    }
    // Action 1 hides the message window as its quick button does.
    screen_state.overlay_screen = OVERLAY_NONE;
    system_word(S_SAVING_MODE) = 1;
    system_word(S_WINDOW_SHOWN) = 1;
    setting(SETTING_RIGHT_CLICK_ACTION) = 1;
    EXPECT_EQ(click_system_menu(kMouseRight), 1);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_WINDOW_HIDDEN);
}

TEST_F(SystemMenuTest, PopupClicks) {
    // Opens the popup at (10, 10) and hovers the middle of the item's row, or below the popup for
    // 0; a failed ASSERT here ends only the lambda.
    auto open_over = [&](int item) {
        frame_state.mouse_x = 10;
        frame_state.mouse_y = 10;
        open_system_menu(SYSTEM_MENU_POPUP);
        mouse(20, item == 0 ? 200 : 10 + 20 * (item - 1) + 5);
        ASSERT_EQ(system_menu.hovered, item);
    };
    // A right click anywhere closes it and is eaten.
    open_over(3);
    EXPECT_EQ(click_system_menu(kMouseRight), 1);
    EXPECT_EQ(screen_state.system_menu_open, 0);
    // A left click on no item closes it and is passed on.
    open_over(0);
    EXPECT_EQ(click_system_menu(kMouseLeft), 0);
    EXPECT_EQ(screen_state.system_menu_open, 0);
    // Hide the window.
    system_word(S_WINDOW_SHOWN) = 1;
    open_over(1);
    EXPECT_EQ(click_system_menu(kMouseLeft), 1);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_WINDOW_HIDDEN);
    screen_state.overlay_screen = OVERLAY_NONE;
    // The quick save does nothing in a scene replay.
    system_word(S_SAVING_MODE) = 2;
    open_over(5);
    EXPECT_EQ(click_system_menu(kMouseLeft), 1);
    EXPECT_EQ(panel_state.panel_kind, PANEL_NONE);
    // Nothing while a movie plays or a panel is open.
    open_over(1);
    // A movie handle other than -1 blocks the click and keeps the menu open.
    renderer.movie_graph = 12345;
    EXPECT_EQ(click_system_menu(kMouseLeft), 0);
    EXPECT_EQ(screen_state.system_menu_open, SYSTEM_MENU_POPUP);
    renderer.movie_graph = -1;
    // An open exit panel blocks even the right click that would close the menu.
    panel_state.panel_kind = PANEL_EXIT;
    EXPECT_EQ(click_system_menu(kMouseRight), 0);
    panel_state.panel_kind = PANEL_NONE;
}

TEST_F(SystemMenuTest, BarOpensAtTheTopEdgeOutsideWindowMode) {
    frame_state.letterbox_x = 40;
    config.screen_mode = SCREEN_MODE_WINDOW;
    // In window mode a raw y of -40 opens no bar; in full-screen mode y 30 is below the 24-pixel
    // edge.
    mouse(100, -40);
    EXPECT_EQ(screen_state.system_menu_open, 0);
    config.screen_mode = SCREEN_MODE_FULL;
    mouse(100, 30);
    EXPECT_EQ(screen_state.system_menu_open, 0);
    // Over the letterbox bar left of the game area too.
    frame_state.mouse_x = -30;
    frame_state.raw_mouse_x = 10;
    frame_state.mouse_y = frame_state.raw_mouse_y = 5;
    // Opens although the game x is -30, since the edge test uses the raw position.
    hover_system_menu();
    EXPECT_EQ(screen_state.system_menu_open, SYSTEM_MENU_BAR);
    int w = 0, h = 0;
    dxlib_get_soft_image_size(system_menu.picture, &w, &h);
    // The bar picture spans the 320-pixel game width and is 24 high.
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 24);
    // Lock 3 greys items 3 to 5, and the reopened bar applies it.
    system_word(S_MENU_LOCK) = 3;
    close_system_menu();
    open_system_menu(SYSTEM_MENU_BAR);
    // d is the window x less the letterbox x.
    struct Case {
        int d, hovered;
    } cases[] = {
        {16, 1},  {119, 1}, {120, 2}, {256, 0}, {500, 0},  // 3-5 greyed
        {605, 6}, {719, 6}, {720, 0}, {735, 0}, {10, 0},   // below 16 keeps 0
    };
    // Item 1 begins at d 16 and item 2 at 120; item 6 covers 605 to 719, and nothing answers from
    // 720 on.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        frame_state.raw_mouse_x = c.d + 40;
        hover_system_menu();
        EXPECT_EQ(system_menu.hovered, c.hovered);
    }
    frame_state.raw_mouse_x = 40 + 20;
    hover_system_menu();
    // Hovering d 20 lights item 1's whole cell, picture columns 0 to 119 over all 24 rows, while
    // column 120 keeps the plate.
    EXPECT_EQ(pixel(system_menu.picture, 0, 0), kBarLit);
    EXPECT_EQ(pixel(system_menu.picture, 119, 23), kBarLit);
    EXPECT_EQ(pixel(system_menu.picture, 120, 0), kGreyPlate);
    // Outside the cells nothing changes.
    frame_state.raw_mouse_x = 40 + 800;
    hover_system_menu();
    EXPECT_EQ(system_menu.hovered, 1);
    // Leaving the top 24 pixels closes it.
    frame_state.raw_mouse_y = 24;
    hover_system_menu();
    EXPECT_EQ(screen_state.system_menu_open, 0);
}

TEST_F(SystemMenuTest, BarClicks) {
    // Opens the bar and puts the raw mouse in the item's cell at x 120 * (item - 1) + 30, or at
    // 725 past the cells for 0.
    auto open_over = [&](int item) {
        open_system_menu(SYSTEM_MENU_BAR);
        frame_state.raw_mouse_x = item == 0 ? 725 : 120 * (item - 1) + 30;
        frame_state.raw_mouse_y = 2;
        hover_system_menu();
        ASSERT_EQ(system_menu.hovered, item);
    };
    config.screen_mode = SCREEN_MODE_FULL;
    // A right click, or a click on no item, leaves it open.
    open_over(2);
    EXPECT_EQ(click_system_menu(kMouseRight), 0);
    EXPECT_EQ(screen_state.system_menu_open, SYSTEM_MENU_BAR);
    close_system_menu();
    open_over(0);
    EXPECT_EQ(click_system_menu(kMouseLeft), 0);
    EXPECT_EQ(screen_state.system_menu_open, SYSTEM_MENU_BAR);
    close_system_menu();
    struct Case {
        int saving, item, panel;
    } cases[] = {
        {1, 1, PANEL_EXIT},
        {1, 2, PANEL_TITLE},
        {2, 2, PANEL_END_RECOLLECTION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.saving << " " << c.item);
        system_word(S_SAVING_MODE) = c.saving;
        open_over(c.item);
        // The label is copied before the click, which closes the menu.
        const std::string label2 = system_menu.bar_item2;
        EXPECT_EQ(click_system_menu(kMouseLeft), 1);
        EXPECT_EQ(screen_state.system_menu_open, 0);
        // In saving mode 1 item 1 opens the exit panel and item 2 the title panel; in a scene
        // replay (mode 2) item 2 opens the end-of-recollection panel.
        EXPECT_EQ(panel_state.panel_kind, c.panel);
        close_system_panel();
        if (c.item == 2) {
            // The second item's label differs between scene replay and normal play.
            EXPECT_EQ(label2, c.saving == 2 ? "\x8a\xd3\x8f\xdc\x8fI\x97\xb9"
                                            : "\x83^\x83\x43\x83g\x83\x8b\x83w");
        }
    }
}

}  // namespace
}  // namespace vesk
