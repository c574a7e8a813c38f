/*
 * Implements two overlays that look back over past message pages, kept in four parallel lists of
 * message_pages: text, background, sprites and speaker. The backlog screen turns every entry into
 * display lines: blank spacer lines, then a '>' header line carrying the speaker name and voices,
 * then the wrapped text. It renders the visible rows into a soft image and draws them with a
 * scroll bar and voice buttons. The history rewind instead replays a past entry into the live
 * scene; it saves the current scene into history_rewind on open and puts it back on close. In
 * both, backlog_position counts back from the newest end, with 1 the newest.
 */
#include "screens/backlog.h"

#include <algorithm>
#include <string_view>

#include "data/archive_images.h"
#include "platform/graphs.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/screen_openers.h"
#include "screens/system_menu.h"
#include "script/fields.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"

namespace vesk {

BacklogScreen backlog_screen;
HistoryRewind history_rewind;
int32_t backlog_position = 0;

namespace {

// The backlog and rewind text colours are system words at fixed offsets after S_TEXT_COLOUR.
constexpr int S_BACKLOG_COLOUR = S_TEXT_COLOUR + 4;
constexpr int S_REWIND_COLOUR = S_TEXT_COLOUR + 5;

int32_t slot(ConfigSlot n) {
    return config.config_slots[n];
}

int32_t line_count() {
    return backlog_screen.lines.count();
}

void image_size(int32_t image, int32_t& width, int32_t& height) {
    int w = 0, h = 0;
    // A missing image (-1) or a failed size query gives 0 × 0.
    if (image == -1 || dxlib_get_soft_image_size(image, &w, &h) != 0) w = h = 0;
    width = w;
    height = h;
}

// Cuts the page text into lines of at most `width` bytes, breaking at newlines and never
// inside a double-byte character.
void add_wrapped_lines(StringList& out, std::string_view text, int32_t width) {
    // Each piece is the longest run of whole characters within width. A newline inside it ends the
    // line early and is consumed. Width 4 on "ab\ncdef" gives "ab", then "cdef". A trailing
    // newline adds no empty line.
    while (!text.empty()) {
        size_t piece = text.size();
        if (static_cast<int64_t>(text.size()) > width) {
            size_t at = 0;
            while (at < text.size()) {
                const size_t next = at + char_length(text, at);
                if (next > static_cast<size_t>(std::max(width, 0))) break;
                at = next;
            }
            // A width below one character still takes one, so the loop ends.
            piece = at > 0 ? at : char_length(text, 0);
        }
        const size_t newline = text.substr(0, piece).find('\n');
        if (newline != std::string_view::npos) {
            out.add(std::string(text.substr(0, newline)));
            text.remove_prefix(newline + 1);
        } else {
            out.add(std::string(text.substr(0, piece)));
            text.remove_prefix(piece);
        }
    }
}

void scroll_up() {
    // The position rises while it is at most the line count, so it can reach line_count() + 1.
    if (line_count() - backlog_position < 0) return;
    ++backlog_position;
    render_backlog_lines();
}

void scroll_down() {
    // Position 1 shows the newest lines, so it never goes below that.
    if (backlog_position <= 1) return;
    --backlog_position;
    render_backlog_lines();
}

// Travel position of the thumb's centre for a mouse at y, not above the travel top.
int32_t thumb_travel(int32_t y) {
    // The bar top, the travel top and half the thumb are subtracted so that the mouse holds the
    // thumb by its centre.
    const int64_t t = int64_t{y} - slot(SLOT_BACKLOG_BAR_Y) - slot(SLOT_BACKLOG_TRAVEL_TOP) -
                      backlog_screen.thumb_height / 2;
    return static_cast<int32_t>(
        std::clamp<int64_t>(t, 0, std::max(slot(SLOT_BACKLOG_TRAVEL_BOTTOM), 0)));
}

// The scroll position for a thumb at travel t; nothing without a travel to divide by.
void position_from_thumb(int32_t t) {
    const int32_t travel = slot(SLOT_BACKLOG_TRAVEL_BOTTOM);
    if (travel < 1) return;
    // The travel top gives span + 1 (oldest) and the bottom gives 1. With 50 lines, 10 rows,
    // travel 200 and t = 100, the result is 41 × 100 / 200 + 1 = 21.
    const int64_t span = int64_t{line_count()} - backlog_screen.visible_rows + 1;
    const int64_t p = span * (travel - t) / travel + 1;
    backlog_position = static_cast<int32_t>(std::clamp<int64_t>(p, 1, INT32_MAX));
}

void set_zoom_word(int word, int32_t value) {
    system_word(word) = value;
}

// The entry's sprite field: names up to five, a leading digit marks the SPR line.
void take_sprite_field(std::string field) {
    // The leading comma puts a comma before every name, the first included. An empty field leaves
    // the count at 0.
    if (!field.empty()) field = std::string(1, ',') + field;
    for (int i = 0; i < HISTORY_KEPT_SPRITES; ++i)
        sprites.sprite_slots[i].name.clear();
    int32_t n = 0;
    for (size_t comma = find_char(field, ','); comma != std::string::npos;
         comma = find_char(field, ',')) {
        field.erase(0, comma + 1);
        const size_t next = find_char(field, ',');
        std::string name = field.substr(0, next);
        const bool line_number = !name.empty() && name[0] >= '0' && name[0] <= '9';
        if (n < HISTORY_KEPT_SPRITES) sprites.sprite_slots[n].name = name;
        // A numeric name goes to spr_source_line and does not advance n, so the next name
        // overwrites its slot. Names past the fifth are dropped.
        if (line_number)
            command_state.spr_source_line = parse_int_or(name, command_state.spr_source_line);
        else if (n < HISTORY_KEPT_SPRITES)
            ++n;
    }
    sprites.sprite_count = n;
}

// Draws entry e into the scene. The text is drawn in the rewind colour. If the entry has a
// background, zoom comes from background fields 1-3 and the picture name from field 0, both with
// no transition. Then come the sprites, the voice (speaker field 1) and the name (field 0).
void show_entry(int32_t e) {
    const MessagePagesState& p = message_pages;
    StringList lines;
    for (const std::string& line : split_lines(p.backlog_texts.at(e)))
        lines.add(line);
    render_backlog_page(system_word(S_REWIND_COLOUR), lines);
    if (e >= p.backlog_backgrounds.count()) return;

    const std::string& background = p.backlog_backgrounds.at(e);
    const int32_t zoom = get_list_field_int(background, 1);
    // Zoom mode 0 becomes 1 when the entry zooms; a non-zero mode becomes 3 when the entry does
    // not.
    if (zoom != 0) {
        if (system_word(S_ZOOM_MODE) == 0) system_word(S_ZOOM_MODE) = 1;
        set_zoom_word(S_ZOOM, zoom);
        set_zoom_word(S_ZOOM_CENTRE_X, get_list_field_int(background, 2));
        set_zoom_word(S_ZOOM_CENTRE_Y, get_list_field_int(background, 3));
    } else if (system_word(S_ZOOM_MODE) != 0) {
        system_word(S_ZOOM_MODE) = 3;
    }
    set_background(get_list_field(background, 0), TRANSITION_NONE);
    take_sprite_field(p.backlog_sprites.at(e));
    show_character_sprites(TRANSITION_NONE);

    const std::string& speaker = p.backlog_speakers.at(e);
    const std::string voice = get_list_field(speaker, 1);
    if (!voice.empty()) play_voice(voice);
    set_speaker_name(get_list_field(speaker, 0), system_word(S_REWIND_COLOUR));
}

void put_scene_back() {
    const HistoryRewind& k = history_rewind;
    render_backlog_page(k.text_colour, message_text.page_lines);
    system_word(S_ZOOM) = k.zoom;
    system_word(S_ZOOM_CENTRE_X) = k.zoom_centre_x;
    system_word(S_ZOOM_CENTRE_Y) = k.zoom_centre_y;
    int32_t& mode = system_word(S_ZOOM_MODE);
    // Zoom mode changes the same way as in show_entry, but toward the kept zoom state.
    if (mode != 0 && k.zoom_mode == 0)
        mode = 3;
    else if (mode == 0 && k.zoom_mode != 0)
        mode = 1;
    set_background(k.bg_name, TRANSITION_NONE);
    for (int i = 0; i < HISTORY_KEPT_SPRITES; ++i)
        sprites.sprite_slots[i].name = k.sprite_names[i];
    sprites.sprite_count = k.sprite_count;
    // Laying out SPR sprites would drop the placed ones of the CHAR layout.
    if (k.sprite_count == -1)
        restore_character_sprites();
    else
        show_character_sprites(TRANSITION_NONE);
    set_speaker_name(k.speaker_name, k.text_colour);
    message_text.speaker_name = k.speaker_name;
}

}  // namespace

// Empties the current page lines and all four history lists together, which keeps their indices
// aligned.
void clear_backlog() {
    message_text.page_lines.clear();
    MessagePagesState& p = message_pages;
    p.backlog_texts.clear();
    p.backlog_backgrounds.clear();
    p.backlog_sprites.clear();
    p.backlog_speakers.clear();
}

void open_backlog_screen() {
    BacklogScreen& b = backlog_screen;
    update_window_menu(MENU_GREY_ALL);
    play_system_se(SYSTEM_SOUND_OPEN);
    screen_state.overlay_screen = OVERLAY_BACKLOG;
    // 1 puts the newest lines at the bottom.
    backlog_position = 1;

    free_image(b.base_image);
    b.base_image = load_archive_image_flagged("sys_bl_base");
    free_image(b.text_image);
    b.text_image =
        dxlib_make_soft_image(slot(SLOT_BACKLOG_TEXT_WIDTH), slot(SLOT_BACKLOG_TEXT_HEIGHT));
    const int32_t* pictures = message_window.backlog_images;
    image_size(pictures[BACKLOG_PICTURE_UP], b.up_width, b.up_height);
    image_size(pictures[BACKLOG_PICTURE_BAR], b.bar_width, b.bar_height);
    image_size(pictures[BACKLOG_PICTURE_CURSOR], b.thumb_width, b.thumb_height);

    const int32_t g = std::max(system_word(S_WINDOW_LAYOUT) == 1 ? slot(SLOT_WINDOW1_CHAR_WIDTH)
                                                                 : slot(SLOT_WINDOW0_CHAR_WIDTH),
                               1);
    // Line width in bytes, two per character cell less one cell: text width 600 with character
    // width 24 gives 25 × 2 - 2 = 48.
    const int32_t wrap = slot(SLOT_BACKLOG_TEXT_WIDTH) / g * 2 - 2;
    const int32_t rows =
        (slot(SLOT_BACKLOG_TEXT_HEIGHT) - 20) / std::max(slot(SLOT_BACKLOG_ROW_PITCH), 1);
    // Rows are capped at the voice slot count, so voice_slots can be indexed by any visible row.
    b.visible_rows = std::clamp(rows, 0, BACKLOG_VOICE_SLOTS);

    b.lines.clear();
    const MessagePagesState& p = message_pages;
    for (int e = 0; e < p.backlog_texts.count(); ++e) {
        // SLOT_BACKLOG_OPTION blank spacer lines go before each entry.
        for (int32_t i = 0; i < slot(SLOT_BACKLOG_OPTION); ++i)
            b.lines.add(std::string());
        const std::string& speaker = p.backlog_speakers.at(e);
        const size_t comma = find_char(speaker, ',');
        const std::string name = speaker.substr(0, comma);
        const std::string voices = comma == std::string::npos ? "" : speaker.substr(comma + 1);
        // Speaker "name,v1,v2" becomes the header ">name,v1,v2". An entry with neither name nor
        // voices gets no header.
        if (!name.empty() || !voices.empty()) b.lines.add(">" + name + "," + voices);
        add_wrapped_lines(b.lines, p.backlog_texts.at(e), wrap);
    }

    rebuild_backlog_graphs();
    for (std::string& voice : b.voice_slots)
        voice.clear();
    render_backlog_lines();
}

void render_backlog_lines() {
    BacklogScreen& b = backlog_screen;
    const int32_t n = line_count();
    dxlib_fill_soft_image(b.text_image, 0, 0, 0, 0);
    const int32_t first = std::max(n + 1 - b.visible_rows - backlog_position, 0);
    for (std::string& voice : b.voice_slots)
        voice.clear();
    const int32_t colour = system_word(S_BACKLOG_COLOUR);
    const int32_t width = slot(SLOT_WINDOW0_CHAR_WIDTH);
    for (int32_t r = 0; r < b.visible_rows && first + r < n; ++r) {
        const std::string& line = b.lines.at(first + r);
        const int32_t y = r * slot(SLOT_BACKLOG_ROW_PITCH);
        if (line.empty()) continue;
        if (line[0] != '>') {
            draw_text_into_image_colored(line, 0, y, colour, b.text_image, width);
            continue;
        }
        const std::string_view header = std::string_view(line).substr(1);
        const size_t comma = find_char(header, ',');
        const std::string_view name = header.substr(0, comma);
        if (!name.empty()) draw_text_into_image_colored(name, 0, y, colour, b.text_image, width);
        if (comma == std::string_view::npos) continue;
        std::string_view voices = header.substr(comma + 1);
        // The header's voices go one per row, starting at the header's own row and ending at the
        // last visible row. A header further down overwrites the rows it reaches.
        for (int32_t row = r; row < b.visible_rows; ++row) {
            const size_t next = find_char(voices, ',');
            b.voice_slots[row] = std::string(voices.substr(0, next));
            if (next == std::string_view::npos) break;
            voices.remove_prefix(next + 1);
        }
    }
    free_graph(b.text_graph);
    if (b.text_image != -1) b.text_graph = dxlib_create_graph_from_soft_image(b.text_image);
    b.thumb_offset = 0;
    // The thumb stays at the top when all lines fit, which also keeps the division off zero.
    // Otherwise it moves in proportion to first / (n - rows).
    if (b.visible_rows < n)
        b.thumb_offset = static_cast<int32_t>(
            int64_t{slot(SLOT_BACKLOG_TRAVEL_BOTTOM) - slot(SLOT_BACKLOG_TRAVEL_TOP)} * first /
            (n - b.visible_rows));
}

// Recreates every graph from its soft image; the same function serves as the create_graphs
// handler.
void rebuild_backlog_graphs() {
    BacklogScreen& b = backlog_screen;
    const auto remake = [](int32_t& graph, int32_t image) {
        free_graph(graph);
        if (image != -1) graph = dxlib_create_graph_from_soft_image(image);
    };
    remake(b.base_graph, b.base_image);
    remake(b.text_graph, b.text_image);
    for (int i = 0; i < BACKLOG_PICTURE_COUNT; ++i)
        remake(b.button_graphs[i], message_window.backlog_images[i]);
}

void draw_backlog_screen() {
    const BacklogScreen& b = backlog_screen;
    // Every position is shifted by the letterbox offset; the up and down buttons use their lit
    // pictures while hovered.
    const int32_t ox = frame_state.letterbox_x, oy = frame_state.letterbox_y;
    const int32_t bx = ox + slot(SLOT_BACKLOG_BAR_X), by = oy + slot(SLOT_BACKLOG_BAR_Y);
    const int32_t* g = b.button_graphs;
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    dxlib_draw_graph(ox, oy, b.base_graph, 1);
    dxlib_draw_graph(bx, by, g[BACKLOG_PICTURE_BAR], 1);
    dxlib_draw_graph(bx + slot(SLOT_BACKLOG_BUTTONS_X), by + slot(SLOT_BACKLOG_UP_Y),
                     g[b.hovered == BACKLOG_HOVER_UP ? BACKLOG_PICTURE_UP_LIT : BACKLOG_PICTURE_UP],
                     1);
    dxlib_draw_graph(
        bx + slot(SLOT_BACKLOG_BUTTONS_X), by + slot(SLOT_BACKLOG_DOWN_Y),
        g[b.hovered == BACKLOG_HOVER_DOWN ? BACKLOG_PICTURE_DOWN_LIT : BACKLOG_PICTURE_DOWN], 1);
    dxlib_draw_graph(bx + slot(SLOT_BACKLOG_THUMB_X),
                     by + slot(SLOT_BACKLOG_TRAVEL_TOP) + b.thumb_offset, g[BACKLOG_PICTURE_CURSOR],
                     1);
    dxlib_draw_graph(ox + slot(SLOT_BACKLOG_TEXT_X), oy + slot(SLOT_BACKLOG_TEXT_Y), b.text_graph,
                     1);
    for (int32_t r = 0; r < b.visible_rows; ++r) {
        if (b.voice_slots[r].empty()) continue;
        const int32_t picture = b.hovered == BACKLOG_HOVER_VOICE + r ? BACKLOG_PICTURE_VOICE_LIT
                                                                     : BACKLOG_PICTURE_VOICE;
        dxlib_draw_graph(ox + slot(SLOT_BACKLOG_VOICE_X),
                         oy + slot(SLOT_BACKLOG_TEXT_Y) + slot(SLOT_BACKLOG_ROW_PITCH) * r,
                         g[picture], 1);
    }
}

void hit_test_backlog_screen() {
    BacklogScreen& b = backlog_screen;
    const int32_t x = frame_state.mouse_x, y = frame_state.mouse_y;
    b.hovered = BACKLOG_HOVER_NONE;
    // While dragging, the mouse y drives the scroll and nothing is marked hovered.
    if (b.dragging != 0) {
        position_from_thumb(thumb_travel(y));
        render_backlog_lines();
        return;
    }
    const int32_t bar_y = slot(SLOT_BACKLOG_BAR_Y);
    if (x >= slot(SLOT_BACKLOG_BAR_X) && x < slot(SLOT_BACKLOG_BAR_X) + b.bar_width) {
        const int32_t up = bar_y + slot(SLOT_BACKLOG_UP_Y),
                      down = bar_y + slot(SLOT_BACKLOG_DOWN_Y);
        if (y >= up && y < up + b.up_height) b.hovered = BACKLOG_HOVER_UP;
        if (y >= down && y < down + b.up_height) b.hovered = BACKLOG_HOVER_DOWN;
        // The tests run in order, so where the track's range overlaps an arrow, the track wins.
        if (y >= bar_y + slot(SLOT_BACKLOG_TRAVEL_TOP) &&
            y < bar_y + slot(SLOT_BACKLOG_TRAVEL_BOTTOM) + b.thumb_height)
            b.hovered = BACKLOG_HOVER_TRACK;
    }
    for (int32_t r = 0; r < b.visible_rows; ++r) {
        if (b.voice_slots[r].empty()) continue;
        const int32_t top = slot(SLOT_BACKLOG_TEXT_Y) + slot(SLOT_BACKLOG_ROW_PITCH) * r;
        if (x >= slot(SLOT_BACKLOG_VOICE_X) &&
            x < slot(SLOT_BACKLOG_VOICE_X) + BACKLOG_VOICE_HIT_WIDTH && y >= top &&
            y < top + slot(SLOT_BACKLOG_ROW_PITCH))
            b.hovered = BACKLOG_HOVER_VOICE + r;
    }
}

void backlog_on_click(int32_t flags) {
    BacklogScreen& b = backlog_screen;
    // Flag 2 closes the screen. Flag 1 plays a hovered voice or starts a thumb drag that jumps to
    // the mouse at once.
    if ((flags & 2) != 0) {
        close_backlog_screen();
        return;
    }
    if ((flags & 1) == 0) return;
    if (b.hovered >= BACKLOG_HOVER_VOICE) {
        const int32_t r = b.hovered - BACKLOG_HOVER_VOICE;
        if (r < BACKLOG_VOICE_SLOTS) play_voice(b.voice_slots[r]);
    } else if (b.hovered == BACKLOG_HOVER_TRACK) {
        b.dragging = 1;
        if (b.visible_rows < line_count()) {
            position_from_thumb(thumb_travel(frame_state.mouse_y));
            render_backlog_lines();
        }
    }
}

void backlog_on_wheel() {
    // Wheel up moves toward older lines.
    if (frame_state.wheel > 0)
        scroll_up();
    else if (frame_state.wheel < 0)
        scroll_down();
}

void backlog_end_drag() {
    backlog_screen.dragging = 0;
}

void backlog_on_frame() {
    // Holding the button on an arrow scrolls one line every frame.
    if ((frame_state.mouse_buttons & 1) == 0) return;
    if (backlog_screen.hovered == BACKLOG_HOVER_UP)
        scroll_up();
    else if (backlog_screen.hovered == BACKLOG_HOVER_DOWN)
        scroll_down();
}

void close_backlog_screen() {
    BacklogScreen& b = backlog_screen;
    play_system_se(SYSTEM_SOUND_CLOSE);
    free_image(b.base_image);
    free_image(b.text_image);
    free_graph(b.base_graph);
    free_graph(b.text_graph);
    for (int32_t& graph : b.button_graphs)
        free_graph(graph);
    // Clears skip_active, frees every picture and graph, and ungreys the window menu.
    message_text.skip_active = 0;
    screen_state.overlay_screen = OVERLAY_NONE;
    update_window_menu(MENU_GREY_NONE);
    b.lines.clear();
    b.dragging = 0;
}

void open_history_rewind() {
    const int32_t mode = frame_loop.game_mode;
    // The rewind opens only in the game modes from adventure to click map.
    if (mode < GAME_MODE_ADVENTURE || mode > GAME_MODE_CLICK_MAP) return;
    HistoryRewind& k = history_rewind;
    k.text_colour = message_text.text_colour;
    k.spr_source_line = command_state.spr_source_line;
    update_window_menu(MENU_GREY_ALL);
    finish_text_at_once();
    screen_state.overlay_screen = OVERLAY_HISTORY_REWIND;
    k.sprite_count = sprites.sprite_count;
    k.bg_name = layers.background.bg_name;
    k.speaker_name = message_text.speaker_name;
    k.face_name = face_picture.face_name;
    for (int i = 0; i < HISTORY_KEPT_SPRITES; ++i)
        k.sprite_names[i] = sprites.sprite_slots[i].name;

    // The face is hidden for the rewind. With face_text_shift set, the line length returns to the
    // full window width.
    face_picture.shown = 0;
    face_picture.face_name.clear();
    face_picture.text_shift = 0;
    if (config.face_text_shift != 0 && slot(SLOT_WINDOW0_CHAR_WIDTH) >= 1)
        system_word(S_LINE_CHARS) =
            slot(SLOT_WINDOW0_TEXT_WIDTH) / slot(SLOT_WINDOW0_CHAR_WIDTH) - 1;

    backlog_position = 1;
    system_word(S_WINDOW_SHOWN) = 1;
    k.zoom_mode = system_word(S_ZOOM_MODE);
    k.zoom = system_word(S_ZOOM);
    k.zoom_centre_x = system_word(S_ZOOM_CENTRE_X);
    k.zoom_centre_y = system_word(S_ZOOM_CENTRE_Y);
    // Position 1 shows the newest entry, count - 1.
    show_history_entry(HISTORY_SELECTED_ENTRY);
}

void show_history_entry(int32_t restore) {
    const int32_t e = message_pages.backlog_texts.count() - backlog_position;
    // With an empty history e is negative, so neither an entry nor the kept scene is drawn.
    if (e < 0) return;
    if (restore == HISTORY_SELECTED_ENTRY)
        show_entry(e);
    else
        put_scene_back();
}

void history_rewind_on_wheel() {
    if (frame_state.wheel > 0) {
        // Wheel up steps to an older entry while one exists. Wheel down steps newer, and closes
        // once past the newest.
        if (message_pages.backlog_texts.count() - backlog_position > 0) {
            ++backlog_position;
            show_history_entry(HISTORY_SELECTED_ENTRY);
        }
    } else if (frame_state.wheel < 0) {
        if (backlog_position > 1) {
            --backlog_position;
            show_history_entry(HISTORY_SELECTED_ENTRY);
        } else {
            close_history_rewind();
        }
    }
}

void history_rewind_on_click(int32_t flags) {
    // Flag 2 closes. Flag 1 steps one entry newer, and closes from the newest.
    if ((flags & 2) != 0) {
        close_history_rewind();
    } else if ((flags & 1) != 0) {
        if (backlog_position > 1) {
            --backlog_position;
            show_history_entry(HISTORY_SELECTED_ENTRY);
        } else {
            close_history_rewind();
        }
    }
}

void close_history_rewind() {
    const HistoryRewind& k = history_rewind;
    // The sprite and background names go back before put_scene_back draws them.
    sprites.sprite_count = k.sprite_count;
    for (int i = 0; i < HISTORY_KEPT_SPRITES; ++i)
        sprites.sprite_slots[i].name = k.sprite_names[i];
    layers.background.bg_name = k.bg_name;
    // The face is put back with the capture-only transition.
    if (!k.face_name.empty()) set_face_picture(k.face_name, TRANSITION_CAPTURE_ONLY);
    show_history_entry(HISTORY_KEPT_SCENE);
    screen_state.overlay_screen = OVERLAY_NONE;
    message_text.skip_active = 0;
    update_window_menu(MENU_GREY_NONE);
    // Restored last, because drawing entries through take_sprite_field can change it.
    command_state.spr_source_line = k.spr_source_line;
}

// The backlog covers the message window and takes mouse movement, release, drawing and graph
// rebuilding; the click and wheel handlers go through takes<>.
const ScreenHandlerSet kBacklogScreen = {
    .frame = backlog_on_frame,
    .click = takes<backlog_on_click>,
    .release = backlog_end_drag,
    .hover = hit_test_backlog_screen,
    .wheel = takes<backlog_on_wheel>,
    .draw = draw_backlog_screen,
    .close = close_backlog_screen,
    .create_graphs = rebuild_backlog_graphs,
    .flags = SCREEN_HIDES_WINDOW,
};

// Pages back through the scene itself; moves of the mouse go on to the game mode's screen.
const ScreenHandlerSet kHistoryRewindScreen = {
    .click = takes<history_rewind_on_click>,
    .wheel = takes<history_rewind_on_wheel>,
    .close = close_history_rewind,
    .flags = SCREEN_SHOWN_IN_SCENE,
};

}  // namespace vesk
