/*
 * Drives the system menu in two forms that share SystemMenu state. The popup opens at the mouse on
 * a right click; the bar appears when the pointer enters the top 24 pixels outside window mode.
 * open_system_menu decides which items the menu lock and skip rules leave enabled, then paint
 * renders the whole menu into a soft image and graph. Hover repaints only when the highlighted
 * item changes. A click closes the menu and runs the item through quick actions, confirmation
 * panels or screen openers. The menu's image and graph are released by close_system_menu.
 */
#include "screens/system_menu.h"

#include <algorithm>
#include <string_view>

#include "data/saves.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/message_window.h"
#include "scene/renderer.h"
#include "screens/panels.h"
#include "screens/screen_openers.h"
#include "screens/system_definitions.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"

namespace vesk {

ScreenState screen_state;
SystemMenu system_menu;

namespace {

// The hit tests in hover_system_menu use these same sizes, so a change here must hold for both.
constexpr int kPopupWidth = 80;
constexpr int kRowHeight = 20;
constexpr int kBarHeight = 24;
constexpr int kBarCell = 120;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kPopupLit = 0xFF3030FFu;
constexpr uint32_t kBarLit = 0xFF3030C0u;

// Index is item number minus one; the popup shows the first m.items of these.
constexpr std::string_view kPopupLabels[SYSTEM_MENU_ITEMS] = {
    "\x91\x8b\x8f\xc1",         // hide window
    "\x83X\x83L\x83\x62\x83v",  // skip
    "\x83I\x81[\x83g",          // auto
    "\x83\x8d\x83O",            // log
    "\x82p\x83Z\x81[\x83u",     // quick save
    "\x82p\x83\x8d\x81[\x83h",  // quick load
};
constexpr std::string_view kBarLabels[SYSTEM_MENU_ITEMS] = {
    "\x83Q\x81[\x83\x80\x8fI\x97\xb9",        // quit game
    "\x83^\x83\x43\x83g\x83\x8b\x83w",        // to title
    "\x83Z\x81[\x83u",                        // save
    "\x83\x8d\x81[\x83h",                     // load
    "\x90\xdd\x92\xe8",                       // settings
    "\x83\x45\x83\x42\x83\x93\x83h\x83\x45",  // window
};
constexpr std::string_view kEndReplayLabel = "\x8a\xd3\x8f\xdc\x8fI\x97\xb9";

std::string_view label(int i) {
    if (screen_state.system_menu_open == SYSTEM_MENU_POPUP) return kPopupLabels[i];
    // The bar's second label is chosen by saving mode in open_system_menu.
    return i == 1 ? std::string_view(system_menu.bar_item2) : kBarLabels[i];
}

// Draws the menu picture afresh with `lit` (1-6, 0 none) highlighted and makes its graph.
void paint(int lit) {
    SystemMenu& m = system_menu;
    if (m.graph != -1) dxlib_delete_graph(m.graph);
    if (m.picture != -1) dxlib_delete_soft_image(m.picture);
    const bool popup = screen_state.system_menu_open == SYSTEM_MENU_POPUP;
    const int count = popup ? m.items : SYSTEM_MENU_ITEMS;
    const int w = popup ? kPopupWidth : frame_state.game_width;
    // 20 pixels a row plus 2 for the frame: 6 items give 122. Row i's highlight spans y 20i+1 to
    // 20i+21.
    const int h = popup ? kRowHeight * count + 2 : kBarHeight;
    m.picture = dxlib_make_soft_image(std::max(w, 1), h);
    dxlib_fill_soft_image(m.picture, 192, 192, 192, 192);
    if (popup) draw_image_frame(m.picture, 0, 0, w, h, kBlack);
    for (int i = 0; i < count; ++i) {
        // Disabled items draw grey and the lit item white on the highlight. enabled_or_zero keeps
        // disabled items from being lit.
        uint32_t colour = m.item_enabled[i] ? kBlack : kGrey;
        if (i + 1 == lit) {
            colour = kWhite;
            if (popup)
                fill_image_rect(m.picture, 1, kRowHeight * i + 1, kPopupWidth - 1,
                                kRowHeight * i + 21, kPopupLit);
            else
                fill_image_rect(m.picture, kBarCell * i, 0, kBarCell * i + kBarCell, kBarHeight,
                                kBarLit);
        }
        if (popup)
            draw_debug_text(label(i), 8, kRowHeight * i + 4, m.picture, colour, 118);
        else
            draw_debug_text(label(i), kBarCell * i + 16, 4, m.picture, colour, 90);
    }
    m.graph = dxlib_create_graph_from_soft_image(m.picture);
}

void set_hovered(int candidate) {
    // Repainting only on a change avoids rebuilding the image every frame.
    if (candidate == system_menu.hovered) return;
    paint(candidate);
    system_menu.hovered = candidate;
}

int enabled_or_zero(int item) {
    // item is 1-based; a disabled item yields 0, so a click on it does nothing.
    return system_menu.item_enabled[item - 1] ? item : 0;
}

void open_panel(ConfirmText text, int32_t kind) {
    open_system_panel(system_definitions.confirm_texts[text], kind);
}

void popup_action(int item) {
    switch (item) {
        case 1:
            run_quick_button_action(QUICK_ACTION_HIDE_WINDOW);
            break;
        case 2:
            run_quick_button_action(QUICK_ACTION_SKIP);
            break;
        case 3:
            run_quick_button_action(QUICK_ACTION_AUTO);
            break;
        case 4:
            run_quick_button_action(QUICK_ACTION_BACKLOG);
            break;
        case 5:
            // Quick save is offered only in saving mode 1, and the saved notice shows only when
            // quick_save succeeds.
            if (system_word(S_SAVING_MODE) == 1) {
                if (quick_save()) open_panel(CONFIRM_SAVED, PANEL_SAVED_NOTICE);
            }
            break;
        case 6:
            quick_load();
            break;
        default:
            break;
    }
}

void bar_action(int item) {
    switch (item) {
        case 1:
            open_panel(CONFIRM_EXIT, PANEL_EXIT);
            break;
        case 2:
            // In saving mode 2 this item ends the recollection instead, matching the label set for
            // that mode.
            if (system_word(S_SAVING_MODE) == 2)
                open_panel(CONFIRM_KAISO, PANEL_END_RECOLLECTION);
            else
                open_panel(CONFIRM_TITLE, PANEL_TITLE);
            break;
        case 3:
            open_save_load_screen(SAVE_SCREEN_SAVE, OPEN_WITH_TRANSITION);
            break;
        case 4:
            open_save_load_screen(SAVE_SCREEN_LOAD, OPEN_WITH_TRANSITION);
            break;
        case 5:
            open_config(OPEN_WITH_TRANSITION);
            break;
        case 6:
            set_screen_mode(SCREEN_MODE_WINDOW);
            break;
        default:
            break;
    }
}

}  // namespace

void open_system_menu(int32_t kind) {
    SystemMenu& m = system_menu;
    const bool popup = kind == SYSTEM_MENU_POPUP;
    screen_state.system_menu_open = kind;
    std::fill(std::begin(m.item_enabled), std::end(m.item_enabled), 1);
    // Item numbers greyed by the menu lock: popup 5 and 6 are the quick save and load, bar
    // 3-5 save, load and settings.
    switch (system_word(S_MENU_LOCK)) {
        case 1:
            m.item_enabled[popup ? 4 : 2] = 0;
            break;
        case 2:
            m.item_enabled[popup ? 4 : 2] = 0;
            m.item_enabled[popup ? 5 : 3] = 0;
            break;
        case 3:
            m.item_enabled[popup ? 4 : 2] = 0;
            m.item_enabled[popup ? 5 : 3] = 0;
            if (!popup) m.item_enabled[4] = 0;
            break;
        default:
            break;
    }
    // Skipping unread text is not on offer unless the skip mode allows it.
    if (popup && system_word(S_LINE_READ) == 0 && setting(SETTING_SKIP_MODE) < 2)
        m.item_enabled[1] = 0;
    m.bar_item2 = system_word(S_SAVING_MODE) == 2 ? kEndReplayLabel : kBarLabels[1];
    if (popup) {
        // Without a quick save page, the popup shows 4 rows and leaves out quick save and load.
        m.items = config.config_slots[SLOT_QUICK_SAVE_PAGE] != 0 ? SYSTEM_MENU_ITEMS : 4;
        // Keeps the popup on screen: the mouse at x 790 on an 800-wide game puts it at 720.
        m.x = std::min(frame_state.mouse_x, frame_state.game_width - kPopupWidth);
        m.y = std::min(frame_state.mouse_y, frame_state.game_height - kRowHeight * m.items + 2);
    }
    m.hovered = 0;
    paint(0);
}

void close_system_menu() {
    SystemMenu& m = system_menu;
    if (m.graph != -1) dxlib_delete_graph(m.graph);
    if (m.picture != -1) dxlib_delete_soft_image(m.picture);
    // Reset to -1 so a later paint or close does not delete the handles again.
    m.graph = -1;
    m.picture = -1;
    screen_state.system_menu_open = SYSTEM_MENU_CLOSED;
}

void draw_system_menu() {
    const SystemMenu& m = system_menu;
    switch (screen_state.system_menu_open) {
        case SYSTEM_MENU_POPUP:
            dxlib_draw_graph(m.x + frame_state.letterbox_x, m.y + frame_state.letterbox_y, m.graph,
                             0);
            break;
        case SYSTEM_MENU_BAR:
            // The bar sits at y 0 rather than the letterbox y, matching the raw mouse test in
            // hover.
            dxlib_draw_graph(frame_state.letterbox_x, 0, m.graph, 0);
            break;
        default:
            break;
    }
}

void hover_system_menu() {
    const FrameState& f = frame_state;
    const SystemMenu& m = system_menu;
    switch (screen_state.system_menu_open) {
        case SYSTEM_MENU_CLOSED:
            // The bar opens only outside window mode, from the raw pointer y.
            if (f.raw_mouse_y < kBarHeight && config.screen_mode != SCREEN_MODE_WINDOW)
                open_system_menu(SYSTEM_MENU_BAR);
            return;
        case SYSTEM_MENU_POPUP: {
            int candidate = 0;
            if (f.mouse_x >= m.x && f.mouse_x <= m.x + kPopupWidth - 1 && f.mouse_y >= m.y &&
                f.mouse_y <= m.y + kRowHeight * m.items - 1)
                candidate = enabled_or_zero((f.mouse_y - m.y) / kRowHeight + 1);
            set_hovered(candidate);
            return;
        }
        case SYSTEM_MENU_BAR: {
            if (f.raw_mouse_y >= kBarHeight) {
                close_system_menu();
                return;
            }
            const int d = f.raw_mouse_x - f.letterbox_x;
            // Below 16 or from 736 the highlight is kept; 720-735 clears it; otherwise d 250 gives
            // cell 250/120 + 1 = 3.
            if (d < 16 || d >= 736) return;
            set_hovered(d < 720 ? enabled_or_zero(d / kBarCell + 1) : 0);
            return;
        }
        default:
            return;
    }
}

// Returns 1 when the click is used, and does nothing while a movie or panel is up. With the menu
// closed, a right click acts on the player's chosen setting if the saving mode is non-zero and no
// overlay is open. The popup closes on any click and runs an item only on a left click over it.
// The bar stays open on a right click or with nothing hovered.
int32_t click_system_menu(int32_t flags) {
    if (renderer.movie_graph != -1 || panel_state.panel_kind != PANEL_NONE) return 0;
    const int item = system_menu.hovered;
    switch (screen_state.system_menu_open) {
        case SYSTEM_MENU_CLOSED:
            if (system_word(S_SAVING_MODE) == 0 || (flags & kMouseRight) == 0 ||
                screen_state.overlay_screen != OVERLAY_NONE)
                return 0;
            switch (setting(SETTING_RIGHT_CLICK_ACTION)) {
                case 0:
                    open_system_menu(SYSTEM_MENU_POPUP);
                    return 1;
                case 1:
                    run_quick_button_action(QUICK_ACTION_HIDE_WINDOW);
                    return 1;
                case 2:
                    run_quick_button_action(QUICK_ACTION_SKIP);
                    return 1;
                case 3:
                    run_quick_button_action(QUICK_ACTION_SETTINGS);
                    return 1;
                case 4:
                    run_quick_button_action(QUICK_ACTION_PANIC_PICTURE);
                    return 1;
                default:
                    return 0;
            }
        case SYSTEM_MENU_POPUP:
            close_system_menu();
            if (flags & kMouseRight) return 1;
            if ((flags & kMouseLeft) == 0 || item == 0) return 0;
            popup_action(item);
            return 1;
        case SYSTEM_MENU_BAR:
            if ((flags & kMouseRight) != 0 || item == 0) return 0;
            close_system_menu();
            bar_action(item);
            return 1;
        default:
            return 0;
    }
}

namespace {

bool system_menu_click(int32_t flags) {
    // Converts the int result into the bool the handler set takes.
    return click_system_menu(flags) != 0;
}

}  // namespace

// Without graphs to make again: its graph is made anew at the next change of the hovered item.
const ScreenHandlerSet kSystemMenuScreen = {
    .click = system_menu_click,
    .hover = hover_system_menu,
    .draw = draw_system_menu,
};

}  // namespace vesk
