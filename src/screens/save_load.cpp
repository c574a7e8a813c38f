/*
 * Runs the save and load overlay screen, keeping all of its state in save_screen. Opening sizes
 * the slot grid from configuration, loads the screen pictures, composes the base and lit pictures
 * over a snapshot of the scene, and makes one soft image per page position for captions and
 * thumbnails. Each frame, hit_test_save_load_screen sets hover_id, click_save_load_screen acts on
 * it, and draw_save_load_screen layers pictures, frames, panels and lit rectangles. Delete, copy
 * and move are a mode machine: a button picks the mode, a first slot click picks the source, a
 * second picks the target. Confirmation panels come back through apply_save_confirmation, which
 * finds the slot again from hover_id.
 */
#include "screens/save_load.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "data/archive_images.h"
#include "data/archives.h"
#include "data/saves.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "platform/window_menu.h"
#include "scene/image_ops.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/snapshot.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "screens/panels.h"
#include "screens/screen_openers.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"
#include "shell/startup.h"

namespace vesk {

// Shared by every function here and by the handler set at the end; the screen reads and writes it
// across frames.
SaveScreenState save_screen;

namespace {

constexpr int32_t kMaxTitleLines = 10;
constexpr int32_t kMaxTabs = 20;  // hover ids 1-20
// Slot hover ids start here so that they stay clear of tab ids 1-20 and button ids 21-28; position
// i on the page gets id 100 + i.
constexpr int32_t kSlotHoverBase = 100;

// The ids follow on from the tab ids, and kButtonSlots is indexed by id - 21, so their order must
// match that table.
enum ButtonId : int32_t {
    BUTTON_DELETE = 21,
    BUTTON_BACK = 22,
    BUTTON_PREVIOUS = 23,
    BUTTON_NEXT = 24,
    BUTTON_COPY = 25,
    BUTTON_MOVE = 26,
    BUTTON_SAVE = 27,
    BUTTON_LOAD = 28,
};

// Returns a reference, so callers can also write configuration values; open_save_load_screen does
// this for the page count.
int32_t& slot(ConfigSlot n) {
    return config.config_slots[n];
}

// Half-open: the right and bottom edges are outside.
struct Rect {
    int32_t left, top, right, bottom;
    bool holds(int32_t x, int32_t y) const {
        return x >= left && x < right && y >= top && y < bottom;
    }
};

// Reads four consecutive configuration slots as left, top, right, bottom.
Rect rect_at(ConfigSlot base) {
    return {slot(base), slot(nth_slot(base, 1)), slot(nth_slot(base, 2)), slot(nth_slot(base, 3))};
}

// First configuration slot of each button's rectangle, by id - 21.
constexpr ConfigSlot kButtonSlots[8] = {
    SLOT_SAVE_DELETE_BUTTON, SLOT_SAVE_BACK_BUTTON,    SLOT_SAVE_PREVIOUS_BUTTON,
    SLOT_SAVE_NEXT_BUTTON,   SLOT_SAVE_COPY_BUTTON,    SLOT_SAVE_MOVE_BUTTON,
    SLOT_SAVE_SAVING_BUTTON, SLOT_SAVE_LOADING_BUTTON,
};
// Only ids 21-28 are valid; any other id indexes outside kButtonSlots.
Rect button_rect(int32_t id) {
    return rect_at(kButtonSlots[id - BUTTON_DELETE]);
}
// A button with a left edge of 0 or less counts as not configured and is neither tested nor lit.
bool button_present(int32_t id) {
    return button_rect(id).left > 0;
}

int32_t columns() {
    return slot(SLOT_SAVE_COLUMNS);
}
int32_t rows() {
    return slot(SLOT_SAVE_ROWS);
}
int32_t pages() {
    return slot(SLOT_SAVE_PAGES);
}

// Tab t is stepped from the first tab's origin; with TAB_X 100 and STEP_X 60, tab 2 starts at x
// 220.
Rect tab_rect(int32_t t) {
    const int32_t x = slot(SLOT_SAVE_TAB_X) + t * slot(SLOT_SAVE_TAB_STEP_X),
                  y = slot(SLOT_SAVE_TAB_Y) + t * slot(SLOT_SAVE_TAB_STEP_Y);
    return {x, y, x + slot(SLOT_SAVE_TAB_WIDTH), y + slot(SLOT_SAVE_TAB_HEIGHT)};
}

// With column-first filling and 3 rows, position 4 is column 1, row 1; with row-first filling and
// 4 columns, position 5 is column 1, row 1. The max with 1 keeps a zero rows or columns setting
// from dividing by zero.
void slot_place(int32_t i, int32_t& x, int32_t& y) {
    int32_t column = 0, row = 0;
    if (slot(SLOT_SAVE_FILL_COLUMN_FIRST) != 0) {
        const int32_t r = std::max(rows(), 1);
        column = i / r, row = i % r;
    } else {
        const int32_t c = std::max(columns(), 1);
        column = i % c, row = i / c;
    }
    x = slot(SLOT_SAVE_PANEL_X) + column * slot(SLOT_SAVE_COLUMN_STEP);
    y = slot(SLOT_SAVE_PANEL_Y) + row * slot(SLOT_SAVE_ROW_STEP);
}

Rect slot_rect(int32_t i) {
    int32_t x = 0, y = 0;
    slot_place(i, x, y);
    return {x, y, x + slot(SLOT_SAVE_PANEL_WIDTH), y + slot(SLOT_SAVE_PANEL_HEIGHT)};
}

// Slot numbers start at 1: on page 2 with 6 slots per page, position 3 is slot 2 * 6 + 3 + 1 = 16.
// The result can pass SAVE_SLOT_COUNT, so callers check it before indexing slot_used.
int32_t slot_of(int32_t i) {
    return save_screen.page * save_screen.slots_per_page + i + 1;
}

// The configured page numbers start at 1, hence page + 1; a setting of 0 never matches. Saving is
// refused on these pages.
bool is_rotation_page(int32_t page) {
    return page + 1 == slot(SLOT_AUTO_SAVE_PAGE) || page + 1 == slot(SLOT_QUICK_SAVE_PAGE);
}

void write_latest_slot() {
    write_registry_int(open_game_registry(), config.settings_registry_section, "LATEST_SAVE",
                       save_screen.latest_slot);
}

// Marks which slot files exist and reads their captions.
void scan_slots(bool keep_latest) {
    SaveScreenState& ss = save_screen;
    // Every slot file is checked, not just the current page, because slot_used and slot_captions
    // are indexed by slot number.
    for (int32_t n = 1; n <= SAVE_SLOT_COUNT; ++n) {
        const std::string name = save_file_name(n);
        if (!file_exists(name)) {
            ss.slot_used[n - 1] = 0;
            // Opening passes false, so a latest slot whose file is gone stops being marked; page
            // refreshes keep it.
            if (!keep_latest && ss.latest_slot == n) ss.latest_slot = 0;
            continue;
        }
        ss.slot_used[n - 1] = 1;
        // A damaged slot file (unreadable or shorter than its header) shows as a used slot
        // without a caption, so that the player can still overwrite or delete it; loading
        // it is refused by the load itself.
        ss.slot_captions[n - 1] = read_slot_caption(n);
    }
}

// Text in the configured size: 0 the debug font clipped at the panel, else outlined.
void draw_panel_text(std::string_view text, int32_t x, int32_t y, int32_t image, int32_t colour,
                     int32_t size) {
    // Forcing the top byte makes the debug colour fully opaque. The outlined text gets a line
    // height of 1.3 times its size, so size 20 gives 26.
    if (size == 0) {
        draw_debug_text(text, x, y, image, static_cast<uint32_t>(colour) | 0xFF000000u,
                        slot(SLOT_SAVE_PANEL_WIDTH));
    } else {
        draw_outlined_text(text, x, y, image, colour, size, static_cast<int32_t>(1.3 * size));
    }
}

// Where a caption part goes: its own position, or the text origin moved down by `down`.
void text_position(ConfigSlot x_slot, ConfigSlot y_slot, int32_t down, int32_t& x, int32_t& y) {
    x = slot(x_slot), y = slot(y_slot);
    // A part whose x and y are both 0 counts as unplaced and falls back to the text origin: the
    // date goes 21 down, the time 42 and the title 0.
    if (x == 0 && y == 0) x = slot(SLOT_SAVE_TEXT_X), y = slot(SLOT_SAVE_TEXT_Y) + down;
}

// The next title line taken off the front of `rest`.
std::string take_title_line(std::string& rest) {
    std::string line;
    size_t i = 0;
    // Steps by char_length so that a multi-byte character is never split and its trail byte never
    // mistaken for a backslash.
    while (i < rest.size()) {
        if (rest[i] == '\\' && i + 1 < rest.size() && rest[i + 1] == 'N') break;
        i += char_length(rest, i);
    }
    line = rest.substr(0, i);
    // Drops the two-character \N marker along with the line; with no marker the whole rest is used
    // up.
    rest.erase(0, i < rest.size() ? i + 2 : i);
    const size_t wrap = static_cast<size_t>(slot(SLOT_SAVE_CAPTION_WRAP_WIDTH));
    // The wrap width is in bytes. With width 5 and "ABCDEFG", the line becomes "ABCDE" and "FG"
    // goes back to the front of rest; a two-byte character at bytes 4-5 is left whole for the next
    // line, so the cut is 4.
    if (wrap != 0 && line.size() > wrap) {
        size_t cut = 0;
        while (cut < wrap) {
            const size_t len = char_length(line, cut);
            if (cut + len > wrap) break;
            cut += len;
        }
        if (cut == 0) cut = char_length(line, 0);  // a wrap width of 1 still makes progress
        rest.insert(0, line.substr(cut));
        line.resize(cut);
    }
    return line;
}

// The lit picture is a copy of the screen (its alpha is not kept), the hover picture is
// drawn with its own alpha.
void copy_rect(int32_t graph, const Rect& r, int32_t trans = 0) {
    // -1 is an absent graph, which draws nothing.
    if (graph == -1) return;
    // The pictures are laid out as the whole screen, so the source rectangle is the same as the
    // destination, which is only moved by the letterbox offset.
    dxlib_draw_rect_graph(r.left + frame_state.letterbox_x, r.top + frame_state.letterbox_y, r.left,
                          r.top, r.right - r.left, r.bottom - r.top, graph, trans);
}

// Composes the scene and blends the picture over it; the result replaces the picture.
void compose_over_scene(int32_t& picture) {
    compose_scene_snapshot();
    const int32_t scene = snapshot.screen_snapshot;
    // Taking the snapshot handle out of the shared state leaves this function as its only owner;
    // if no snapshot was made, the picture stays as it was.
    snapshot.screen_snapshot = -1;
    if (scene == -1) return;
    // The picture is blended onto the scene and the blended scene takes the picture's place,
    // freeing the old picture.
    alpha_blend_image_clipped(scene, 0, 0, picture);
    free_image(picture);
    picture = scene;
}

void close_screen() {
    close_save_load_screen();
}

// Copies the source slot file over the target in one step, so a failed copy leaves the
// target as it was (and says why on stderr).
void copy_slot_file(int32_t source, int32_t target) {
    // Runs first so that a spare file left by an interrupted move is back in place before any slot
    // file is read.
    recover_swap_files();
    std::vector<uint8_t> bytes;
    const std::string to = save_file_name(target);
    // An unreadable source does nothing and reports nothing; only a failed write is reported.
    if (read_whole_file(save_file_name(source), bytes) &&
        !write_file_atomic(to, bytes.data(), bytes.size()))
        report_unwritten_save(to);
}

// Moves the source slot to the target, swapping the two when the target is used. Renames
// never replace a file, so a failure leaves both saves on disk; a spare file left behind by
// an earlier move is put back first.
void move_slot_file(int32_t source, int32_t target) {
    recover_swap_files();
    const std::string from = save_file_name(source), to = save_file_name(target);
    if (!file_exists(to)) {
        rename_no_overwrite(from, to);
        return;
    }
    // The swap takes three renames, target to spare, source to target and spare to source. If the
    // first fails nothing has moved, and if the second fails the spare is renamed back. If the
    // last fails, the old target stays under the spare name until recover_swap_files puts it back.
    const std::string spare = swap_file_name(target);
    if (!rename_no_overwrite(to, spare)) return;
    if (!rename_no_overwrite(from, to)) {
        rename_no_overwrite(spare, to);
        return;
    }
    rename_no_overwrite(spare, from);
}

void set_page(int32_t page) {
    refresh_save_page(page);
    SaveScreenState& ss = save_screen;
    // Only pages below 8 are remembered for the save screen, while every page is remembered for
    // loading.
    if (ss.page < 8) ss.remembered_save_page = ss.page;
    ss.remembered_load_page = ss.page;
}

void switch_screen(int32_t is_save) {
    SaveScreenState& ss = save_screen;
    // The mode returns to normal even when the screen is already the one asked for.
    ss.mode = SAVE_MODE_NORMAL;
    if (ss.is_save == is_save) return;
    ss.is_save = is_save;
    ss.source_slot = 0;
    // Only the base, lit and hover pictures are swapped; the frame pictures stay, because
    // load_save_screen_parts only loads a frame picture when its entry is -1. Unlike opening, the
    // new pictures are not composed over the scene.
    for (int32_t r : {SAVE_PICTURE_BASE, SAVE_PICTURE_LIT, SAVE_PICTURE_HOVER}) {
        free_graph(ss.picture_graphs[r]);
        free_image(ss.pictures[r]);
    }
    load_save_screen_parts(is_save);
    for (int32_t r : {SAVE_PICTURE_BASE, SAVE_PICTURE_LIT, SAVE_PICTURE_HOVER})
        remake_graph(ss.picture_graphs[r], ss.pictures[r]);
    refresh_save_page(ss.page);
}

void click_button(int32_t id) {
    SaveScreenState& ss = save_screen;
    // Paging wraps: with 10 pages, last is 9, so previous from page 0 goes to 9 and next from page
    // 9 goes to 0.
    const int32_t last = std::max(pages() - 1, 0);
    switch (id) {
        case BUTTON_DELETE:
            // Picking modes always start without a source slot.
            ss.mode = SAVE_MODE_DELETE, ss.source_slot = 0;
            break;
        case BUTTON_BACK:
            close_screen();
            break;
        case BUTTON_PREVIOUS:
            set_page(ss.page <= 0 ? last : ss.page - 1);
            break;
        case BUTTON_NEXT:
            set_page(ss.page >= last ? 0 : ss.page + 1);
            break;
        case BUTTON_COPY:
            ss.mode = SAVE_MODE_COPY_SOURCE, ss.source_slot = 0;
            break;
        case BUTTON_MOVE:
            ss.mode = SAVE_MODE_MOVE_SOURCE, ss.source_slot = 0;
            break;
        case BUTTON_SAVE:
            switch_screen(1);
            break;
        case BUTTON_LOAD:
            switch_screen(0);
            break;
        default:
            break;
    }
}

void open_panel(ConfirmText text, int32_t kind) {
    open_system_panel(system_definitions.confirm_texts[text], kind);
}

// The caller has checked that the position's slot number is at most SAVE_SLOT_COUNT.
void click_slot(int32_t i) {
    SaveScreenState& ss = save_screen;
    const int32_t s = slot_of(i);
    const bool used = ss.slot_used[s - 1] != 0;
    switch (ss.mode) {
        case SAVE_MODE_NORMAL:
            if (!ss.is_save) {
                // On the load screen, normal-mode hover only lands on used slots, so the load
                // confirmation is always for a saved slot.
                open_panel(CONFIRM_LOAD, PANEL_LOAD);
            } else if (is_rotation_page(ss.page)) {
                open_panel(CONFIRM_CANTSAVE, PANEL_CANNOT_SAVE);
            } else if (used) {
                open_panel(CONFIRM_OVERSAVE, PANEL_OVERWRITE_SAVE);
            } else if (save_game(s)) {
                render_slot_panel(i);
            }
            break;
        case SAVE_MODE_DELETE:
            // Clicking an empty slot while deleting does nothing and leaves the delete mode on.
            if (used) open_panel(CONFIRM_DELETE, PANEL_DELETE_SAVE);
            break;
        case SAVE_MODE_COPY_SOURCE:
        case SAVE_MODE_MOVE_SOURCE:
            // A used slot becomes the source and the mode moves on to target picking; an empty
            // slot cancels the whole action.
            if (used) {
                ss.mode = ss.mode == SAVE_MODE_COPY_SOURCE ? SAVE_MODE_COPY_TARGET
                                                           : SAVE_MODE_MOVE_TARGET;
                ss.source_slot = s;
            } else {
                ss.mode = SAVE_MODE_NORMAL, ss.source_slot = 0;
            }
            break;
        case SAVE_MODE_COPY_TARGET:
            // Clicking the source again is ignored, and the screen keeps waiting for a target.
            if (s == ss.source_slot) break;
            if (used) {
                // A used target is copied only after the confirmation, which takes source_slot in
                // apply_save_confirmation.
                open_panel(CONFIRM_OVERCOPY, PANEL_OVERWRITE_COPY);
                break;
            }
            copy_slot_file(ss.source_slot, s);
            refresh_save_page(ss.page);
            ss.source_slot = 0, ss.mode = SAVE_MODE_NORMAL;
            break;
        case SAVE_MODE_MOVE_TARGET:
            if (s == ss.source_slot) break;
            // A move needs no confirmation because an occupied target is swapped with the source
            // rather than overwritten.
            move_slot_file(ss.source_slot, s);
            // The latest mark follows the moved save; the registry value is written even when it
            // did not change.
            if (ss.latest_slot == ss.source_slot) ss.latest_slot = s;
            write_latest_slot();
            ss.source_slot = 0, ss.mode = SAVE_MODE_NORMAL;
            refresh_save_page(ss.page);
            break;
        default:
            break;
    }
}

}  // namespace

void update_window_menu(int32_t level) {
    const std::string_view items[5] = {MENU_SAVE, MENU_LOAD, MENU_SETTINGS, MENU_EXIT,
                                       MENU_TO_TITLE};
    // The first count items are greyed. Level 1 with no lock greys only MENU_SAVE, and any overlay
    // screen forces 3, which greys all five.
    int32_t greyed = std::max(level, system_word(S_MENU_LOCK));
    if (screen_state.overlay_screen != OVERLAY_NONE) greyed = 3;
    // A negative level greys nothing.
    const int32_t count = greyed >= 3 ? 5 : std::max(greyed, 0);
    for (int32_t k = 0; k < 5; ++k)
        dxlib_set_menu_item_enable(items[k], k < count ? 0 : 1);
    // Clears the message window's hovered button whenever the menu state changes.
    message_window.hovered_button = 0;
}

void load_save_screen_parts(int32_t is_save) {
    SaveScreenState& ss = save_screen;
    int32_t* p = ss.pictures;
    // Takes the first picture when the archive holds it, else the fallback; the hover pictures
    // fall back to the lit pictures.
    const auto load_either = [](std::string_view name, std::string_view fallback) {
        return archive_image_exists(name) ? load_archive_image_flagged(name)
                                          : load_archive_image_flagged(fallback);
    };
    if (is_save) {
        p[SAVE_PICTURE_BASE] = load_archive_image_flagged("sys_sv1");
        p[SAVE_PICTURE_LIT] = load_archive_image_flagged("sys_sv2");
        p[SAVE_PICTURE_HOVER] = load_either("sys_sv_on", "sys_sv2");
    } else {
        p[SAVE_PICTURE_BASE] = load_archive_image_flagged("sys_ld1");
        p[SAVE_PICTURE_LIT] = load_archive_image_flagged("sys_ld2");
        p[SAVE_PICTURE_HOVER] = load_either("sys_ld_on", "sys_ld2");
    }
    // Frame pictures are loaded only while absent, so they carry over a switch between screens;
    // the load screen falls back to the save screen's frame art.
    if (p[SAVE_PICTURE_FRAME] == -1)
        p[SAVE_PICTURE_FRAME] =
            is_save ? load_archive_image_flagged("sys_sv3") : load_either("sys_ld3", "sys_sv3");
    if (p[SAVE_PICTURE_FRAME_HOVER] == -1)
        p[SAVE_PICTURE_FRAME_HOVER] =
            is_save ? load_archive_image_flagged("sys_sv4") : load_either("sys_ld4", "sys_sv4");
}

void free_save_screen_parts() {
    SaveScreenState& ss = save_screen;
    for (int32_t r = 0; r < SAVE_PICTURE_COUNT; ++r) {
        free_graph(ss.picture_graphs[r]);
        free_image(ss.pictures[r]);
    }
    free_graph(ss.preview_graph);
    free_image(ss.preview);
    free_graph(ss.latest_mark_graph);
    free_image(ss.latest_mark);
    for (int32_t i = 0; i < SAVE_SLOT_COUNT; ++i) {
        free_graph(ss.panel_graphs[i]);
        free_image(ss.panels[i]);
    }
}

void open_save_load_screen(int32_t is_save, int32_t no_transition) {
    SaveScreenState& ss = save_screen;
    // Saving is refused while the menu lock word is set, and neither screen opens over another
    // overlay.
    if ((is_save == 1 && system_word(S_MENU_LOCK) != 0) ||
        screen_state.overlay_screen != OVERLAY_NONE)
        return;
    play_system_se(SYSTEM_SOUND_OPEN);
    finish_text_at_once();

    // A page count of 0 is written back as 10, so the rest of the screen sees 10.
    if (slot(SLOT_SAVE_PAGES) == 0) slot(SLOT_SAVE_PAGES) = 10;
    ss.slots_per_page = std::max(columns() * rows(), 0);
    // Only 200 slot files exist: pages beyond them are not offered.
    if (ss.slots_per_page > SAVE_SLOT_COUNT) ss.slots_per_page = SAVE_SLOT_COUNT;
    if (ss.slots_per_page > 0 && pages() * ss.slots_per_page > SAVE_SLOT_COUNT)
        slot(SLOT_SAVE_PAGES) = SAVE_SLOT_COUNT / ss.slots_per_page;
    ss.total_slots = ss.slots_per_page * pages();

    const RegistryKey key = open_game_registry();
    ss.latest_slot = read_registry_int(key, config.settings_registry_section, "LATEST_SAVE", 0);
    // The remembered pages are read from the registry only while remembered_save_page is still 0,
    // and both start from the same stored page.
    if (ss.remembered_save_page == 0) {
        ss.remembered_save_page =
            read_registry_int(key, config.settings_registry_section, "LATEST_SAVE_PAGE", 0);
        ss.remembered_load_page = ss.remembered_save_page;
    }

    // Set before update_window_menu so that the open overlay greys every menu item.
    screen_state.overlay_screen = OVERLAY_SAVE_LOAD;
    if (!no_transition) start_transition(TRANSITION_FADE);
    finish_text_at_once();
    message_text.skip_active = 0;
    update_window_menu(MENU_GREY_ALL);

    ss.is_save = is_save;
    // Any parts left from an earlier opening are freed before new ones are loaded.
    free_save_screen_parts();
    load_save_screen_parts(is_save);
    // Only the base and lit pictures get the scene behind them; the hover and frame pictures keep
    // their own alpha.
    compose_over_scene(ss.pictures[SAVE_PICTURE_BASE]);
    compose_over_scene(ss.pictures[SAVE_PICTURE_LIT]);

    // The preview and panels are at least 1 by 1 and start fully transparent.
    ss.preview = dxlib_make_soft_image(std::max(slot(SLOT_SAVE_THUMBNAIL_WIDTH), 1),
                                       std::max(slot(SLOT_SAVE_THUMBNAIL_HEIGHT), 1));
    if (ss.preview != -1) dxlib_fill_soft_image(ss.preview, 0, 0, 0, 0);
    if (archive_image_exists("sys_sv_latest"))
        ss.latest_mark = load_archive_image_flagged("sys_sv_latest");
    for (int32_t i = 0; i < ss.slots_per_page; ++i) {
        ss.panels[i] = dxlib_make_soft_image(std::max(slot(SLOT_SAVE_PANEL_WIDTH), 1),
                                             std::max(slot(SLOT_SAVE_PANEL_HEIGHT), 1));
        if (ss.panels[i] != -1) dxlib_fill_soft_image(ss.panels[i], 0, 0, 0, 0);
    }
    // Drops the latest mark when its file no longer exists.
    scan_slots(false);

    int32_t page = is_save ? ss.remembered_save_page : ss.remembered_load_page;
    // A remembered page above pages() or below 0 falls back to the first page.
    if (page > pages() || page < 0) page = 0;
    refresh_save_page(page);
    // Made after every soft image exists, so all graphs match their images.
    rebuild_save_screen_graphs();

    ss.hover_id = 0, ss.source_slot = 0, ss.mode = SAVE_MODE_NORMAL;
    screen_state.overlay_screen = OVERLAY_SAVE_LOAD;
}

void refresh_save_page(int32_t page) {
    SaveScreenState& ss = save_screen;
    ss.page = page;
    // Keeps latest_slot even if its file has vanished; only opening clears it.
    scan_slots(true);
    for (int32_t i = 0; i < ss.slots_per_page; ++i)
        render_slot_panel(i);
}

void render_slot_panel(int32_t i) {
    SaveScreenState& ss = save_screen;
    if (i < 0 || i >= ss.slots_per_page || ss.panels[i] == -1) return;
    const int32_t image = ss.panels[i];
    dxlib_fill_soft_image(image, 0, 0, 0, 0);
    // The caption colour is system word 37 on the save screen and 36 on the load screen.
    const int32_t colour = system_word(ss.is_save ? 37 : 36);
    const int32_t s = slot_of(i);
    // The caption splits by byte position: bytes 0-9 are the date, 11-18 the time and 20 onward
    // the title, with bytes 10 and 19 skipped. The time uses the date's font size.
    const std::string caption = s >= 1 && s <= SAVE_SLOT_COUNT ? ss.slot_captions[s - 1] : "";
    // An empty caption or the text "(null)" leaves the panel blank.
    if (!caption.empty() && caption != "(null)") {
        int32_t x = 0, y = 0;
        text_position(SLOT_SAVE_CAPTION_DATE_X, SLOT_SAVE_CAPTION_DATE_Y, 21, x, y);
        draw_panel_text(caption.substr(0, 10), x, y, image, colour,
                        slot(SLOT_SAVE_CAPTION_DATE_FONT_SIZE));
        text_position(SLOT_SAVE_CAPTION_TIME_X, SLOT_SAVE_CAPTION_TIME_Y, 42, x, y);
        draw_panel_text(caption.size() > 11 ? caption.substr(11, 8) : "", x, y, image, colour,
                        slot(SLOT_SAVE_CAPTION_DATE_FONT_SIZE));
        std::string rest = caption.size() > 20 ? caption.substr(20) : "";
        text_position(SLOT_SAVE_CAPTION_TITLE_X, SLOT_SAVE_CAPTION_TITLE_Y, 0, x, y);
        // A line pitch of 0 means 21.
        const int32_t pitch =
            slot(SLOT_SAVE_CAPTION_LINE_PITCH) == 0 ? 21 : slot(SLOT_SAVE_CAPTION_LINE_PITCH);
        for (int32_t k = 0; k < kMaxTitleLines && !rest.empty(); ++k)
            draw_panel_text(take_title_line(rest), x, y + k * pitch, image, colour,
                            slot(SLOT_SAVE_CAPTION_TITLE_FONT_SIZE));
        // With per-panel thumbnails, each panel loads its slot's thumbnail into the shared preview
        // and copies it in, so the preview ends up holding the last panel's thumbnail.
        if (slot(SLOT_SAVE_THUMBNAILS_IN_EVERY_PANEL) != 0) {
            load_slot_thumbnail(s);
            blit_image(image, slot(SLOT_SAVE_THUMBNAIL_X), slot(SLOT_SAVE_THUMBNAIL_Y), ss.preview);
        }
    }
    // Remade even for a blank panel, so that a cleared slot shows nothing.
    remake_graph(ss.panel_graphs[i], image);
}

int32_t load_slot_thumbnail(int32_t n) {
    SaveScreenState& ss = save_screen;
    // Slot 0 leaves the preview and its graph untouched; hovering no slot uses this to keep the
    // last thumbnail on screen.
    if (n == 0 || ss.preview == -1) return 0;
    int32_t w = 0, h = 0;
    dxlib_get_soft_image_size(ss.preview, &w, &h);
    uint8_t* pixels = dxlib_get_soft_image_pixels(ss.preview);
    const int64_t stored =
        int64_t{slot(SLOT_SAVE_THUMBNAIL_WIDTH)} * slot(SLOT_SAVE_THUMBNAIL_HEIGHT);
    // Reads at most as many pixels as the preview holds, 4 bytes each; a configured 160 by 90
    // thumbnail asks for 57600 pixels, or 230400 bytes, and a larger configured size is cut to the
    // image's size.
    const size_t size = pixels ? std::clamp<int64_t>(stored, 0, int64_t{w} * h) * 4 : 0;
    if (!read_slot_thumbnail(n, pixels, size)) {
        dxlib_fill_soft_image(ss.preview, 0, 0, 0, 0);
        remake_graph(ss.preview_graph, ss.preview);
        return 0;
    }
    // Byte 3 of each 4-byte pixel is set to 255, so the thumbnail always draws opaque.
    for (size_t k = 3; k < size; k += 4)
        pixels[k] = 255;
    remake_graph(ss.preview_graph, ss.preview);
    return 1;
}

// Layers from back to front: base, each slot's frame, panel and latest mark, the current tab, the
// hovered button, the active screen button, the preview, the hovered tab and the mode's indicator.
void draw_save_load_screen() {
    const SaveScreenState& ss = save_screen;
    const int32_t lx = frame_state.letterbox_x, ly = frame_state.letterbox_y;
    const int32_t* g = ss.picture_graphs;
    if (g[SAVE_PICTURE_BASE] != -1) dxlib_draw_graph(lx, ly, g[SAVE_PICTURE_BASE], 0);
    for (int32_t i = 0; i < ss.slots_per_page; ++i) {
        int32_t x = 0, y = 0;
        slot_place(i, x, y);
        const int32_t frame =
            g[ss.hover_id == kSlotHoverBase + i ? SAVE_PICTURE_FRAME_HOVER : SAVE_PICTURE_FRAME];
        if (frame != -1) dxlib_draw_graph(x + lx, y + ly, frame, 1);
        const int32_t s = slot_of(i);
        // Positions past slot 200 get only their frame.
        if (s > SAVE_SLOT_COUNT) continue;
        if (ss.slot_used[s - 1] && ss.panel_graphs[i] != -1)
            dxlib_draw_graph(x + lx, y + ly, ss.panel_graphs[i], 1);
        if (ss.latest_mark_graph != -1 && s == ss.latest_slot)
            dxlib_draw_graph(x + slot(SLOT_LATEST_SAVE_MARK_X) + lx,
                             y + slot(SLOT_LATEST_SAVE_MARK_Y) + ly, ss.latest_mark_graph, 1);
    }
    copy_rect(g[SAVE_PICTURE_LIT], tab_rect(ss.page));
    const int32_t hover_graph =
        g[SAVE_PICTURE_HOVER] != -1 ? g[SAVE_PICTURE_HOVER] : g[SAVE_PICTURE_LIT];
    if (ss.hover_id >= BUTTON_DELETE && ss.hover_id <= BUTTON_LOAD)
        copy_rect(hover_graph, button_rect(ss.hover_id), 1);
    // The save button's presence decides whether either screen button is lit, and only in normal
    // mode.
    if (ss.mode == SAVE_MODE_NORMAL && button_present(BUTTON_SAVE))
        copy_rect(g[SAVE_PICTURE_LIT], button_rect(ss.is_save ? BUTTON_SAVE : BUTTON_LOAD));
    if (slot(SLOT_SAVE_THUMBNAILS_IN_EVERY_PANEL) == 0 && ss.preview_graph != -1)
        dxlib_draw_graph(slot(SLOT_SAVE_THUMBNAIL_X) + lx, slot(SLOT_SAVE_THUMBNAIL_Y) + ly,
                         ss.preview_graph, 0);
    // A hovered tab other than the current page is drawn at opacity 150, and the caller's blend
    // mode and opacity are put back afterwards.
    if (ss.hover_id >= 1 && ss.hover_id <= kMaxTabs && ss.hover_id - 1 != ss.page) {
        const int mode = draw_state.blend_mode, opacity = draw_state.opacity;
        dxlib_set_draw_blend_mode(kBlendAlpha, 150);
        copy_rect(hover_graph, tab_rect(ss.hover_id - 1), 1);
        dxlib_set_draw_blend_mode(mode, opacity);
    }
    // Bit 3 of the frame counter flips every 8 frames, so blinking parts show for 8 frames and
    // hide for 8.
    const bool blink_on = (frame_state.frame_counter & 8) == 0;
    const UiRect& del = system_definitions.save_delete_rect;
    switch (ss.mode) {
        case SAVE_MODE_DELETE:
            // A configured delete rectangle stays lit the whole time; without one the delete
            // button blinks.
            if (del.left != 0)
                copy_rect(g[SAVE_PICTURE_LIT], {del.left, del.top, del.right, del.bottom});
            else if (blink_on)
                copy_rect(g[SAVE_PICTURE_LIT], button_rect(BUTTON_DELETE));
            break;
        case SAVE_MODE_COPY_SOURCE:
            copy_rect(g[SAVE_PICTURE_LIT], button_rect(BUTTON_COPY));
            break;
        case SAVE_MODE_COPY_TARGET:
            if (blink_on) copy_rect(g[SAVE_PICTURE_LIT], button_rect(BUTTON_COPY));
            break;
        case SAVE_MODE_MOVE_SOURCE:
            copy_rect(g[SAVE_PICTURE_LIT], button_rect(BUTTON_MOVE));
            break;
        case SAVE_MODE_MOVE_TARGET:
            if (blink_on) copy_rect(g[SAVE_PICTURE_LIT], button_rect(BUTTON_MOVE));
            break;
        default:
            break;
    }
}

void hit_test_save_load_screen() {
    SaveScreenState& ss = save_screen;
    const int32_t mx = frame_state.mouse_x, my = frame_state.mouse_y;
    // The tests run from slots to tabs to buttons, and each match overwrites hover_id, so a button
    // wins over a tab and a tab over a slot where they overlap.
    ss.hover_id = 0;
    int32_t found = -1;
    for (int32_t i = 0; i < ss.slots_per_page && found == -1; ++i) {
        if (!slot_rect(i).holds(mx, my)) continue;
        const int32_t s = slot_of(i);
        if (s > SAVE_SLOT_COUNT) continue;
        // The thumbnail loads as soon as the mouse is over a position, even for a slot the next
        // test skips.
        load_slot_thumbnail(s);
        // On the load screen an empty slot cannot be hovered, unless a copy or move target is
        // being picked.
        if (!ss.is_save && !ss.slot_used[s - 1] && ss.mode != SAVE_MODE_COPY_TARGET &&
            ss.mode != SAVE_MODE_MOVE_TARGET)
            continue;
        found = i;
    }
    if (found != -1)
        ss.hover_id = kSlotHoverBase + found;
    else
        load_slot_thumbnail(0);
    // Only tabs for existing pages are tested, and at most 20.
    for (int32_t t = 0; t < std::min(pages(), kMaxTabs); ++t) {
        if (tab_rect(t).holds(mx, my)) {
            ss.hover_id = t + 1;
            break;
        }
    }
    const auto test = [&](int32_t id) {
        if (button_rect(id).holds(mx, my)) ss.hover_id = id;
    };
    test(BUTTON_DELETE);
    test(BUTTON_BACK);
    // The next button is tested only when the previous button is configured.
    if (button_present(BUTTON_PREVIOUS)) test(BUTTON_PREVIOUS), test(BUTTON_NEXT);
    if (button_present(BUTTON_COPY)) test(BUTTON_COPY);
    if (button_present(BUTTON_MOVE)) test(BUTTON_MOVE);
    // The save button cannot be hovered while the menu lock word is set.
    if (button_present(BUTTON_SAVE) && system_word(S_MENU_LOCK) == 0) test(BUTTON_SAVE);
    if (button_present(BUTTON_LOAD)) test(BUTTON_LOAD);
}

void click_save_load_screen(int32_t flags) {
    SaveScreenState& ss = save_screen;
    // A right click first leaves any picking mode and closes the screen only from normal mode.
    if (flags & kMouseRight) {
        if (ss.mode != SAVE_MODE_NORMAL)
            ss.mode = SAVE_MODE_NORMAL;
        else
            close_screen();
        return;
    }
    const int32_t id = ss.hover_id;
    if (id == 0) return;
    if (id <= kMaxTabs) {
        refresh_save_page(id - 1);
        // Rotation pages are remembered for loading but not for saving.
        if (!is_rotation_page(ss.page)) ss.remembered_save_page = ss.page;
        ss.remembered_load_page = ss.page;
    } else if (id <= BUTTON_LOAD) {
        click_button(id);
    } else if (id >= kSlotHoverBase && id - kSlotHoverBase < ss.slots_per_page &&
               slot_of(id - kSlotHoverBase) <= SAVE_SLOT_COUNT) {
        click_slot(id - kSlotHoverBase);
    }
}

void apply_save_confirmation() {
    SaveScreenState& ss = save_screen;
    // The confirmed slot is found again from hover_id, so hover_id must still point at the slot
    // that opened the panel; otherwise only the mode is reset.
    const int32_t i = ss.hover_id - kSlotHoverBase;
    if (i < 0 || i >= ss.slots_per_page || slot_of(i) > SAVE_SLOT_COUNT) {
        ss.mode = SAVE_MODE_NORMAL;
        return;
    }
    const int32_t s = slot_of(i);
    switch (panel_state.panel_kind) {
        case PANEL_OVERWRITE_SAVE:
            if (save_game(s)) render_slot_panel(i);
            break;
        case PANEL_DELETE_SAVE:
            delete_file(save_file_name(s));
            ss.slot_used[s - 1] = 0;
            render_slot_panel(i);
            // A deleted latest slot loses its mark, both here and in the registry.
            if (s == ss.latest_slot) {
                ss.latest_slot = 0;
                write_latest_slot();
            }
            break;
        case PANEL_LOAD:
            load_game(s);
            // A load that went through has already closed the screen with the scene reset.
            if (screen_state.overlay_screen == OVERLAY_SAVE_LOAD) close_screen();
            break;
        case PANEL_OVERWRITE_COPY:
            // source_slot is still set from target picking, because only the mode is reset below.
            if (ss.source_slot >= 1) copy_slot_file(ss.source_slot, s);
            refresh_save_page(ss.page);
            break;
        default:
            break;
    }
    ss.mode = SAVE_MODE_NORMAL;
}

void close_save_load_screen() {
    play_system_se(SYSTEM_SOUND_CLOSE);
    free_save_screen_parts();
    // Cleared before update_window_menu, since an open overlay would keep every menu item greyed.
    screen_state.overlay_screen = OVERLAY_NONE;
    update_window_menu(MENU_GREY_NONE);
}

// Remakes every graph from the soft images, which stay in memory; it is registered as the screen's
// create_graphs handler.
void rebuild_save_screen_graphs() {
    SaveScreenState& ss = save_screen;
    for (int32_t r = 0; r < SAVE_PICTURE_COUNT; ++r)
        remake_graph(ss.picture_graphs[r], ss.pictures[r]);
    remake_graph(ss.preview_graph, ss.preview);
    remake_graph(ss.latest_mark_graph, ss.latest_mark);
    for (int32_t i = 0; i < SAVE_SLOT_COUNT; ++i)
        remake_graph(ss.panel_graphs[i], ss.panels[i]);
}

// Found through the overlay table in screen_handlers.cpp at the OVERLAY_SAVE_LOAD position.
const ScreenHandlerSet kSaveLoadScreen = {
    .click = takes<click_save_load_screen>,
    .hover = hit_test_save_load_screen,
    .draw = draw_save_load_screen,
    .close = close_save_load_screen,
    .create_graphs = rebuild_save_screen_graphs,
};

}  // namespace vesk
