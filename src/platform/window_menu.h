// The window menu. SDL has no menus, so in window mode a strip above the game area shows the
// top-level items, and an item with sub-items opens a drop-down over the window; the game's
// coordinates do not move. Items are addressed by their Shift-JIS names. In full screen
// (and whenever the menu is empty) there is no strip.
#pragma once

#include <string>
#include <string_view>
#include <vector>

union SDL_Event;

namespace vesk {

constexpr int kMenuStripHeight = 20;
constexpr int kMenuRowHeight = 22;

struct MenuItem {
    std::string name;
    std::string parent;  // empty at the top level
    bool enabled = true;
    bool selected = false;  // chosen since the last check
};

struct WindowMenuState {
    std::vector<MenuItem> items;  // in the order added
    int open = -1;                // top-level item whose drop-down is open
    int hover = -1;               // item under the mouse
    bool tracking = false;        // a left press in the menu waits for its release
    bool changed = true;          // the strip must be drawn and applied again
    int strip_image = -1;
    int drop_image = -1;
    int drawn_width = 0;
};
extern WindowMenuState window_menu_state;

// Empties the menu.
int dxlib_reset_menu();
// Adds an item at the end of the top level (empty parent) or of the parent's drop-down.
// -1 when the parent is missing or the name is taken.
int dxlib_add_menu_item(std::string_view parent, std::string_view name);
// Deletes an item and its sub-items; -1 when there is none of that name.
int dxlib_delete_menu_item(std::string_view name);
// 0 greys the item out (it cannot be chosen), 1 enables it.
int dxlib_set_menu_item_enable(std::string_view name, int enable);
// 1 when the item was chosen since the last check of it, else 0.
int dxlib_check_menu_item_selected(std::string_view name);

// Chooses an item as a click would: false for a missing, greyed or parent item. The replay
// tool injects menu choices with it.
bool select_menu_item(std::string_view name);

// Applies the strip (height and picture) and the open drop-down to the kit; the kit calls
// it before it pumps events and before it presents.
void refresh_window_menu();
// A mouse or key event for the menu; true when the menu took it.
bool window_menu_handle_event(const SDL_Event& event);

}  // namespace vesk
