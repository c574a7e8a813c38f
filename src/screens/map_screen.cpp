/*
 * Runs two screens on the shared map_screen state, chosen by map_flag: a course select (0) when
 * opened with an empty name, and a map (1) otherwise. The course select composes its base from
 * panels and one mark per past choice, lets the mouse pick course 1-3, and on a press stores the
 * course and starts a fade that draw_course_select advances until close_map_screen counts the
 * choice. The map reads its size, buttons and regions from the mapctrl script, hover picks a
 * button or region, and a press swaps the base picture between the map and numbered page pictures.
 * create_map_graphs remakes every graph from the images.
 */
#include "screens/map_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "data/archive_images.h"
#include "data/saves.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/snapshot.h"
#include "scene/transitions.h"
#include "screens/game_hooks.h"
#include "script/fields.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"

namespace vesk {

MapScreenState map_screen;

namespace {

constexpr int DEFINITION_SLOT = 1;
constexpr int V_THIRD_COURSE_OPEN = 200;
// Shares 200 with V_THIRD_COURSE_OPEN; the counts sit at 201-203 because k starts at 1.
constexpr int V_COURSE_COUNT = 200;  // + course 1-3: times chosen
constexpr int V_LAST_COURSE = 204;
// The fade starts at 1 and gains 8 per frame; alpha is 384 minus the fade clamped to 255, so it
// stays opaque through frame 16 and the screen closes on frame 48, when the fade reaches 385.
constexpr int32_t FADE_STEP = 8;
constexpr int32_t FADE_END = 384;
// Bit 32 of the fade flips every four frames, blinking the next mark.
constexpr int32_t MARK_BLINK = 32;

// Picture roles.
constexpr int MAP_LIT = 0;

constexpr char kMapDefinition[] = "mapctrl";

int16_t& v(int n) {
    return vars.v_vars[n];
}

// The old base image is freed before the new one loads, and its graph is remade at once.
void set_base(std::string_view name) {
    MapScreenState& m = map_screen;
    free_image(m.base_image);
    m.base_image = load_archive_image(name);
    remake_graph(m.base_graph, m.base_image);
}

bool region_exists(int32_t n) {
    return n >= 1 && n < MAP_REGION_COUNT && map_screen.region_present[n] != 0;
}

// Each slot is freed before reloading, so switching between the course and map sets drops the
// previous pictures.
void load_pictures(const char* const (&names)[MAP_LOADED_PICTURES]) {
    for (int i = 0; i < MAP_LOADED_PICTURES; ++i) {
        free_image(map_screen.pictures[i]);
        map_screen.pictures[i] = load_archive_image(names[i]);
    }
}

// The picture is loaded only to blend it into dst, then freed.
void blend_and_free(int32_t dst, CoursePoint at, std::string_view name) {
    int32_t image = load_archive_image(name);
    alpha_blend_image_clipped(dst, at.x, at.y, image);
    free_image(image);
}

void open_course_select() {
    MapScreenState& m = map_screen;
    // The third course opens once courses 1 and 2 were each chosen six times (slots 201 and 202);
    // nothing here clears the flag.
    if (v(201) >= 6 && v(202) >= 6) v(V_THIRD_COURSE_OPEN) = 1;
    set_base(COURSE_BASE_PICTURE);
    blend_and_free(m.base_image, COURSE_PANEL_AT[0], COURSE_PANEL_PICTURES[0]);
    blend_and_free(m.base_image, COURSE_PANEL_AT[1], COURSE_PANEL_PICTURES[1]);
    // Panel 3 shows picture 2 when the course is open, else picture 3.
    blend_and_free(m.base_image, COURSE_PANEL_AT[2],
                   COURSE_PANEL_PICTURES[v(V_THIRD_COURSE_OPEN) != 0 ? 2 : 3]);
    load_pictures(COURSE_PICTURES);
    // Course k draws one mark per time chosen, up to COURSE_MARKS, each COURSE_MARK_GAP further
    // right: two choices put marks at x and x + gap.
    for (int32_t k = 1; k <= 3; ++k)
        for (int32_t i = 0; i < COURSE_MARKS && i < v(V_COURSE_COUNT + k); ++i) {
            const int picture = course_mark_uses_d(k, i) ? COURSE_MARK_D : COURSE_MARK_E;
            alpha_blend_image_clipped(m.base_image, COURSE_MARK_AT[k - 1].x + COURSE_MARK_GAP * i,
                                      COURSE_MARK_AT[k - 1].y, m.pictures[picture]);
        }
    create_map_graphs();
    frame_loop.game_mode = GAME_MODE_MAP;
    auto_save();
    m.fade = 0;
}

// Lines of other kinds are skipped; a later line for the same button or region overwrites the
// earlier one.
void read_map_definition(const std::vector<std::string>& lines) {
    MapScreenState& m = map_screen;
    for (const std::string& raw : lines) {
        const MapLine line = read_map_line(raw);
        const int32_t* f = line.values;
        switch (line.kind) {
            case MapLine::size:
                m.region_w = f[0];
                m.region_h = f[1];
                break;
            case MapLine::button:
                m.buttons[line.index] = MapButton{1, f[0], f[1], f[2], f[3]};
                break;
            case MapLine::region:
                m.region_present[line.index] = 1;
                m.region_x[line.index] = f[0];
                m.region_y[line.index] = f[1];
                break;
            case MapLine::other:
                break;
        }
    }
}

// Buttons are cleared first so only those in this definition show; if the definition fails to load
// the game mode does not change and map_flag stays 0.
void open_map(std::string_view) {
    MapScreenState& m = map_screen;
    for (MapButton& b : m.buttons)
        b.present = 0;
    if (load_script_slot(kMapDefinition, DEFINITION_SLOT) != 0) return;
    m.map_flag = 1;
    read_map_definition(script_slot(DEFINITION_SLOT)->string_pool.items);
    set_base(MAP_BASE_PICTURE);
    load_pictures(MAP_PICTURES);
    create_map_graphs();
    frame_loop.game_mode = GAME_MODE_MAP;
}

bool holds(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}

// Hover id of the first..last buttons present under the mouse (a later one wins), or 0.
int32_t button_under(int32_t x, int32_t y, int first, int last) {
    int32_t id = 0;
    for (int i = first; i <= last; ++i) {
        const MapButton& b = map_screen.buttons[i];
        if (b.present && holds(x, y, b.left, b.top, b.right, b.bottom)) id = MAP_BUTTON_ID + i;
    }
    return id;
}

// Hover is cleared until the next mouse move finds a control again.
void show_base_map() {
    MapScreenState& m = map_screen;
    m.page_flag = 0;
    m.busy = 1;
    set_base(MAP_BASE_PICTURE);
    m.busy = 0;
    m.hover = 0;
}

// The page number picks the picture, so region 4 shows "page04".
void show_page(int32_t page) {
    map_screen.page = page;
    map_screen.page_flag = 1;
    set_base(map_page_picture(page));
}

// Only courses 1-3 and only before a fade has started; the stored course is counted when the fade
// ends and the screen closes.
void click_course_select() {
    MapScreenState& m = map_screen;
    if (m.hover < 1 || m.hover > 3 || m.fade != 0) return;
    v(V_LAST_COURSE) = static_cast<int16_t>(m.hover);
    m.fade = 1;
}

// A right press goes from a page back to the base map, or closes the screen from the base map. A
// left press on the base map closes on the second exit button, opens page 1 on the second next
// button, and opens a region's page on a region.
void click_map(int32_t flags) {
    MapScreenState& m = map_screen;
    if (flags & kMouseRight) {
        if (m.page_flag) {
            set_base(MAP_BASE_PICTURE);
            m.page_flag = 0;
        } else {
            close_map_screen();
        }
        return;
    }
    if (!(flags & kMouseLeft)) return;
    if (!m.page_flag) {
        if (m.hover == MAP_BUTTON_ID + MAP_BUTTON_EXIT2) {
            close_map_screen();
        } else if (m.hover == MAP_BUTTON_ID + MAP_BUTTON_NEXT2) {
            show_page(1);
        } else if (region_exists(m.hover)) {
            show_page(m.hover);
        }
        return;
    }
    switch (m.hover - MAP_BUTTON_ID) {
        case MAP_BUTTON_EXIT:
            show_base_map();
            break;
        // Next moves to the following region's page, or back to the base map once past the last
        // present region.
        case MAP_BUTTON_NEXT:
            ++m.page;
            if (region_exists(m.page))
                show_page(m.page);
            else
                show_base_map();
            break;
        // Back from page 1 returns to the base map.
        case MAP_BUTTON_BACK:
            --m.page;
            if (m.page == 0)
                show_base_map();
            else
                show_page(m.page);
            break;
        default:
            break;
    }
}

// Graphs of -1 are skipped; x and y are screen positions before the letterbox offset.
void draw_graph_at(int32_t x, int32_t y, int32_t graph, int trans) {
    if (graph != -1)
        dxlib_draw_graph(x + frame_state.letterbox_x, y + frame_state.letterbox_y, graph, trans);
}

void draw_map() {
    const MapScreenState& m = map_screen;
    const int32_t lx = frame_state.letterbox_x, ly = frame_state.letterbox_y;
    draw_graph_at(0, 0, m.base_graph, 0);
    if (m.page_flag) {
        for (int i = MAP_BUTTON_BACK; i <= MAP_BUTTON_NEXT; ++i) {
            const MapButton& b = m.buttons[i];
            if (!b.present) continue;
            const int picture =
                m.hover == MAP_BUTTON_ID + i ? MAP_BUTTON_LIT_PICTURE[i] : MAP_BUTTON_PICTURE[i];
            draw_graph_at(b.left, b.top, m.picture_graphs[picture], 1);
        }
        return;
    }
    // The hovered region is cut from the lit picture at the same place, region_w by region_h, so
    // the lit picture must match the base layout.
    if (region_exists(m.hover) && m.picture_graphs[MAP_LIT] != -1) {
        const int32_t x = m.region_x[m.hover], y = m.region_y[m.hover];
        dxlib_draw_rect_graph(x + lx, y + ly, x, y, m.region_w, m.region_h,
                              m.picture_graphs[MAP_LIT], 0);
    }
    // Index 3 has no key of its own; it would show the back pictures.
    for (int i = 3; i <= MAP_BUTTON_NEXT2; ++i) {
        const MapButton& b = m.buttons[i];
        if (!b.present) continue;
        const int picture =
            m.hover == MAP_BUTTON_ID + i ? MAP_BUTTON_LIT_PICTURE[i] : MAP_BUTTON_PICTURE[i];
        draw_graph_at(b.left, b.top, m.picture_graphs[picture], 1);
    }
}

void draw_course_select() {
    MapScreenState& m = map_screen;
    int32_t alpha = 255;
    // The fade advances inside the draw, so its length is counted in frames.
    if (m.fade != 0) {
        m.fade += FADE_STEP;
        alpha = std::clamp(FADE_END - m.fade, 0, 255);
    }
    dxlib_set_draw_blend_mode(kBlendAlpha, alpha);
    draw_graph_at(0, 0, m.base_graph, 0);
    const int32_t k = m.hover;
    if (k >= 1 && k <= 3) {
        draw_graph_at(COURSE_PANEL_AT[k - 1].x, COURSE_PANEL_AT[k - 1].y, m.picture_graphs[k - 1],
                      1);
        if (m.fade & MARK_BLINK) {
            // i is the count so far, so the blinking mark sits in the next free place.
            const int32_t i = v(V_COURSE_COUNT + k);
            const int picture = course_mark_uses_d(k, i) ? COURSE_MARK_D_NEXT : COURSE_MARK_E_NEXT;
            draw_graph_at(COURSE_MARK_AT[k - 1].x + COURSE_MARK_GAP * i, COURSE_MARK_AT[k - 1].y,
                          m.picture_graphs[picture], 1);
        }
    }
    dxlib_set_draw_blend_mode(kBlendNone, 255);
    // Closing from the draw is what counts the chosen course, in close_map_screen.
    if (m.fade >= FADE_END) close_map_screen();
}

}  // namespace

// Zero-padded to two digits: 3 gives "page03", 12 gives "page12".
std::string map_page_picture(int32_t page) {
    char name[32];
    std::snprintf(name, sizeof name, "page%02d", page);
    return name;
}

// Parses one definition line by its upper-cased first field: SIZE takes width and height, a button
// key takes left, top, right and bottom, a number takes a region's x and y; anything else stays
// other.
MapLine read_map_line(std::string_view raw) {
    MapLine line;
    if (raw.empty()) return line;
    const std::string key = to_upper_sjis(get_list_field(raw, 0));
    // Positions and sizes past the far bound would overflow the hit test's sums.
    const auto read_values = [&](int count) {
        for (int n = 0; n < count; ++n)
            line.values[n] = get_list_field_pixels(raw, n + 1);
    };
    if (key == "SIZE") {
        line.kind = MapLine::size;
        read_values(2);
        return line;
    }
    for (int i = 0; i < MAP_BUTTON_COUNT; ++i) {
        // Buttons with an empty key can never be set from the definition.
        if (*MAP_BUTTON_KEYS[i] == '\0' || key != MAP_BUTTON_KEYS[i]) continue;
        line.kind = MapLine::button;
        line.index = i;
        read_values(4);
        return line;
    }
    const int32_t n = parse_script_int(key);
    // Numbers outside 1-99 name no region.
    if (n < 1 || n >= MAP_REGION_COUNT) return line;
    line.kind = MapLine::region;
    line.index = n;
    read_values(2);
    return line;
}

// Clears the picture cache, starts a fade and hides the message window before either screen opens.
void open_map_screen(std::string_view name) {
    flush_picture_cache(0);
    start_transition(TRANSITION_FADE);
    system_word(S_WINDOW_SHOWN) = 0;
    map_screen.map_flag = 0;
    if (name.empty())
        open_course_select();
    else
        open_map(name);
}

// In the course select the hover freezes while the fade runs, and course 3 is ignored until open.
// On the map a region under the mouse overrides any button, and the highest numbered region wins.
void hover_map_screen() {
    MapScreenState& m = map_screen;
    const int32_t x = frame_state.mouse_x, y = frame_state.mouse_y;
    if (m.map_flag == 0) {
        if (m.fade != 0) return;
        m.hover = 0;
        for (int32_t k = 1; k <= 3; ++k) {
            if (k == 3 && v(V_THIRD_COURSE_OPEN) == 0) continue;
            const CoursePoint p = COURSE_PANEL_AT[k - 1];
            if (holds(x, y, p.x, p.y, p.x + COURSE_PANEL_W, p.y + COURSE_PANEL_H)) m.hover = k;
        }
        return;
    }
    if (m.page_flag) {
        m.hover = button_under(x, y, MAP_BUTTON_BACK, MAP_BUTTON_NEXT);
        return;
    }
    m.hover = button_under(x, y, 3, MAP_BUTTON_NEXT2);
    for (int32_t n = 1; n < MAP_REGION_COUNT; ++n)
        if (m.region_present[n] && holds(x, y, m.region_x[n], m.region_y[n],
                                         m.region_x[n] + m.region_w, m.region_y[n] + m.region_h))
            m.hover = n;
}

void click_map_screen(int32_t flags) {
    // Presses are ignored while busy is set.
    if (map_screen.busy) return;
    if (map_screen.map_flag == 0)
        click_course_select();
    else
        click_map(flags);
}

void draw_map_screen() {
    if (map_screen.map_flag == 0)
        draw_course_select();
    else
        draw_map();
}

void create_map_graphs() {
    MapScreenState& m = map_screen;
    remake_graph(m.base_graph, m.base_image);
    for (int i = 0; i < MAP_PICTURE_COUNT; ++i)
        remake_graph(m.picture_graphs[i], m.pictures[i]);
}

// Frees every picture and graph, then counts the course only when the course select's fade had
// started and V_LAST_COURSE holds 1-3.
void close_map_screen() {
    MapScreenState& m = map_screen;
    free_image(m.base_image);
    free_graph(m.base_graph);
    for (int i = 0; i < MAP_PICTURE_COUNT; ++i) {
        free_image(m.pictures[i]);
        free_graph(m.picture_graphs[i]);
    }
    const int32_t course = v(V_LAST_COURSE);
    if (m.map_flag == 0 && m.fade != 0 && course >= 1 && course <= 3) ++v(V_COURSE_COUNT + course);
    // A second close must not count the course again.
    m.fade = 0;
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
}

// Copies the current base image into the screen snapshot.
void compose_map_screen() {
    blit_image(snapshot.screen_snapshot, 0, 0, map_screen.base_image);
}

const ScreenHandlerSet kMapScreen = {
    .frame = game_hook_frame,
    .click = takes<click_map_screen>,
    .release = game_hook_mouse_up,
    .hover = hover_map_screen,
    .wheel = takes<game_hook_wheel>,
    .draw = draw_map_screen,
    .close = close_map_screen,
    .create_graphs = create_map_graphs,
    .compose_snapshot = compose_map_screen,
    .flags = SCREEN_OFFERS_SYSTEM_MENU,
};

}  // namespace vesk
