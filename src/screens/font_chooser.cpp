/*
 * Runs a modal popup that picks the message font face, the bold flag and a size step.
 * open_font_chooser saves the current bold and size settings and lays the face list out in up to
 * three columns of 16 rows, with 48 faces per page. Everything is drawn into a soft image, and
 * render_font_chooser turns it into a graph after each change. The hover and click handlers act
 * only while open is 1. Bold and size buttons change the settings at once, but the face is written
 * only by apply, which also rebuilds the glyph atlas; a right click, or a left click over nothing,
 * restores the saved bold and size and closes.
 */
#include "screens/font_chooser.h"

#include <algorithm>
#include <string_view>

#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/soft_image.h"
#include "scene/glyph_atlas.h"
#include "scene/image_ops.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/font_setup.h"
#include "shell/frame_state.h"

namespace vesk {

// The single chooser state shared by every handler below and by the settings screen.
FontChooser font_chooser;

namespace {

constexpr int kColumnWidth = 200;
constexpr int kRowHeight = 20;
constexpr int kHeaderHeight = 32;
constexpr int kRowsPerColumn = 16;
constexpr int kEntriesPerPage = 48;

constexpr uint32_t kHovered = 0xFFFFFF00u;
constexpr uint32_t kMarked = 0xFF00FF00u;
constexpr uint32_t kPlain = 0xFFD0D0D0u;

enum Control : int32_t {
    CONTROL_BOLD = 100,
    CONTROL_NORMAL = 101,
    CONTROL_LARGE = 102,
    CONTROL_SMALL = 103,
    CONTROL_APPLY = 104,
    CONTROL_PREVIOUS = 105,
    CONTROL_NEXT = 106,
};

struct ControlLabel {
    int32_t control;
    int x;
    std::string_view text;
};
constexpr ControlLabel kControls[] = {
    {CONTROL_BOLD, 4, "\x91\xbe\x8e\x9a"},  // 太字
    {CONTROL_NORMAL, 54, "\x95\x81"},       // 普
    {CONTROL_LARGE, 84, "\x91\xe5"},        // 大
    {CONTROL_SMALL, 114, "\x8f\xac"},       // 小
    {CONTROL_APPLY, 154, "\x93K\x97p"},     // 適用
    {CONTROL_PREVIOUS, 204, "\x81\xa9"},    // ←
    {CONTROL_NEXT, 244, "\x81\xa8"},        // →
};

// Width follows the column count, so 3 columns give 600 pixels.
int popup_width() {
    return font_chooser.columns * kColumnWidth;
}
int popup_height() {
    return font_chooser.rows * kRowHeight + kHeaderHeight;
}

// The message glyph size that goes with a size step: configured, larger or smaller.
int32_t glyph_size_for_step(int32_t step) {
    const int32_t configured = config.config_slots[SLOT_MESSAGE_GLYPH_SIZE];
    // With a configured size of 20, step 1 gives 22, step 2 gives 18 and any other step gives 20.
    return configured + (step == 1 ? 2 : 0) - (step == 2 ? 2 : 0);
}

// Picks the controls drawn in the marked colour: bold while it is on, and the size button matching
// the current step; apply and the page buttons are never marked.
bool control_marked(int32_t control) {
    switch (control) {
        case CONTROL_BOLD:
            return setting(SETTING_FONT_BOLD) == 1;
        case CONTROL_NORMAL:
            return setting(SETTING_FONT_SIZE_STEP) == 0;
        case CONTROL_LARGE:
            return setting(SETTING_FONT_SIZE_STEP) == 1;
        case CONTROL_SMALL:
            return setting(SETTING_FONT_SIZE_STEP) == 2;
        default:
            return false;
    }
}

void close_font_chooser() {
    FontChooser& f = font_chooser;
    if (f.graph != -1) dxlib_delete_graph(f.graph);
    if (f.picture != -1) dxlib_delete_soft_image(f.picture);
    // Both handles go back to -1, so a later close or render finds nothing left to delete.
    f.graph = f.picture = -1;
    f.open = 0;
}

void cancel_font_chooser() {
    const FontChooser& f = font_chooser;
    setting(SETTING_FONT_BOLD) = f.saved_bold;
    setting(SETTING_FONT_SIZE_STEP) = f.saved_size_step;
    // The glyph size is recomputed from the saved step because size clicks already changed
    // config.glyph_size.
    config.glyph_size = glyph_size_for_step(f.saved_size_step);
    close_font_chooser();
}

// Size buttons take effect at once, before apply; a cancel undoes them.
void set_size_step(int32_t step) {
    setting(SETTING_FONT_SIZE_STEP) = step;
    config.glyph_size = glyph_size_for_step(step);
}

void apply_font_chooser() {
    const FontChooser& f = font_chooser;
    // With nothing selected (the face in use is not listed) the face stays as it is.
    if (f.selected >= 1 && f.selected <= font_setup.font_list.count())
        config.font_face_name = font_setup.font_list.at(f.selected - 1);
    // The atlas is rebuilt even when no face is selected.
    build_font_atlas();
    close_font_chooser();
}

// The entry or control under the mouse, 0 for none.
int32_t hovered_at(int32_t mx, int32_t my) {
    const FontChooser& f = font_chooser;
    if (mx < f.x || mx > f.x + popup_width() - 1 || my < f.y || my > f.y + popup_height() - 1)
        return 0;
    const int d = mx - f.x;
    // In the header strip the x offset picks a control, using the same boundaries as the label
    // positions in kControls.
    if (my - f.y < kHeaderHeight) {
        if (d < 54) return CONTROL_BOLD;
        if (d < 84) return CONTROL_NORMAL;
        if (d < 114) return CONTROL_LARGE;
        if (d < 154) return CONTROL_SMALL;
        if (d < 200) return CONTROL_APPLY;
        if (d < 244) return CONTROL_PREVIOUS;
        if (d < 284) return CONTROL_NEXT;
        return 0;
    }
    // Entries number down each 16-row column and then across: offsets x 250 and y 72 give row
    // (72-32)/20 = 2 and column 1, so entry 2 + 16 + 1 = 19.
    const int32_t e =
        (my - f.y - kHeaderHeight) / kRowHeight + d / kColumnWidth * kRowsPerColumn + 1;
    if (e < 1 || e > kEntriesPerPage) return 0;
    // Slots past the end of the list count as none; on page 1 with 60 faces, entry 19 would be
    // face 67 and is rejected.
    if (static_cast<int64_t>(f.page) * kEntriesPerPage + e > f.font_count) return 0;
    return e;
}

}  // namespace

void open_font_chooser() {
    FontChooser& f = font_chooser;
    close_font_chooser();  // a stale popup must not leak its picture
    f.saved_bold = setting(SETTING_FONT_BOLD);
    f.saved_size_step = setting(SETTING_FONT_SIZE_STEP);
    f.font_count = font_setup.font_list.count();
    // Up to 16 faces fit one column with as many rows as faces; beyond that, rows stay 16 and
    // columns grow to at most 3, so 40 faces give 40/16 + 1 = 3.
    if (f.font_count <= kRowsPerColumn) {
        f.columns = 1;
        f.rows = f.font_count;
    } else {
        f.columns = std::min(f.font_count / kRowsPerColumn + 1, 3);
        f.rows = kRowsPerColumn;
    }
    // Each page holds 48 entries, so 100 faces give 100/48 + 1 = 3 pages.
    f.pages = f.font_count / kEntriesPerPage + 1;
    f.page = 0;
    f.picture = dxlib_make_soft_image(popup_width(), popup_height());
    // Centres the popup in the game area, counting 16 extra pixels in its width.
    f.x = (frame_state.game_width - (popup_width() + 16)) / 2;
    f.y = (frame_state.game_height - popup_height()) / 2;
    // A face missing from the list leaves selected at 0, the none case that apply checks for.
    f.selected = font_setup.font_list.index_of(config.font_face_name) + 1;
    f.hovered = 0;
    // Drawn before open is set, so the graph exists before any hover or click is handled.
    render_font_chooser();
    f.open = 1;
}

void render_font_chooser() {
    FontChooser& f = font_chooser;
    if (f.picture == -1) return;
    const int w = popup_width(), h = popup_height();
    dxlib_fill_soft_image(f.picture, 64, 64, 64, 244);
    draw_image_frame(f.picture, 0, 0, w, h, 0xFFFFFFFFu);
    for (int i = 0; i < kEntriesPerPage; ++i) {
        const int64_t index = static_cast<int64_t>(f.page) * kEntriesPerPage + i;
        if (index >= f.font_count || index >= font_setup.font_list.count()) break;
        // The hover colour wins over the marked colour of the selected face.
        const uint32_t colour = f.hovered == i + 1        ? kHovered
                                : index + 1 == f.selected ? kMarked
                                                          : kPlain;
        // Slot i lies in column i/16 and row i%16, matching the numbering in hovered_at.
        draw_debug_text(font_setup.font_list.at(static_cast<int>(index)),
                        i / kRowsPerColumn * kColumnWidth + 8,
                        i % kRowsPerColumn * kRowHeight + kHeaderHeight, f.picture, colour, 180);
    }
    for (const ControlLabel& c : kControls) {
        // Page buttons are hidden with a single page; if their area is still clicked, both page
        // steps wrap back to page 0.
        if (c.control >= CONTROL_PREVIOUS && f.pages <= 1) continue;
        const uint32_t colour = f.hovered == c.control      ? kHovered
                                : control_marked(c.control) ? kMarked
                                                            : kPlain;
        draw_debug_text(c.text, c.x, 4, f.picture, colour, 50);
    }
    // The previous graph is deleted before the new one replaces it on every redraw.
    if (f.graph != -1) dxlib_delete_graph(f.graph);
    f.graph = dxlib_create_graph_from_soft_image(f.picture);
}

void hover_font_chooser() {
    if (font_chooser.open == 0) return;
    const int32_t candidate = hovered_at(frame_state.mouse_x, frame_state.mouse_y);
    // Redraws only when the hovered item changes, not on every mouse move.
    if (candidate == font_chooser.hovered) return;
    font_chooser.hovered = candidate;
    render_font_chooser();
}

void click_font_chooser(int32_t flags) {
    FontChooser& f = font_chooser;
    if (f.open == 0) return;
    const int32_t item = f.hovered;
    if ((flags & kMouseRight) != 0 || ((flags & kMouseLeft) != 0 && item == 0)) {
        cancel_font_chooser();
        return;
    }
    if ((flags & kMouseLeft) == 0) return;
    if (item >= 1 && item <= kEntriesPerPage) {
        // Turns the page entry into a 1-based list index: entry 3 on page 2 selects 99.
        f.selected = f.page * kEntriesPerPage + item;
    } else {
        switch (item) {
            case CONTROL_BOLD:
                setting(SETTING_FONT_BOLD) = setting(SETTING_FONT_BOLD) == 0 ? 1 : 0;
                break;
            case CONTROL_NORMAL:
                set_size_step(0);
                break;
            case CONTROL_LARGE:
                set_size_step(1);
                break;
            case CONTROL_SMALL:
                set_size_step(2);
                break;
            case CONTROL_APPLY:
                apply_font_chooser();
                // Returns at once because apply has already closed the popup and freed its
                // picture.
                return;
            case CONTROL_PREVIOUS:
                // Page steps wrap: previous from the first page goes to the last page, and next
                // from the last goes to the first.
                f.page = f.page <= 0 ? f.pages - 1 : f.page - 1;
                break;
            case CONTROL_NEXT:
                f.page = f.page + 1 >= f.pages ? 0 : f.page + 1;
                break;
            default:
                break;
        }
    }
    render_font_chooser();
}

}  // namespace vesk
