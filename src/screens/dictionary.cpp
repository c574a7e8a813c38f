/*
 * Runs the dictionary overlay. open_dictionary copies "mon_dic" from script slot 1, reads the
 * entry count from a MAX line, composes the button pictures into the base page, picks the first
 * seen entry when none is current, and builds the graphs. load_dictionary_entry draws the current
 * entry's section into a text image and loads its picture. The input handlers set a hovered button
 * (index + 1) and a scroll action, which update_dictionary applies every frame and
 * hover_dictionary follows while dragging. dictionary_command is the script side: it marks an
 * entry seen and reports through V_SCREEN_RESULT.
 */
#include "screens/dictionary.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "data/archive_images.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/message_text.h"
#include "screens/screen_openers.h"
#include "screens/system_menu.h"
#include "script/fields.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/frame_state.h"

namespace vesk {

DictionaryScreen dictionary_screen;

namespace {

constexpr int32_t DEFINITION_SLOT = 1;
constexpr int32_t TEXT_WIDTH = 380;
// Text pixels shown at once: 570 / 30 gives 19 rows visible.
constexpr int32_t VIEW_HEIGHT = 570;
constexpr int32_t LINE_HEIGHT = 30;
constexpr int32_t TEXT_X = 680, TEXT_Y = 77;
constexpr int32_t PICTURE_X = 176, PICTURE_Y = 40;
constexpr int32_t KNOB_X = 1079, KNOB_TOP = 60;
// Mouse y at BAR_TOP maps to scroll 0, and at BAR_TOP + 510 it maps to max_scroll.
constexpr int32_t BAR_TOP = 68, BAR_TRAVEL = 510;
constexpr int32_t SCROLL_STEP = 8, WHEEL_STEP = 30;
constexpr int32_t TEXT_SIZE = 18;
constexpr int32_t WHITE = 0xFFFFFF;

// The picture each button composes into the base is DICTIONARY_BUTTON_PICTURES[i].
struct Button {
    const char* lit;  // "" none
    int32_t x1, y1, x2, y2;
};
// Boxes: left and top inclusive, right and bottom exclusive.
constexpr Button kButtons[DICTIONARY_BUTTONS] = {
    {"SYS_MP_CUR", 1086, 68, 1097, 577},    {"SYS_MP_BACK2", 101, 328, 139, 391},
    {"SYS_MP_NEXT2", 1141, 328, 1179, 391}, {"SYS_MP_EXIT2", 1167, 643, 1243, 702},
    {"SYS_MP_UP2", 1079, 607, 1104, 632},   {"SYS_MP_DOWN2", 1079, 639, 1104, 664},
};
// Hovered values are the kButtons index + 1, so hover_graphs[hovered - 1] is the same button; 0 is
// none.
enum : int32_t { BAR = 1, PREVIOUS = 2, NEXT = 3, EXIT = 4, UP = 5, DOWN = 6 };

bool seen(int32_t entry) {
    return entry >= 1 && entry <= DICTIONARY_MAX_ENTRY &&
           test_global_flag(E_DICTIONARY_SEEN + entry);
}

// Negative when the text is shorter than the view, so every path to set_scroll first checks
// scrolls().
int32_t max_scroll() {
    return dictionary_screen.text_height - VIEW_HEIGHT;
}

bool scrolls() {
    return dictionary_screen.text_height > VIEW_HEIGHT;
}

// Works in 64 bits so that steps and mouse products cannot overflow before the clamp to 0 ..
// max_scroll.
void set_scroll(int64_t value) {
    dictionary_screen.scroll = static_cast<int32_t>(std::clamp<int64_t>(value, 0, max_scroll()));
}

void scroll_to_mouse() {
    // Example: text 1170 high gives max 600; mouse y 323 gives 600 * 255 / 510 = 300. Above the
    // bar the result is negative and clamps to 0.
    set_scroll(int64_t{max_scroll()} * (int64_t{frame_state.mouse_y} - BAR_TOP) / BAR_TRAVEL);
}

std::string numbered(const char* format, int32_t n) {
    char text[32];
    std::snprintf(text, sizeof text, format, n);
    return text;
}

// The first seen entry among the candidates the step gives for i = 1 .. count.
template <typename Step>
void move_to_seen(Step step) {
    DictionaryScreen& d = dictionary_screen;
    const int64_t count = d.entry_count;
    if (count < 1) return;
    for (int64_t i = 1; i <= count; ++i) {
        // The double modulo keeps the candidate in 1 .. count even for negative steps. With count
        // 10 and current 3, NEXT's i = 1 gives 3, so entry 4; PREVIOUS gives 3 + 10 - 1 - 1 = 11,
        // so 11 % 10 + 1 = entry 2. The last candidate is the current entry itself.
        const int64_t candidate =
            ((step(int64_t{d.current_entry}, count, i) % count) + count) % count + 1;
        if (seen(static_cast<int32_t>(candidate))) {
            d.current_entry = static_cast<int32_t>(candidate);
            break;
        }
    }
    // Reloads even when no other entry is seen; graphs are remade because the screen is already
    // showing.
    load_dictionary_entry(1);
}

}  // namespace

void dictionary_command(int32_t n) {
    // 0 opens the screen instead of marking an entry.
    if (n == 0) {
        open_dictionary();
        return;
    }
    // Numbers past the last entry would reach other global flags: they mark nothing.
    if (n < 1 || n > DICTIONARY_MAX_ENTRY) {
        vars.v_vars[V_SCREEN_RESULT] = 2;
        return;
    }
    dictionary_screen.current_entry = n;
    // The result is 1 when the entry was already seen before this call and 2 when it is new; the
    // flag is set after the test.
    vars.v_vars[V_SCREEN_RESULT] = seen(n) ? 1 : 2;
    set_global_flag(E_DICTIONARY_SEEN + n);
}

std::string dictionary_entry_label(int32_t entry) {
    return numbered(":%03d", entry);
}

std::string dictionary_entry_picture(int32_t entry) {
    return numbered("mondic%03d", entry);
}

void open_dictionary() {
    DictionaryScreen& d = dictionary_screen;
    d.lines.clear();
    // A failed load leaves lines empty, so entry_count is 0 and no section is found.
    if (load_script_slot("mon_dic", DEFINITION_SLOT) == 0)
        d.lines = script_slot(DEFINITION_SLOT)->string_pool;
    d.entry_count = 0;
    // MAX is looked for only in the first ten lines; its count is clamped to 0 ..
    // DICTIONARY_MAX_ENTRY.
    for (int i = 0; i < std::min(d.lines.count(), 10); ++i) {
        if (equals_ignore_case(get_list_field(d.lines.at(i), 0), "MAX")) {
            d.entry_count =
                std::clamp(get_list_field_int(d.lines.at(i), 1), 0, DICTIONARY_MAX_ENTRY);
            break;
        }
    }

    free_image(d.base_image);
    d.base_image = load_archive_image(DICTIONARY_BASE_PICTURE);
    for (int i = 0; i < DICTIONARY_BUTTONS; ++i) {
        int32_t picture = load_archive_image(DICTIONARY_BUTTON_PICTURES[i]);
        // Buttons are blended into the base for good; they are skipped when either picture failed
        // to load.
        if (d.base_image != -1 && picture != -1)
            alpha_blend_image_clipped(d.base_image, kButtons[i].x1, kButtons[i].y1, picture);
        free_image(picture);
    }
    for (int i = 0; i < DICTIONARY_BUTTONS; ++i) {
        free_image(d.hover_images[i]);
        d.hover_images[i] = load_archive_image(kButtons[i].lit);
    }

    // An entry kept from an earlier opening is reused. Otherwise the first seen entry is taken, or
    // current_entry stays 0 when none is seen.
    if (d.current_entry == 0) {
        for (int32_t n = 1; n <= d.entry_count; ++n) {
            if (seen(n)) {
                d.current_entry = n;
                break;
            }
        }
    }
    d.hovered = 0;
    d.action = DICTIONARY_SCROLL_NONE;
    // Passes 0 because create_dictionary_graphs, just below, makes every graph.
    load_dictionary_entry(0);
    create_dictionary_graphs();
    screen_state.overlay_screen = OVERLAY_DICTIONARY;
}

void load_dictionary_entry(int32_t remake_graphs) {
    DictionaryScreen& d = dictionary_screen;
    const std::string key = dictionary_entry_label(d.current_entry);
    int first = -1;
    for (int i = 0; i < d.lines.count(); ++i) {
        // The label match ignores case; the entry's lines run up to the next line starting with
        // ':', and empty lines become blank rows.
        if (equals_ignore_case(d.lines.at(i), key)) {
            first = i + 1;
            break;
        }
    }
    // A missing label leaves the previous text, picture and scroll untouched.
    if (first == -1) return;
    int end = first;
    while (end < d.lines.count() && (d.lines.at(end).empty() || d.lines.at(end)[0] != ':'))
        ++end;
    // An entry taller than a picture can be keeps the lines that fit.
    const int k = std::min(end - first, kMaxImageSide / LINE_HEIGHT);

    free_image(d.text_image);
    d.text_height = LINE_HEIGHT * k;
    d.scroll = 0;
    // An empty section makes no new text image, and text_height 0 keeps it from being drawn.
    if (k > 0) {
        d.text_image = dxlib_make_soft_image(TEXT_WIDTH, d.text_height);
        dxlib_fill_soft_image(d.text_image, 0, 0, 0, 0);
        for (int i = 0; i < k; ++i) {
            const std::string& line = d.lines.at(first + i);
            if (!line.empty())
                draw_outlined_text(line, 0, LINE_HEIGHT * i, d.text_image, WHITE, TEXT_SIZE,
                                   TEXT_SIZE);
        }
    }
    free_image(d.entry_image);
    d.entry_image = load_archive_image(dictionary_entry_picture(d.current_entry));
    // Callers pass 0 when create_dictionary_graphs will make the graphs afterwards.
    if (remake_graphs == 0) return;
    remake_graph(d.text_graph, d.text_image);
    remake_graph(d.entry_graph, d.entry_image);
}

void create_dictionary_graphs() {
    DictionaryScreen& d = dictionary_screen;
    remake_graph(d.base_graph, d.base_image);
    remake_graph(d.entry_graph, d.entry_image);
    remake_graph(d.text_graph, d.text_image);
    for (int i = 0; i < DICTIONARY_BUTTONS; ++i)
        remake_graph(d.hover_graphs[i], d.hover_images[i]);
}

void draw_dictionary() {
    const DictionaryScreen& d = dictionary_screen;
    const int32_t lx = frame_state.letterbox_x, ly = frame_state.letterbox_y;
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    if (d.base_graph != -1) dxlib_draw_graph(lx, ly, d.base_graph, 0);
    if (d.entry_graph != -1) dxlib_draw_graph(lx + PICTURE_X, ly + PICTURE_Y, d.entry_graph, 1);
    // Draws the view height, or only what is left of the text below the scroll.
    const int32_t shown = std::min(VIEW_HEIGHT, d.text_height - d.scroll);
    if (d.text_graph != -1 && shown > 0)
        dxlib_draw_rect_graph(lx + TEXT_X, ly + TEXT_Y, 0, d.scroll, TEXT_WIDTH, shown,
                              d.text_graph, 1);
    if (scrolls() && d.hover_graphs[0] != -1) {
        // With scroll 300 of 600 the knob sits at 60 + 510 / 2 = 315.
        const int64_t y = KNOB_TOP + int64_t{d.scroll} * BAR_TRAVEL / max_scroll();
        dxlib_draw_graph(lx + KNOB_X, ly + static_cast<int32_t>(y), d.hover_graphs[0], 1);
    }
    // Button 1's graph is the knob drawn above, so hovering the bar lights nothing.
    if (d.hovered >= PREVIOUS && d.hovered <= DOWN && d.hover_graphs[d.hovered - 1] != -1) {
        const Button& b = kButtons[d.hovered - 1];
        dxlib_draw_graph(lx + b.x1, ly + b.y1, d.hover_graphs[d.hovered - 1], 1);
    }
}

void hover_dictionary() {
    DictionaryScreen& d = dictionary_screen;
    // While dragging, the scroll follows the mouse and the hit test is skipped.
    if (d.action == DICTIONARY_SCROLL_DRAG) {
        scroll_to_mouse();
        return;
    }
    const int32_t mx = frame_state.mouse_x, my = frame_state.mouse_y;
    for (int i = 0; i < DICTIONARY_BUTTONS; ++i) {
        const Button& b = kButtons[i];
        if (mx >= b.x1 && mx < b.x2 && my >= b.y1 && my < b.y2) {
            d.hovered = i + 1;
            return;
        }
    }
}

void click_dictionary(int32_t flags) {
    DictionaryScreen& d = dictionary_screen;
    // The right button closes the screen whatever is hovered.
    if ((flags & kMouseRight) != 0 || d.hovered == EXIT) {
        close_dictionary();
        return;
    }
    switch (d.hovered) {
        // A press on the bar jumps to the mouse and drags until release_dictionary.
        case BAR:
            if (scrolls()) {
                d.action = DICTIONARY_SCROLL_DRAG;
                scroll_to_mouse();
            }
            break;
        case PREVIOUS:
            move_to_seen([](int64_t c, int64_t n, int64_t i) { return c + n - i - 1; });
            break;
        case NEXT:
            move_to_seen([](int64_t c, int64_t, int64_t i) { return c + i - 1; });
            break;
        case UP:
            d.action = DICTIONARY_SCROLL_UP;
            break;
        case DOWN:
            d.action = DICTIONARY_SCROLL_DOWN;
            break;
        default:
            break;
    }
}

void release_dictionary() {
    dictionary_screen.action = DICTIONARY_SCROLL_NONE;
}

// Moves 8 pixels each frame while an arrow is held; drags are handled in hover_dictionary.
void update_dictionary() {
    const DictionaryScreen& d = dictionary_screen;
    if (!scrolls()) return;
    if (d.action == DICTIONARY_SCROLL_UP) set_scroll(int64_t{d.scroll} - SCROLL_STEP);
    if (d.action == DICTIONARY_SCROLL_DOWN) set_scroll(int64_t{d.scroll} + SCROLL_STEP);
}

void wheel_dictionary() {
    const DictionaryScreen& d = dictionary_screen;
    if (!scrolls()) return;
    // Towards the player reads on down the text.
    if (frame_state.wheel < 0)
        set_scroll(int64_t{d.scroll} + WHEEL_STEP);
    else
        set_scroll(int64_t{d.scroll} - WHEEL_STEP);
}

// current_entry is not reset, so reopening returns to the same entry.
void close_dictionary() {
    DictionaryScreen& d = dictionary_screen;
    free_graph(d.base_graph);
    free_graph(d.entry_graph);
    free_graph(d.text_graph);
    free_image(d.base_image);
    free_image(d.entry_image);
    free_image(d.text_image);
    for (int i = 0; i < DICTIONARY_BUTTONS; ++i) {
        free_graph(d.hover_graphs[i]);
        free_image(d.hover_images[i]);
    }
    d.lines.clear();
    d.text_height = 0;
    d.scroll = 0;
    d.hovered = 0;
    d.action = DICTIONARY_SCROLL_NONE;
    screen_state.overlay_screen = OVERLAY_NONE;
}

const ScreenHandlerSet kDictionaryScreen = {
    .frame = update_dictionary,
    .click = takes<click_dictionary>,
    .release = release_dictionary,
    .hover = hover_dictionary,
    .wheel = takes<wheel_dictionary>,
    .draw = draw_dictionary,
    .close = close_dictionary,
    .create_graphs = create_dictionary_graphs,
};

}  // namespace vesk
