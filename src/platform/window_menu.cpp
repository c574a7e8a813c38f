/*
 * Draws and runs the window menu on soft images: a strip of top-level names and, when one is open,
 * a drop-down laid out under it. All state lives in window_menu_state, and every edit, hover or
 * open change sets its changed flag. refresh_window_menu then redraws the pictures and hands the
 * strip and overlay to the kit. window_menu_handle_event turns SDL mouse and key events into
 * hover, open and tracking changes. A left press starts tracking, and its release over an item
 * with no sub-items marks that item selected; dxlib_check_menu_item_selected reports this once and
 * clears it. Layout is worked out again from the items and font widths on every use, so drawing
 * and hit testing use the same rectangles.
 */
#include "platform/window_menu.h"

#include <SDL.h>

#include <algorithm>

#include "platform/fonts.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/soft_image.h"

namespace vesk {

WindowMenuState window_menu_state;

namespace {

// The look of the system's menus: a 12-pixel Gothic on a light strip.
constexpr int kMenuFontHeight = -12;
constexpr int kItemPadding = 8;  // each side of a top-level name
constexpr int kDropLeft = 28;    // left of a drop-down name
constexpr int kDropRight = 24;
constexpr int kDropMinWidth = 120;
constexpr int kDropBorder = 1;
constexpr uint32_t kStripColour = 0xF5F5F5;
constexpr uint32_t kDropColour = 0xF2F2F2;
constexpr uint32_t kBorderColour = 0xCCCCCC;
constexpr uint32_t kHotColour = 0xCCE8FF;
constexpr uint32_t kTextColour = 0x000000;
constexpr uint32_t kGreyColour = 0x6D6D6D;

// Short alias so the helpers below read and write the shared state as m.
WindowMenuState& m = window_menu_state;

// Linear search by name; names are unique across both levels because dxlib_add_menu_item rejects
// duplicates.
int find_item(std::string_view name) {
    for (size_t i = 0; i < m.items.size(); ++i)
        if (m.items[i].name == name) return static_cast<int>(i);
    return -1;
}

// `index` must be a valid item index; true when any item names this one as its parent.
bool has_children(int index) {
    return std::any_of(m.items.begin(), m.items.end(),
                       [&](const MenuItem& it) { return it.parent == m.items[index].name; });
}

// An empty parent gives the top-level items, in the order they were added.
std::vector<int> children_of(std::string_view parent) {
    std::vector<int> out;
    for (size_t i = 0; i < m.items.size(); ++i)
        if (m.items[i].parent == parent) out.push_back(static_cast<int>(i));
    return out;
}

int menu_font() {
    return open_font(kMsGothic, kMenuFontHeight, false);
}

int text_width(const std::string& text) {
    int font = menu_font();
    // Without the font each byte counts 6 pixels, so a 4-byte name measures 24.
    return font < 0 ? static_cast<int>(text.size()) * 6 : font_text_width(font, text);
}

// Client rectangle of a top-level item in the strip: x and width.
struct Span {
    int index, x, width;
};
// Names sit side by side from x = 0 with no gap; a name 30 pixels wide gets a span 46 wide, and
// the next span starts at 46.
std::vector<Span> strip_layout() {
    std::vector<Span> out;
    int x = 0;
    for (int i : children_of("")) {
        int w = text_width(m.items[i].name) + 2 * kItemPadding;
        out.push_back({i, x, w});
        x += w;
    }
    return out;
}

struct DropLayout {
    int x = 0, y = 0, width = 0, height = 0;
    std::vector<int> rows;
};
// Empty layout when nothing is open. Otherwise the drop-down sits under its top-level span, at
// least 120 wide or the widest name plus 52.
DropLayout drop_layout() {
    DropLayout d;
    if (m.open < 0) return d;
    for (const Span& s : strip_layout())
        if (s.index == m.open) d.x = s.x;
    d.y = kMenuStripHeight;
    d.rows = children_of(m.items[m.open].name);
    int w = kDropMinWidth;
    for (int i : d.rows)
        w = std::max(w, text_width(m.items[i].name) + kDropLeft + kDropRight);
    d.width = w;
    // One border pixel and two pixels of padding at top and bottom: 3 rows give 3 * 22 + 6 = 72.
    d.height = static_cast<int>(d.rows.size()) * kMenuRowHeight + 2 * (kDropBorder + 2);
    return d;
}

bool strip_shown() {
    return kit_state.windowed && !m.items.empty();
}

// Fills the half-open rectangle [x1, x2) x [y1, y2), clipped to the image. 0xRRGGBB is stored as
// blue, green, red, then opaque alpha.
void fill(int image, int x1, int y1, int x2, int y2, uint32_t rgb) {
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    uint8_t* px = dxlib_get_soft_image_pixels(image);
    int pitch = dxlib_get_soft_image_pitch(image);
    if (px == nullptr) return;
    for (int y = std::max(y1, 0); y < std::min(y2, h); ++y) {
        for (int x = std::max(x1, 0); x < std::min(x2, w); ++x) {
            uint8_t* p = px + static_cast<size_t>(y) * pitch + static_cast<size_t>(x) * 4;
            p[0] = rgb & 0xFF;
            p[1] = (rgb >> 8) & 0xFF;
            p[2] = (rgb >> 16) & 0xFF;
            p[3] = 0xFF;
        }
    }
}

void text(int image, const MenuItem& item, int x, int cell_top, int cell_height) {
    int font = menu_font();
    if (font < 0) return;
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    PixelSurface s{dxlib_get_soft_image_pixels(image), w, h, dxlib_get_soft_image_pitch(image)};
    // Centres the text's ascent plus descent in the cell: a 22-pixel row with 12 pixels of text
    // starts 5 below the cell top.
    int y = cell_top + (cell_height - font_ascent(font) - font_descent(font)) / 2;
    font_text_out(font, item.name, s, x, y, item.enabled ? kTextColour : kGreyColour);
}

// Makes `image` a w x h soft image (a new one when the size differs).
void ensure_image(int& image, int w, int h) {
    int iw = 0, ih = 0;
    // Keeps the image when it exists at this size; otherwise the caller's handle is replaced
    // through the reference.
    if (dxlib_get_soft_image_size(image, &iw, &ih) == 0 && iw == w && ih == h) return;
    dxlib_delete_soft_image(image);
    image = dxlib_make_soft_image(w, h);
}

void draw_strip(int width) {
    ensure_image(m.strip_image, width, kMenuStripHeight);
    fill(m.strip_image, 0, 0, width, kMenuStripHeight, kStripColour);
    for (const Span& s : strip_layout()) {
        // The open item is always lit; a hovered one only when enabled. The highlight leaves one
        // pixel clear at the top and bottom.
        if (s.index == m.open || (s.index == m.hover && m.items[s.index].enabled))
            fill(m.strip_image, s.x, 1, s.x + s.width, kMenuStripHeight - 1, kHotColour);
        text(m.strip_image, m.items[s.index], s.x + kItemPadding, 0, kMenuStripHeight);
    }
    // Recorded so refresh_window_menu can tell when the client width has changed.
    m.drawn_width = width;
    invalidate_window();
}

void draw_drop(const DropLayout& d) {
    ensure_image(m.drop_image, d.width, d.height);
    // The whole image is filled with the border colour, then the inside is filled with the drop
    // colour, leaving a one-pixel frame.
    fill(m.drop_image, 0, 0, d.width, d.height, kBorderColour);
    fill(m.drop_image, kDropBorder, kDropBorder, d.width - kDropBorder, d.height - kDropBorder,
         kDropColour);
    int y = kDropBorder + 2;
    for (int i : d.rows) {
        if (i == m.hover)
            fill(m.drop_image, kDropBorder + 2, y, d.width - kDropBorder - 2, y + kMenuRowHeight,
                 kHotColour);
        text(m.drop_image, m.items[i], kDropLeft, y, kMenuRowHeight);
        y += kMenuRowHeight;
    }
    invalidate_window();
}

void changed() {
    m.changed = true;
    // Before the kit starts there is no window to resize twice: apply at once, so the window
    // opens at its final size.
    if (!kit_state.started) refresh_window_menu();
}

// The item under a client point: a top-level item in the strip or a row of the open
// drop-down; -1 for none. `in_menu` tells whether the point is on the menu at all.
int hit(int x, int y, bool* in_menu) {
    *in_menu = false;
    // The strip band is tested first. A point in it but past the last name is on the menu, yet
    // hits no item.
    if (y >= 0 && y < kMenuStripHeight) {
        *in_menu = true;
        for (const Span& s : strip_layout())
            if (x >= s.x && x < s.x + s.width) return s.index;
        return -1;
    }
    if (m.open < 0) return -1;
    DropLayout d = drop_layout();
    if (x < d.x || x >= d.x + d.width || y < d.y || y >= d.y + d.height) return -1;
    *in_menu = true;
    // The top 3 pixels of the drop-down are on the menu but hit no row; y = 20 + 3 + 22 = 45 is
    // the first pixel of row 1.
    int row = (y - d.y - kDropBorder - 2);
    if (row < 0) return -1;
    row /= kMenuRowHeight;
    return row < static_cast<int>(d.rows.size()) ? d.rows[row] : -1;
}

void close_menu() {
    // Does nothing when nothing is open or tracked, so the menu is not redrawn needlessly.
    if (m.open < 0 && !m.tracking) return;
    m.open = -1;
    m.tracking = false;
    changed();
}

bool on_press(int x, int y) {
    bool in_menu = false;
    int i = hit(x, y, &in_menu);
    if (!in_menu) {
        if (m.open < 0) return false;
        close_menu();  // a click outside an open menu only closes it
        return true;
    }
    m.tracking = true;
    // A press on a top-level name toggles its drop-down. An item without sub-items, or a greyed
    // one, closes any open drop-down. A press on a drop-down row only starts tracking.
    if (i >= 0 && m.items[i].parent.empty()) {
        if (m.open == i)
            m.open = -1;
        else if (has_children(i) && m.items[i].enabled)
            m.open = i;
        else
            m.open = -1;
    }
    changed();
    return true;
}

void on_release(int x, int y) {
    if (!m.tracking) return;
    m.tracking = false;
    bool in_menu = false;
    int i = hit(x, y, &in_menu);
    // A release over nothing or over a parent leaves the menu as it is. A leaf, including a
    // top-level item with no sub-items, is chosen and closes the menu.
    if (i < 0 || has_children(i)) return;
    if (select_menu_item(m.items[i].name)) close_menu();
}

void on_move(int x, int y) {
    bool in_menu = false;
    int i = hit(x, y, &in_menu);
    // With a drop-down open, moving onto another top-level item opens that one.
    if (m.open >= 0 && i >= 0 && i != m.open && m.items[i].parent.empty() && has_children(i) &&
        m.items[i].enabled)
        m.open = i;
    // Only a change of hovered item causes a redraw.
    if (i != m.hover) {
        m.hover = i;
        changed();
    }
}

}  // namespace

int dxlib_reset_menu() {
    m.items.clear();
    m.open = m.hover = -1;
    m.tracking = false;
    changed();
    return 0;
}

int dxlib_add_menu_item(std::string_view parent, std::string_view name) {
    // Empty names and names already used at either level are refused.
    if (name.empty() || find_item(name) >= 0) return -1;
    if (!parent.empty()) {
        int p = find_item(parent);
        if (p < 0 || !m.items[p].parent.empty()) return -1;  // one level of drop-downs
    }
    // New items start enabled and not selected.
    m.items.push_back({std::string(name), std::string(parent), true, false});
    changed();
    return 0;
}

int dxlib_delete_menu_item(std::string_view name) {
    int i = find_item(name);
    if (i < 0) return -1;
    std::string gone = m.items[i].name;
    // Removes the item and its sub-items. Later items shift down, so the open and hover indexes
    // are cleared rather than kept.
    std::erase_if(m.items,
                  [&](const MenuItem& it) { return it.name == gone || it.parent == gone; });
    m.open = m.hover = -1;
    m.tracking = false;
    changed();
    return 0;
}

int dxlib_set_menu_item_enable(std::string_view name, int enable) {
    int i = find_item(name);
    if (i < 0) return -1;
    m.items[i].enabled = enable != 0;
    // Greying an item drops a choice that has not been checked yet.
    if (!m.items[i].enabled) m.items[i].selected = false;
    changed();
    return 0;
}

int dxlib_check_menu_item_selected(std::string_view name) {
    int i = find_item(name);
    if (i < 0 || !m.items[i].selected) return 0;
    // The selection is reported once and cleared on reading.
    m.items[i].selected = false;
    return 1;
}

bool select_menu_item(std::string_view name) {
    int i = find_item(name);
    if (i < 0 || !m.items[i].enabled || has_children(i)) return false;
    // A child of a greyed top-level item cannot be chosen either. Its parent always exists, since
    // deleting a parent deletes its children.
    if (!m.items[i].parent.empty() && !m.items[find_item(m.items[i].parent)].enabled) return false;
    m.items[i].selected = true;
    return true;
}

void refresh_window_menu() {
    // Nothing to do when nothing changed and the kit shows some other strip image.
    bool ours = m.changed || (m.strip_image >= 0 && kit_state.strip_image == m.strip_image);
    if (!ours) return;
    if (m.items.empty()) {
        // An empty menu takes the strip and any drop-down out of the window.
        if (kit_state.strip_height != 0) set_window_strip(0, -1);
        if (kit_state.overlay_image >= 0) set_window_overlay(-1, 0, 0);
        m.changed = false;
        return;
    }
    int cw = 0, ch = 0;
    get_window_client_size(&cw, &ch);
    // At least 1 so the strip image always has a size.
    cw = std::max(cw, 1);
    // Redrawn on any change, on a new client width, or when the strip image no longer exists.
    if (m.changed || cw != m.drawn_width || !dxlib_is_soft_image(m.strip_image)) draw_strip(cw);
    // Only a new height resizes the window; a new picture (after the player resized it) must
    // not undo the player's size.
    if (kit_state.strip_height != kMenuStripHeight)
        set_window_strip(kMenuStripHeight, m.strip_image);
    else
        kit_state.strip_image = m.strip_image;
    // The drop-down is shown only while the strip is; otherwise any overlay left over is removed.
    if (m.open >= 0 && strip_shown()) {
        DropLayout d = drop_layout();
        if (m.changed || !dxlib_is_soft_image(m.drop_image)) draw_drop(d);
        set_window_overlay(m.drop_image, d.x, d.y);
    } else if (kit_state.overlay_image >= 0) {
        set_window_overlay(-1, 0, 0);
    }
    m.changed = false;
}

bool window_menu_handle_event(const SDL_Event& e) {
    // Events pass through untouched in full screen, with an empty menu, or before the strip has
    // height.
    if (!strip_shown() || kit_state.strip_height <= 0) return false;
    switch (e.type) {
        case SDL_MOUSEMOTION:
            on_move(e.motion.x, e.motion.y);
            return false;  // the game still follows the mouse
        case SDL_MOUSEBUTTONDOWN: {
            int bit = e.button.button == SDL_BUTTON_LEFT     ? kMouseLeft
                      : e.button.button == SDL_BUTTON_RIGHT  ? kMouseRight
                      : e.button.button == SDL_BUTTON_MIDDLE ? kMouseMiddle
                                                             : 0;
            // A right or middle press on the strip, or anywhere while a drop-down is open, is kept
            // from the game.
            bool taken = e.button.button == SDL_BUTTON_LEFT
                             ? on_press(e.button.x, e.button.y)
                             : e.button.y < kMenuStripHeight || m.open >= 0;
            // Remembered so the matching release is kept from the game too.
            if (taken) input_state.menu_buttons |= bit;
            return taken;
        }
        case SDL_MOUSEBUTTONUP: {
            int bit = e.button.button == SDL_BUTTON_LEFT     ? kMouseLeft
                      : e.button.button == SDL_BUTTON_RIGHT  ? kMouseRight
                      : e.button.button == SDL_BUTTON_MIDDLE ? kMouseMiddle
                                                             : 0;
            if (e.button.button == SDL_BUTTON_LEFT) on_release(e.button.x, e.button.y);
            // A release is taken only when its press was taken.
            if ((input_state.menu_buttons & bit) == 0) return false;
            input_state.menu_buttons &= ~bit;
            return true;
        }
        case SDL_KEYDOWN:
            if (m.open < 0 || e.key.keysym.scancode != SDL_SCANCODE_ESCAPE) return false;
            close_menu();
            // Still held, the key would reach the game as a right click.
            input_state.menu_keys[kKeyEscape] = 1;
            return true;
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) close_menu();
            // A resize forces a redraw at the new client width on the next refresh.
            if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) m.changed = true;
            return false;
        default:
            return false;
    }
}

}  // namespace vesk
