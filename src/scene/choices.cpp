/*
 * Opens, draws and closes the choice list and the click map, which share the single record
 * choice_menu: both use its count, rectangles and hovered entry. Opening reads the interpreter's
 * choice tables at the current block depth, or a named section of the `_MAP` script, and builds
 * soft images and their graphs. hover_choices and decide_choice then track the mouse and move the
 * story slot to the chosen target, closing the mode. The two handler sets at the end plug these
 * into the frame loop, including rebuilding graphs from the kept soft images and composing save
 * thumbnails.
 */
#include "scene/choices.h"

#include <string>
#include <vector>

#include "data/archive_images.h"
#include "data/saves.h"
#include "platform/graphs.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/picture_store.h"
#include "scene/renderer.h"
#include "scene/snapshot.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "script/fields.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/adventure_mode.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/font_setup.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"

namespace vesk {

// Entry indices go straight into the interpreter's tables (choice_enabled, the targets), so the
// two sizes must stay equal.
static_assert(CHOICE_MENU_ENTRIES == MAX_CHOICE_ITEMS);

// -1 is the "none" value every routine here tests for, so the zero defaults of the arrays are
// overwritten.
ChoiceMenu::ChoiceMenu() {
    for (int32_t i = 0; i < CHOICE_MENU_ENTRIES; ++i)
        for (int32_t k = 0; k < 2; ++k)
            text_images[i][k] = text_graphs[i][k] = -1;
}

ChoiceMenu choice_menu;

namespace {

constexpr int32_t DEFAULT_CHOICE_GAP = 20;
constexpr int32_t CHOICE_TRANSITION = 2;
constexpr int DEFINITION_SLOT = 1;

constexpr char kMapDefinition[] = "_MAP";
constexpr char kOldMapRules[] = "#RULE_MAP_OLD";
// "CMAP " + name + " is missing"
constexpr char kMissingMapPrefix[] = "CMAP ";
constexpr char kMissingMapSuffix[] = "\x82\xaa\x82\xc8\x82\xa2";

int32_t graph_of(int32_t image) {
    // None passes through as none, so callers need not test for a missing soft image.
    return image == -1 ? -1 : dxlib_create_graph_from_soft_image(image);
}

void make_plate_graphs() {
    ChoiceMenu& m = choice_menu;
    free_graph(m.plate_graph);
    free_graph(m.hover_plate_graph);
    m.plate_graph = graph_of(message_window.choice_plate_image);
    m.hover_plate_graph = graph_of(message_window.choice_plate_hover_image);
}

int32_t entry_count() {
    const int32_t n = choice_menu.count;
    // Clamped to 0..CHOICE_MENU_ENTRIES, so loops over the fixed arrays stay in range whatever
    // count holds.
    return n < 0 ? 0 : (n > CHOICE_MENU_ENTRIES ? CHOICE_MENU_ENTRIES : n);
}

void jump_to_choice(int32_t target) {
    // Only story slot 0 moves; when it is missing, the mode still closes.
    ScriptSlot* story = script_slot(0);
    if (story != nullptr) story->position = target;
    // The open mode's own close runs, then the game returns to adventure mode either way.
    if (frame_loop.game_mode == GAME_MODE_CLICK_MAP)
        close_click_map();
    else
        close_choice_menu();
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
}

// The choice tables of the current depth, or nullptr when the depth lies outside them.
int32_t* current_targets() {
    // The depth is read when the choice is decided, not kept from when the menu opened.
    const int32_t depth = script_state.block_depth;
    if (depth < 0 || depth >= CHOICE_DEPTHS) return nullptr;
    return script_state.choice_targets[depth];
}

// Reads the region lines of a map section, from `first` up to the next ':' line.
void read_map_section(const std::vector<std::string>& lines, size_t first, bool old_rules,
                      std::string& base, std::string& hover) {
    ChoiceMenu& m = choice_menu;
    int32_t item = 0;
    int32_t regions = 0;
    for (size_t i = first; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A line starting with ':' heads the next section and ends this one.
        if (!line.empty() && line[0] == ':') break;
        // A GRA line names the base and hover pictures (fields 1 and 2) and takes no item number.
        if (line.compare(0, 4, "GRA:") == 0) {
            base = get_list_field(line, 1);
            hover = get_list_field(line, 2);
            continue;
        }
        // Region line k belongs to choice item k; items beyond the tables have no region.
        const int32_t k = item++;
        // A region is made only under the old rules and only for enabled items; otherwise the line
        // is counted and skipped. Without the old-rules marker the map therefore has no entries.
        if (!old_rules || k >= MAX_CHOICE_ITEMS || script_state.choice_enabled[k] == 0) continue;
        // Regions fill compactly: with only items 0 and 2 enabled, item 2's line becomes region 1.
        if (regions >= CHOICE_MENU_ENTRIES) continue;
        const int32_t r = regions++;
        ClickMapRegion& region = m.regions[r];
        // A leading '*' selects the slow fade-out that draw_click_map runs.
        region.fade = !line.empty() && line[0] == '*' ? 1 : 0;
        region.counter = 0;
        // Held within the far bound: the drawing takes the box's width and height.
        m.left[r] = get_list_field_pixels(line, 1);
        m.top[r] = get_list_field_pixels(line, 2);
        m.right[r] = get_list_field_pixels(line, 3);
        m.bottom[r] = get_list_field_pixels(line, 4);
        const std::string sx = get_list_field(line, 5);
        const std::string sy = get_list_field(line, 6);
        // An empty source field takes the region's own corner, so the highlight is cut from the
        // hover picture at the same place.
        region.source_x = sx.empty() ? m.left[r] : bound_pixels(parse_script_int(sx));
        region.source_y = sy.empty() ? m.top[r] : bound_pixels(parse_script_int(sy));
    }
    // The count is the number of regions made, not of lines read.
    m.count = regions;
}

}  // namespace

// Every pair is freed, not only the shown entries, since an earlier menu may have made more.
void free_choice_texts() {
    ChoiceMenu& m = choice_menu;
    for (int32_t i = 0; i < CHOICE_MENU_ENTRIES; ++i)
        for (int32_t k = 0; k < 2; ++k) {
            free_graph(m.text_graphs[i][k]);
            free_image(m.text_images[i][k]);
        }
}

void open_choice_menu() {
    ChoiceMenu& m = choice_menu;
    ConfigSlots& c = config.config_slots;
    const int32_t depth = script_state.block_depth;
    const bool depth_ok = depth >= 0 && depth < CHOICE_DEPTHS;
    // Outside the tables no choices are shown, yet the menu still opens with zero entries.
    int32_t count = depth_ok ? script_state.choice_counts[depth] : 0;
    if (count < 0) count = 0;
    if (count > CHOICE_MENU_ENTRIES) count = CHOICE_MENU_ENTRIES;
    m.count = count;

    // The speaker name is kept only while the name plate is on screen.
    if (message_text.name_plate_state != NAME_PLATE_SHOWN) message_text.speaker_name.clear();
    start_transition(CHOICE_TRANSITION);
    make_plate_graphs();

    int32_t w = 0, h = 0;
    // The plate's size sets every entry's size; without a plate, w and h stay 0.
    if (message_window.choice_plate_image != -1)
        dxlib_get_soft_image_size(message_window.choice_plate_image, &w, &h);

    int32_t cy = c[SLOT_CHOICE_CENTER_Y];
    // The default centre is half the game height when the S_WINDOW_SHOWN word is 0, else half of
    // window 0's top position.
    if (cy == 0)
        cy = system_word(S_WINDOW_SHOWN) == 0 ? frame_state.game_height / 2 : c[SLOT_WINDOW0_Y] / 2;
    // The computed defaults are kept for later menus.
    if (c[SLOT_CHOICE_X] == 0) c[SLOT_CHOICE_X] = (frame_state.game_width - w) / 2;
    if (c[SLOT_CHOICE_GAP] == 0) c[SLOT_CHOICE_GAP] = DEFAULT_CHOICE_GAP;
    const int32_t x = c[SLOT_CHOICE_X];
    const int32_t gap = c[SLOT_CHOICE_GAP];

    // The character step is the glyph cell width plus four pixels.
    const int32_t char_width = font_setup.glyph_cell_width + 4;
    // Index 0 is the normal colour and 1 the hovered one, matching CHOICE_TEXT_NORMAL and
    // CHOICE_TEXT_HOVERED.
    const int32_t colours[2] = {system_word(S_TEXT_COLOUR + 2), system_word(S_TEXT_COLOUR + 3)};
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = 0; k < 2; ++k) {
            int32_t& image = m.text_images[i][k];
            // The soft image is reused across menus; only its graph is made again.
            free_graph(m.text_graphs[i][k]);
            // Without a plate there is nothing to draw the text into.
            if (image == -1 && w > 0 && h > 0) image = dxlib_make_soft_image(w, h);
            if (image == -1) continue;
            // Cleared to transparent black so text from an earlier menu does not show through.
            dxlib_fill_soft_image(image, 0, 0, 0, 0);
            draw_centered_tagged_text(script_state.choice_texts[depth][i], c[SLOT_CHOICE_TEXT_Y],
                                      char_width, image, colours[k]);
            m.text_graphs[i][k] = graph_of(image);
        }
        // Entries stack at steps of h + gap around cy. With h 40, gap 20, count 3 and cy 240, half
        // of 3 x 60 is 90, so the tops are 150, 210 and 270.
        m.top[i] = cy + (h + gap) * i - (count * (h + gap)) / 2;
        m.bottom[i] = m.top[i] + h;
        m.left[i] = x;
        m.right[i] = x + w;
    }
    frame_loop.game_mode = GAME_MODE_CHOICE;
    // The auto-save runs only after the mode has been set to the menu.
    auto_save();
}

void open_click_map(std::string_view name) {
    ChoiceMenu& m = choice_menu;
    script_state.choice_cancel_pc = 0;
    // The map auto-saves only in saving mode 1, while the choice menu always does.
    if (system_word(S_SAVING_MODE) == 1) auto_save();
    // A nonzero result means the definition did not load; the current mode stays.
    if (load_script_slot(kMapDefinition, DEFINITION_SLOT) != 0) return;
    const std::vector<std::string>& lines = script_slot(DEFINITION_SLOT)->string_pool.items;
    // The first line chooses the rule set for the whole file.
    const bool old_rules = !lines.empty() && lines[0] == kOldMapRules;

    // Sections are headed ':NAME' and compared without regard to case.
    const std::string section = ":" + to_upper_sjis(name);
    size_t at = 0;
    while (at < lines.size() && !equals_ignore_case(lines[at], section))
        ++at;
    if (at == lines.size()) {
        report_script_error(report_runtime,
                            kMissingMapPrefix + std::string(name) + kMissingMapSuffix);
        // On a missing section the game mode is left unchanged.
        m.hovered = 0;
        return;
    }
    std::string base, hover;
    read_map_section(lines, at + 1, old_rules, base, hover);
    frame_loop.game_mode = GAME_MODE_CLICK_MAP;

    // The previous map's graphs and images are freed before loading, so only this map's pictures
    // remain.
    free_graph(m.map_base_graph);
    free_graph(m.map_hover_graph);
    free_image(m.map_base_image);
    free_image(m.map_hover_image);
    if (!base.empty()) m.map_base_image = load_archive_image(base);
    if (!hover.empty()) m.map_hover_image = load_archive_image(hover);
    m.map_base_graph = graph_of(m.map_base_image);
    m.map_hover_graph = graph_of(m.map_hover_image);
}

void close_choice_menu() {
    ChoiceMenu& m = choice_menu;
    free_graph(m.plate_graph);
    free_graph(m.hover_plate_graph);
    free_choice_texts();
    script_state.choice_cancel_pc = 0;
    m.count = 0;
    m.hovered = 0;
    // Skipping stays on only when SETTING_KEEP_SKIP_AFTER_CHOICE is set.
    if (setting(SETTING_KEEP_SKIP_AFTER_CHOICE) == 0) {
        message_text.skip_active = 0;
        message_text.skip_toggle = 0;
    }
    end_message_page();
}

void close_click_map() {
    ChoiceMenu& m = choice_menu;
    script_state.choice_cancel_pc = 0;
    m.hovered = 0;
    // Counters are reset so a reopened map starts with no highlight still fading.
    for (ClickMapRegion& r : m.regions)
        r.counter = 0;
    // The map stays on screen until the next background replaces this graph.
    if (m.map_base_graph != -1) {
        // The base graph now belongs to the background, so it is not freed here. Setting -1 keeps
        // the free and rebuild paths from touching it.
        hand_over_background_graph(m.map_base_graph);
        m.map_base_graph = -1;
    }
    free_graph(m.map_hover_graph);
    free_graph(m.map_third_graph);
    free_image(m.map_base_image);
    free_image(m.map_hover_image);
    free_image(m.map_third_image);
}

void draw_choice_menu() {
    const ChoiceMenu& m = choice_menu;
    // Rectangles are in game coordinates; the letterbox offset moves them onto the window.
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    for (int32_t i = 0; i < entry_count(); ++i) {
        const bool hovered = m.hovered == i + 1;
        const int32_t plate =
            hovered && m.hover_plate_graph != -1 ? m.hover_plate_graph : m.plate_graph;
        const int32_t x = m.left[i] + ox, y = m.top[i] + oy;
        if (plate != -1) dxlib_draw_graph(x, y, plate, 1);
        const int32_t text = m.text_graphs[i][hovered ? CHOICE_TEXT_HOVERED : CHOICE_TEXT_NORMAL];
        if (text != -1) dxlib_draw_graph(x, y, text, 1);
    }
}

void draw_click_map() {
    ChoiceMenu& m = choice_menu;
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    if (m.map_base_graph != -1) dxlib_draw_graph(ox, oy, m.map_base_graph, 0);
    // draw_scene_objects(1) runs between the base and the highlights, and draw_scene_objects(2)
    // runs after them.
    draw_scene_objects(1);
    for (int32_t i = 0; i < entry_count(); ++i) {
        ClickMapRegion& r = m.regions[i];
        int32_t opacity = 0;
        if (m.hovered == i + 1) {
            // While hovered, the counter is held at full and the highlight is drawn opaque.
            r.counter = CLICK_MAP_HIGHLIGHT_FULL;
            opacity = 255;
        } else if (r.counter > 0) {
            // Once the mouse leaves, a fading region loses one sixteenth per draw and takes 16
            // draws to go out. Any other region is drawn once more, then drops to 0.
            opacity = r.counter * 16;
            r.counter -= r.fade != 0 ? 1 : CLICK_MAP_HIGHLIGHT_FULL;
            if (r.counter < 0) r.counter = 0;
        }
        const int32_t w = m.right[i] - m.left[i], h = m.bottom[i] - m.top[i];
        if (opacity == 0 || w <= 0 || h <= 0 || m.map_hover_graph == -1) continue;
        dxlib_set_draw_blend_mode(kBlendAlpha, opacity);
        dxlib_draw_rect_graph(m.left[i] + ox, m.top[i] + oy, r.source_x, r.source_y, w, h,
                              m.map_hover_graph, 1);
    }
    // Full opacity is restored so later drawing is not blended at the last highlight's level.
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    draw_scene_objects(2);
}

void forget_choice_graphs() {
    ChoiceMenu& m = choice_menu;
    // The graphs are only marked none, without freeing; the soft images stay for the rebuild.
    m.plate_graph = m.hover_plate_graph = -1;
    for (auto& pair : m.text_graphs)
        pair[0] = pair[1] = -1;
    m.map_base_graph = m.map_hover_graph = m.map_third_graph = -1;
}

void rebuild_choice_graphs() {
    ChoiceMenu& m = choice_menu;
    make_plate_graphs();
    // Only shown entries get graphs again, while text images beyond entry_count stay as they are.
    for (int32_t i = 0; i < entry_count(); ++i)
        for (int32_t k = 0; k < 2; ++k) {
            free_graph(m.text_graphs[i][k]);
            m.text_graphs[i][k] = graph_of(m.text_images[i][k]);
        }
}

void rebuild_click_map_graphs() {
    ChoiceMenu& m = choice_menu;
    free_graph(m.map_base_graph);
    free_graph(m.map_hover_graph);
    free_graph(m.map_third_graph);
    m.map_base_graph = graph_of(m.map_base_image);
    m.map_hover_graph = graph_of(m.map_hover_image);
    m.map_third_graph = graph_of(m.map_third_image);
}

void decide_choice(int32_t buttons) {
    const ChoiceMenu& m = choice_menu;
    // A right press with a cancel target set leaves through it, ahead of a left press in the same
    // bits.
    if ((buttons & 2) != 0 && script_state.choice_cancel_pc != 0) {
        jump_to_choice(script_state.choice_cancel_pc);
        return;
    }
    // A left press counts only over an entry; hovered is 1-based, so entry 1 selects targets[0].
    if ((buttons & 1) == 0 || m.hovered < 1 || m.hovered > entry_count()) return;
    const int32_t* targets = current_targets();
    // There is no jump when the depth lies outside the tables.
    if (targets == nullptr) return;
    play_system_se(SYSTEM_SOUND_DECIDE);
    jump_to_choice(targets[m.hovered - 1]);
}

void hover_choices() {
    ChoiceMenu& m = choice_menu;
    const int32_t x = frame_state.mouse_x, y = frame_state.mouse_y;
    int32_t hovered = 0;
    // Where rectangles overlap, the first entry containing the point wins.
    for (int32_t i = 0; i < entry_count() && hovered == 0; ++i)
        if (x >= m.left[i] && x < m.right[i] && y >= m.top[i] && y < m.bottom[i]) hovered = i + 1;
    // The hover sound plays on entering an entry, not on leaving to none.
    if (hovered != 0 && hovered != m.hovered) play_system_se(SYSTEM_SOUND_HOVER);
    m.hovered = hovered;
}

namespace {

// The quick buttons stay above the choice list.
bool click_choice_list(int32_t buttons) {
    // A quick button under the press takes it, and the choice is not decided.
    if (!click_quick_button()) decide_choice(buttons);
    return true;
}

void hover_choice_list() {
    update_quick_button_hover();
    hover_choices();
}

void rebuild_choice_mode_graphs() {
    rebuild_scene_layers();
    rebuild_choice_graphs();
}

// Each shown choice: its plate, then its text as shown without the mouse over it.
void compose_choice_snapshot() {
    const ChoiceMenu& m = choice_menu;
    // Built from the soft images, in game coordinates without the letterbox offset.
    const int32_t count = m.count < CHOICE_MENU_ENTRIES ? m.count : CHOICE_MENU_ENTRIES;
    for (int32_t i = 0; i < count; ++i) {
        alpha_blend_image_clipped(snapshot.screen_snapshot, m.left[i], m.top[i],
                                  message_window.choice_plate_image);
        alpha_blend_image_clipped(snapshot.screen_snapshot, m.left[i], m.top[i],
                                  m.text_images[i][CHOICE_TEXT_NORMAL]);
    }
}

// The click map's base picture stands for the scene in a save thumbnail.
void compose_click_map_snapshot() {
    // Base, then the same two object passes as draw_click_map, without the highlights.
    alpha_blend_image_clipped(snapshot.screen_snapshot, 0, 0, choice_menu.map_base_image);
    blend_scene_objects(1);
    blend_scene_objects(2);
}

}  // namespace

// The list is drawn over the scene; kClickMapMode lacks that flag and draws its own base picture.
const ScreenHandlerSet kChoiceMode = {
    .click = click_choice_list,
    .hover = hover_choice_list,
    .wheel = adventure_wheel,
    .draw = draw_choice_menu,
    .close = close_choice_menu,
    .create_graphs = rebuild_choice_mode_graphs,
    .compose_snapshot = compose_choice_snapshot,
    .flags = SCREEN_OVER_SCENE | SCREEN_OFFERS_SYSTEM_MENU,
};

// Hover and deciding are shared with the choice list; drawing, closing, graph rebuilding and the
// thumbnail are the map's own.
const ScreenHandlerSet kClickMapMode = {
    .click = takes<decide_choice>,
    .hover = hover_choices,
    .wheel = adventure_wheel,
    .draw = draw_click_map,
    .close = close_click_map,
    .create_graphs = rebuild_click_map_graphs,
    .compose_snapshot = compose_click_map_snapshot,
    .flags = SCREEN_OFFERS_SYSTEM_MENU,
};

}  // namespace vesk
