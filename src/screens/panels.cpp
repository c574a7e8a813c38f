/*
 * Runs one modal panel held in panel_state. open_system_panel loads the panel and button pictures,
 * renders the text into a soft image and places the buttons. create_system_panel_graphs turns
 * those soft images into graphs and can be called again to remake them. Each frame
 * draw_system_panel draws the panel and, for the name entry, polls the key input.
 * hover_system_panel and click_system_panel pick and press a button, and a yes runs the work of
 * the panel's kind; close_system_panel frees the pictures and marks no panel open.
 */
#include "screens/panels.h"

#include <string>
#include <vector>

#include "data/archive_images.h"
#include "data/archives.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/key_input.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "screens/gallery_viewer.h"
#include "screens/save_load.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/startup.h"

namespace vesk {

PanelState panel_state;

namespace {

// Passed as the name field's length in bytes. accept_name takes only two-byte characters, so this
// holds six of them.
constexpr int kNameBytes = 12;
constexpr int kTitleTransition = 133;  // a 600 ms fade

// In PanelButton order: OK, OK lit, yes, yes lit, no, no lit.
constexpr std::string_view kButtonNames[PANEL_BUTTON_COUNT] = {
    "sys_panel_o1", "sys_panel_o2", "sys_panel_y1", "sys_panel_y2", "sys_panel_n1", "sys_panel_n2",
};

void free_pictures() {
    PanelState& p = panel_state;
    free_image(p.background);
    free_graph(p.background_graph);
    free_image(p.panel);
    free_graph(p.panel_graph);
    free_image(p.text_image);
    free_graph(p.text_graph);
    for (int i = 0; i < PANEL_BUTTON_COUNT; ++i) {
        free_image(p.buttons[i]);
        free_graph(p.button_graphs[i]);
    }
}

// A missing picture (-1) stays -1 as a graph, so draw_at skips it.
int32_t graph_of(int32_t image) {
    return image == -1 ? -1 : dxlib_create_graph_from_soft_image(image);
}

// The key input is made active so typing goes into it. Its handle is kept for checking, drawing
// and deleting it.
void make_key_input() {
    panel_state.key_input = dxlib_make_key_input(kNameBytes, 1, 0, 0, 0);
    dxlib_set_active_key_input(panel_state.key_input);
}

// The name being edited, or nullptr when the script gave an index outside 0-3.
std::string* edited_name() {
    const int32_t i = command_state.name_entry_index;
    return i >= 0 && i < 4 ? &config.config_slots.text[SLOT_CHARACTER_NAME + i] : nullptr;
}
// A static empty string lets an out-of-range index still return a reference.
const std::string& default_name() {
    static const std::string none;
    const int32_t i = command_state.name_entry_index;
    return i >= 0 && i < 4 ? config.config_slots.text[SLOT_DEFAULT_CHARACTER_NAME + i] : none;
}

// Only full-width names are taken.
bool all_double_byte(std::string_view text) {
    // Steps two bytes from each lead byte. A single-byte character fails, and so does a lead byte
    // left without its trail byte, because i then passes the end. Empty text passes.
    size_t i = 0;
    while (i < text.size()) {
        if (!is_lead_byte(static_cast<uint8_t>(text[i]))) return false;
        i += 2;
    }
    return i == text.size();
}

// An empty field takes the default name. Rejected text leaves the panel open for a new try.
void accept_name() {
    std::string text;
    dxlib_get_key_input_string(&text, panel_state.key_input);
    if (text.empty()) text = default_name();
    if (!all_double_byte(text)) {
        // The next frame starts an empty field.
        dxlib_init_key_input();
        return;
    }
    if (std::string* name = edited_name()) *name = text;
    // Runs even when edited_name gave nothing, so the changed flags are still updated.
    save_character_names();
    close_system_panel();
}

// Cancelling puts the default name back for the edited slot.
void cancel_name() {
    if (std::string* name = edited_name()) *name = default_name();
    save_character_names();
    close_system_panel();
}

// Only these kinds do anything on yes. The name entry, the saved notice and the cannot-save panel
// fall to default.
void run_yes_action() {
    switch (panel_state.panel_kind) {
        case PANEL_EXIT:
            reset_to_adventure_mode();
            shell.quit_requested = 1;
            break;
        case PANEL_TITLE:
            // Leaves any special mode, clears the saving mode, and fades to S000, waiting for the
            // fade to finish before the title script starts.
            reset_to_adventure_mode();
            system_word(S_SAVING_MODE) = 0;
            set_background("S000", kTitleTransition);
            wait_transition_end();
            jump_to_script("stitle", 0);
            break;
        case PANEL_OVERWRITE_SAVE:
        case PANEL_DELETE_SAVE:
        case PANEL_LOAD:
        case PANEL_OVERWRITE_COPY:
            apply_save_confirmation();
            break;
        case PANEL_END_RECOLLECTION:
            leave_recollection();
            break;
        default:
            break;
    }
}

// Draws at game coordinates shifted by the letterbox offset. A -1 graph draws nothing.
void draw_at(int32_t x, int32_t y, int32_t graph) {
    if (graph != -1)
        dxlib_draw_graph(x + frame_state.letterbox_x, y + frame_state.letterbox_y, graph, 1);
}

// The counter is raised before this call, so frames 1-7 fade in (32 to 224), frames 8-23 are
// opaque, and frames 24-31 fade out (255 down to 31). From frame 32 the alpha is 0, which closes
// the notice.
int notice_alpha(int counter) {
    if (counter < 8) return 32 * counter;
    if (counter < 24) return 255;
    if (counter < 32) return 255 - 32 * (counter - 24);
    return 0;
}

// The panel's lines: a line ends at a newline, or at the two characters \n that a
// definition text holds in its place (upper-cased to \N when it was compiled).
std::vector<std::string_view> panel_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0, at = 0;
    // char_length steps over a whole character, so a trail byte that equals a backslash is not
    // taken for a break. The | 0x20 matches both n and N. For example, "A\nB" gives "A" and "B".
    while (at < text.size()) {
        size_t length = 0;  // of the line break here, if there is one
        if (text[at] == '\n')
            length = 1;
        else if (text[at] == '\\' && at + 1 < text.size() && (text[at + 1] | 0x20) == 'n')
            length = 2;
        if (length == 0) {
            at += char_length(text, at);
            continue;
        }
        lines.push_back(text.substr(start, at - start));
        at += length;
        start = at;
    }
    // The rest is always added, so empty text gives one empty line.
    lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

void open_system_panel(std::string_view text, int32_t kind) {
    PanelState& p = panel_state;
    play_system_se(SYSTEM_SOUND_OPEN);
    // The running message is finished at once and skipping is stopped before the panel takes over.
    finish_text_at_once();
    message_text.skip_active = 0;

    free_pictures();  // a panel opened over an open one must not leak its pictures
    // Only the background is optional and is checked for first. The other pictures go through the
    // flagged loader.
    if (archive_image_exists("sys_panel_back")) p.background = load_archive_image("sys_panel_back");
    p.panel = load_archive_image_flagged("sys_panel");
    for (int i = 0; i < PANEL_BUTTON_COUNT; ++i)
        p.buttons[i] = load_archive_image_flagged(kButtonNames[i]);
    // The sizes are reset so that a missing panel leaves width 0, which skips the text image.
    // Every button is placed with the yes button's size.
    p.width = p.height = p.button_width = p.button_height = 0;
    if (p.panel != -1) dxlib_get_soft_image_size(p.panel, &p.width, &p.height);
    if (p.buttons[PANEL_YES] != -1)
        dxlib_get_soft_image_size(p.buttons[PANEL_YES], &p.button_width, &p.button_height);

    const ConfigSlots& c = config.config_slots;
    if (p.width > 0 && p.height > 0) {
        p.text_image = dxlib_make_soft_image(p.width, p.height);
        // The text image starts filled with zero, and the text is drawn on top of it.
        dxlib_fill_soft_image(p.text_image, 0, 0, 0, 0);
        const std::vector<std::string_view> lines = panel_lines(text);
        const int32_t n = static_cast<int32_t>(lines.size());
        const int32_t s = c[SLOT_WINDOW0_CHAR_WIDTH];
        // The lines sit 32 px apart, centred on base. Three lines land at base - 32, base and base
        // + 32.
        const int32_t base = c[SLOT_PANEL_TEXT_Y] != 0 ? c[SLOT_PANEL_TEXT_Y] : p.height / 4;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t bytes = static_cast<int32_t>(lines[i].size());
            draw_text_into_image(lines[i], (p.width - bytes * s / 2) / 2,
                                 base + 32 * i - 16 * (n - 1), p.text_image, s);
        }
    }

    p.x = (frame_state.game_width - p.width) / 2;
    p.y = (frame_state.game_height - p.height) / 2;
    // The buttons are centred at a quarter and three quarters of the panel's width, 16 px above
    // its bottom edge, then moved by the config offsets.
    p.yes_x = p.x + p.width / 4 - p.button_width / 2 + c[SLOT_PANEL_YES_X];
    p.yes_y = p.y + p.height - p.button_height - 16 + c[SLOT_PANEL_YES_Y];
    p.no_x = p.x + 3 * p.width / 4 - p.button_width / 2 + c[SLOT_PANEL_NO_X];
    p.no_y = p.y + p.height - p.button_height - 16 + c[SLOT_PANEL_NO_Y];

    create_system_panel_graphs();
    p.panel_kind = kind;
    p.hovered = 0;
    // Only the name entry gets a key input. The name entry and the saved notice both restart the
    // fade counter.
    if (kind == PANEL_NAME_ENTRY) {
        make_key_input();
        p.fade_counter = 0;
    } else if (kind == PANEL_SAVED_NOTICE) {
        p.fade_counter = 0;
    }
}

void close_system_panel() {
    PanelState& p = panel_state;
    free_pictures();
    // Only the name entry owns a key input to delete. The handle is cleared for every kind.
    if (p.panel_kind == PANEL_NAME_ENTRY && p.key_input != -1) dxlib_delete_key_input(p.key_input);
    p.key_input = -1;
    p.panel_kind = PANEL_NONE;
}

// Called by open_system_panel and through the handler set's create_graphs to remake the graphs
// from the soft images.
void create_system_panel_graphs() {
    PanelState& p = panel_state;
    p.background_graph = graph_of(p.background);
    p.panel_graph = graph_of(p.panel);
    p.text_graph = graph_of(p.text_image);
    for (int i = 0; i < PANEL_BUTTON_COUNT; ++i)
        p.button_graphs[i] = graph_of(p.buttons[i]);
}

void draw_system_panel() {
    PanelState& p = panel_state;
    // The saved notice has no buttons and no background. It fades by its counter and closes itself
    // once fully transparent.
    if (p.panel_kind == PANEL_SAVED_NOTICE) {
        ++p.fade_counter;
        const int alpha = notice_alpha(p.fade_counter);
        dxlib_set_draw_blend_mode(kBlendAlpha, alpha);
        draw_at(p.x, p.y, p.panel_graph);
        draw_at(p.x, p.y, p.text_graph);
        dxlib_set_draw_blend_mode(kBlendNone, 255);
        if (alpha == 0) close_system_panel();
        return;
    }
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    // The background is drawn at the letterbox corner, not centred like the panel.
    if (p.background_graph != -1)
        dxlib_draw_graph(frame_state.letterbox_x, frame_state.letterbox_y, p.background_graph, 1);
    draw_at(p.x, p.y, p.panel_graph);
    draw_at(p.x, p.y, p.text_graph);
    switch (p.panel_kind) {
        // These kinds show a single OK in the no button's place, lit when hovered is 2.
        case PANEL_NAME_ENTRY:
        case PANEL_CANNOT_SAVE:
            draw_at(p.no_x, p.no_y, p.button_graphs[p.hovered == 2 ? PANEL_OK_LIT : PANEL_OK]);
            break;
        default:
            draw_at(p.yes_x, p.yes_y, p.button_graphs[p.hovered == 1 ? PANEL_YES_LIT : PANEL_YES]);
            draw_at(p.no_x, p.no_y, p.button_graphs[p.hovered == 2 ? PANEL_NO_LIT : PANEL_NO]);
            break;
    }
    dxlib_set_draw_blend_mode(kBlendNone, 255);
    if (p.panel_kind != PANEL_NAME_ENTRY) return;
    // Polled after drawing: an entered name is checked and saved, and a cancel restores the
    // default.
    switch (dxlib_check_key_input(p.key_input)) {
        case kKeyInputEditing:
            dxlib_draw_key_input_string(p.x + 80 + frame_state.letterbox_x,
                                        p.y + 3 * p.height / 4 - 20 + frame_state.letterbox_y,
                                        p.key_input);
            // The IME's text under composition is drawn near the panel's bottom, and the field
            // itself at three quarters of the panel's height.
            dxlib_draw_ime_input_string(p.x + 30 + frame_state.letterbox_x,
                                        p.y + p.height - 30 + frame_state.letterbox_y);
            break;
        case kKeyInputEntered:
            accept_name();
            break;
        case kKeyInputCancelled:
            cancel_name();
            break;
        default:  // the key input is gone: start a new one
            make_key_input();
            break;
    }
}

void hover_system_panel() {
    PanelState& p = panel_state;
    const int32_t mx = frame_state.mouse_x, my = frame_state.mouse_y;
    auto within = [&](int32_t x, int32_t y) {
        return mx >= x && mx < x + p.button_width && my >= y && my < y + p.button_height;
    };
    // The no/OK box is tested first. Both boxes use the yes button's size, right and bottom
    // excluded.
    if (within(p.no_x, p.no_y))
        p.hovered = 2;
    else if (within(p.yes_x, p.yes_y))
        p.hovered = 1;
    else
        p.hovered = 0;
}

void click_system_panel(int32_t flags) {
    PanelState& p = panel_state;
    // A right press closes any panel without running yes or storing a name.
    if (flags & kMouseRight) {
        close_system_panel();
        return;
    }
    if ((flags & kMouseLeft) == 0) return;
    switch (p.hovered) {
        case 2:
            // On the name entry, OK accepts the typed name. On every other kind, no or OK just
            // closes.
            if (p.panel_kind == PANEL_NAME_ENTRY)
                accept_name();
            else
                close_system_panel();
            break;
        case 1: {
            // The kind is remembered so that a panel opened by the yes action is not closed right
            // after.
            const int32_t kind = p.panel_kind;
            run_yes_action();
            // A yes whose work failed may have opened a notice of its own: that one stays.
            if (p.panel_kind == kind) close_system_panel();
            break;
        }
        default:
            break;
    }
}

void save_character_names() {
    ConfigState& c = config;
    int32_t changed = 0;
    // The names count as changed when any of the four differs from its default.
    for (int i = 0; i < 4; ++i)
        if (c.config_slots.text[SLOT_CHARACTER_NAME + i] !=
            c.config_slots.text[SLOT_DEFAULT_CHARACTER_NAME + i])
            changed = 1;
    c.names_changed = changed;
    system_word(S_NAMES_CHANGED) = changed;
    const int32_t first = command_state.name_entry_index;
    // An out-of-range index still sets the flags but writes nothing to the registry.
    if (first < 0 || first > 3) return;
    const RegistryKey key = open_game_registry();
    for (int i = first; i < 4; ++i)
        write_registry_string(key, c.settings_registry_section, "NAME" + std::to_string(i + 1),
                              c.config_slots.text[SLOT_CHARACTER_NAME + i]);
}

// Modal: while open it takes every press, move and wheel turn.
const ScreenHandlerSet kConfirmationPanel = {
    .click = takes<click_system_panel>,
    .hover = hover_system_panel,
    .draw = draw_system_panel,
    .create_graphs = create_system_panel_graphs,
};

}  // namespace vesk
