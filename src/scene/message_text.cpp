/*
 * Types message text into glyph sprites and draws text into soft images. advance_message_text
 * moves pending text into page_lines and, on each call, places some of the newest line's
 * double-byte characters through place_message_char. That function wraps lines, keeps forbidden
 * characters off line starts and adds one sprite per glyph. Single bytes matter only as '[' tags,
 * which run_text_tag turns into waits, sounds, pictures or colour and which can end the burst. The
 * typing rate comes from compute_text_speed and compute_auto_wait. Sprites live in message_text
 * until free_glyph_sprites releases them, while the draw_* functions write glyphs into a caller's
 * image.
 */
#include "scene/message_text.h"

#include <algorithm>

#include "platform/graphs.h"
#include "platform/soft_image.h"
#include "scene/glyph_atlas.h"
#include "scene/layers.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "script/fields.h"
#include "script/held_int.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/font_setup.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"

namespace vesk {

MessageTextState message_text;

namespace {

// Index into config.ui_rects; when that rect's kind is 0, compute_text_speed uses the fixed rates.
constexpr int SETTINGS_BUTTON_TEXT_SPEED = 81;

// Size given to sized_cell for ruby glyphs, which gives 21 x 29 cells.
constexpr int kRubySize = 9;

// Codes that should not begin a line. place_message_char wraps the character before one of them,
// and lets one that ends the text hang past the line end.
constexpr uint16_t kLineStartForbidden[] = {
    0x8141, 0x8142, 0x8145, 0x8148, 0x8149, 0x8158, 0x815B, 0x815C, 0x8160, 0x8163, 0x8176, 0x8178,
    0x817A, 0x817C, 0x829F, 0x82A1, 0x82A3, 0x82A5, 0x82A7, 0x82C1, 0x82E1, 0x82E3, 0x82E5, 0x82EC,
    0x8340, 0x8342, 0x8344, 0x8346, 0x8348, 0x8362, 0x8383, 0x8385, 0x8387, 0x838E, 0x8395, 0x8396,
};
// In indent mode, these start a fresh line at column 0 instead of column 2.
constexpr uint16_t kOpeningBrackets[] = {0x8175, 0x8177, 0x8169, 0x8179};

// Each player name's placeholders, in the order they are replaced: full-width, then "$n".
constexpr std::string_view kNamePlaceholders[4][2] = {
    {"\x81\x90\x82\x4F", "$0"},
    {"\x81\x90\x82\x50", "$1"},
    {"\x81\x90\x82\x51", "$2"},
    {"\x81\x90\x82\x52", "$3"},
};

int32_t slot(ConfigSlot n) {
    return config.config_slots[n];
}
bool indent_mode() {
    return slot(SLOT_TEXT_INDENT_MODE) != 0;
}
uint8_t byte_at(std::string_view text, size_t i) {
    return static_cast<uint8_t>(text[i]);
}

// A cell of the atlas or the sized scratch cell, two planes of cw x ch.
struct Cell {
    // The grey plane, followed by the outline plane; null when there is no glyph to draw.
    const uint8_t* planes = nullptr;
    int cw = 0;
    int ch = 0;
};

// Codes below 32 are never drawn, whatever the atlas maps them to.
bool has_glyph(int32_t code) {
    return code >= 32 && glyph_cell_index(code) >= 0;
}

// The offset is the cell index times 2*cw*ch: with 24 x 24 cells, index 3 starts at byte 3456. A
// cell that would run past the atlas end comes back empty, and the callers skip it.
Cell atlas_cell(int32_t code) {
    Cell cell;
    if (!has_glyph(code)) return cell;
    const int cw = font_setup.glyph_cell_width, ch = font_setup.glyph_cell_height;
    if (cw < 1 || ch < 1) return cell;
    const size_t bytes = 2 * static_cast<size_t>(cw) * ch;
    const size_t index = static_cast<size_t>(glyph_cell_index(code));
    if ((index + 1) * bytes > glyph_atlas.atlas.size()) return cell;
    cell.planes = glyph_atlas.atlas.data() + index * bytes;
    cell.cw = cw;
    cell.ch = ch;
    return cell;
}

// Points at the shared glyph_atlas.sized_cell buffer, not a copy, so each caller uses it at once.
// The cell is size+12 wide and size+20 high.
Cell sized_cell(int32_t code, int32_t size) {
    Cell cell;
    if (!has_glyph(code) || size < 1 || !rasterize_glyph(code, size)) return cell;
    cell.planes = glyph_atlas.sized_cell.data();
    cell.cw = size + 12;
    cell.ch = size + 20;
    return cell;
}

// Each channel ANDed with the grey level, the outline level as alpha; ORed into the
// image when `blend_or`, else written.
void copy_cell(const Cell& cell, int32_t colour, int32_t image, int32_t x, int32_t y,
               bool blend_or) {
    int w = 0, h = 0;
    // Nothing is drawn for an empty cell, an unreadable image size, or a pitch under four bytes
    // per pixel.
    if (cell.planes == nullptr || dxlib_get_soft_image_size(image, &w, &h) != 0) return;
    uint8_t* pixels = dxlib_get_soft_image_pixels(image);
    const int pitch = dxlib_get_soft_image_pitch(image);
    if (pixels == nullptr || pitch < w * 4) return;
    const uint8_t r = static_cast<uint8_t>(colour >> 16), g = static_cast<uint8_t>(colour >> 8),
                  b = static_cast<uint8_t>(colour);
    const size_t plane = static_cast<size_t>(cell.cw) * cell.ch;
    for (int row = 0; row < cell.ch; ++row) {
        // Positions are taken in 64 bits and each row and column outside the image is skipped, so
        // a glyph partly off the image is clipped, not dropped.
        const int64_t ty = int64_t{y} + row;
        if (ty < 0 || ty >= h) continue;
        const uint8_t* grey = cell.planes + static_cast<size_t>(row) * cell.cw;
        const uint8_t* outline = grey + plane;
        for (int col = 0; col < cell.cw; ++col) {
            const int64_t tx = int64_t{x} + col;
            if (tx < 0 || tx >= w) continue;
            uint8_t* p = pixels + ty * pitch + tx * 4;
            const uint8_t level = grey[col];
            // Bytes are written blue, green, red, alpha. ANDing with a grey of 255 keeps the
            // colour and 0 gives black, and the outline level becomes alpha.
            const uint8_t v[4] = {static_cast<uint8_t>(b & level), static_cast<uint8_t>(g & level),
                                  static_cast<uint8_t>(r & level), outline[col]};
            for (int k = 0; k < 4; ++k)
                p[k] = blend_or ? static_cast<uint8_t>(p[k] | v[k]) : v[k];
        }
    }
}

// Each glyph gets its own soft image, cleared and then written rather than ORed, plus a graph. The
// soft image is kept so rebuild_glyph_graphs can make the graph again.
void add_sprite_from_cell(const Cell& cell, int32_t colour, int32_t x, int32_t y) {
    MessageTextState& m = message_text;
    // Characters past the table's end are left out.
    if (cell.planes == nullptr || m.glyph_count >= kMaxGlyphSprites) return;
    const int image = dxlib_make_soft_image(cell.cw, cell.ch);
    if (image == -1) return;
    dxlib_fill_soft_image(image, 0, 0, 0, 0);
    copy_cell(cell, colour, image, 0, 0, false);
    GlyphSprite& sprite = m.glyphs[m.glyph_count++];
    sprite.x = x;
    sprite.y = y;
    sprite.image = image;
    sprite.graph = dxlib_create_graph_from_soft_image(image);
}

int32_t face_text_shift() {
    return face_picture.text_shift;
}

// The option value that a setting selects when the options exist, else the setting itself.
int32_t option_value(int32_t setting_value, int32_t options_on, const int32_t* options) {
    if (options_on != 0 && setting_value >= 0 && setting_value < 5) return options[setting_value];
    return setting_value;
}

// Single bytes are not shown; '[' runs a tag. True when the burst ends here.
bool take_single_byte(std::string_view text) {
    MessageTextState& m = message_text;
    const size_t length = text.size();
    // text_position is 1-based, so the byte read sits at text_position - 1.
    const size_t at = static_cast<size_t>(m.text_position) - 1;
    m.text_position += 1;
    if (text[at] == '[') {
        const TextTag tag = text_tag_at(text, at);
        // tag.end is 0-based and one past ']', so adding 1 gives the 1-based position of the byte
        // after the tag.
        m.text_position = static_cast<int32_t>(tag.end) + 1;
        // When the tag ends the burst, typing goes idle only if the tag was the last thing in the
        // text, so typing resumes after a wait.
        if (!tag.body.empty() && run_text_tag(tag.body)) {
            if (static_cast<size_t>(m.text_position) > length) m.output_state = OUTPUT_IDLE;
            return true;
        }
    }
    if (static_cast<size_t>(m.text_position) > length) m.output_state = OUTPUT_IDLE;
    return false;
}

}  // namespace

bool is_line_start_forbidden(int32_t code) {
    return std::find(std::begin(kLineStartForbidden), std::end(kLineStartForbidden), code) !=
           std::end(kLineStartForbidden);
}

int32_t auto_speed_value() {
    return option_value(setting(SETTING_AUTO_SPEED), system_definitions.auto_speed_options_on,
                        system_definitions.auto_speed_options);
}

// Without the button, instant text gives 0 (shown at once) and otherwise a budget of 2 bytes. With
// it, the option value divided by 52 picks the budget: 0-51 gives 1, 52-103 gives 2, and 208-259
// gives 0. The budget is compared with bytes typed, so 1 and 2 both type one character per call.
void compute_text_speed() {
    MessageTextState& m = message_text;
    if (config.ui_rects[SETTINGS_BUTTON_TEXT_SPEED].kind == 0) {
        m.chars_per_frame = setting(SETTING_INSTANT_TEXT) != 0 ? 0 : 2;
        return;
    }
    const int32_t a =
        option_value(setting(SETTING_TEXT_SPEED), system_definitions.text_speed_options_on,
                     system_definitions.text_speed_options) /
        52;
    m.chars_per_frame = a == 4 ? 0 : a + 1;
}

// A 60-byte text passes n = 61, giving (61/15 + 5) * (auto_mode + 1) = 9 * (auto_mode + 1) frames.
// Nothing changes while auto mode is off.
void compute_auto_wait(int32_t n) {
    MessageTextState& m = message_text;
    // The auto mode may be a script's S20, any number: the product is taken in 64 bits.
    if (m.auto_mode != 0)
        m.auto_wait_frames = held_to_int32((int64_t{n} / 15 + 5) * (int64_t{m.auto_mode} + 1));
}

// text_column counts bytes, two per character, so a line of S_LINE_CHARS characters spans
// 2*S_LINE_CHARS columns. `next` is the position just after `code` in `text`.
void place_message_char(int32_t code, std::string_view text, size_t next) {
    MessageTextState& m = message_text;
    // The layout words come from saves and scripts: the products are taken in 64 bits.
    const int64_t line_width = 2 * int64_t{system_word(S_LINE_CHARS)};
    const bool forbidden = is_line_start_forbidden(code);
    const int32_t hang = next >= text.size() && forbidden ? 2 : 0;
    // A character that would end a line goes to the next one with the forbidden
    // character after it.
    if (next + 3 <= text.size() && m.text_column == line_width - 2 && !forbidden &&
        is_lead_byte(byte_at(text, next)) &&
        is_line_start_forbidden(byte_at(text, next) << 8 | byte_at(text, next + 1))) {
        m.text_column = 0;
        m.text_line += 1;
    }
    // With S_LINE_CHARS 20, the width is 40 and a character at column 40 wraps. A forbidden
    // character ending the text may still sit at 40, because the hang raises the limit to 42.
    if (m.text_column >= line_width + hang) {
        m.text_column = indent_mode() ? 2 : 0;
        m.text_line += 1;
    }
    // Indent mode puts a fresh line's first character at column 2, except an opening bracket,
    // which starts at 0.
    if (indent_mode() && m.text_column == 0) {
        const bool bracket = std::find(std::begin(kOpeningBrackets), std::end(kOpeningBrackets),
                                       code) != std::end(kOpeningBrackets);
        m.text_column = bracket ? 0 : 2;
    }
    // Column 4 with S_CHAR_WIDTH 24 gives x = 48 plus the face shift. y adds 12 to line times
    // S_LINE_HEIGHT.
    const int64_t x = int64_t{m.text_column} * system_word(S_CHAR_WIDTH) / 2 + face_text_shift();
    const int64_t y = int64_t{m.text_line} * system_word(S_LINE_HEIGHT) + 12;
    add_glyph_sprite(code, m.text_colour, held_to_int32(x), held_to_int32(y));
    m.text_column += 2;
}

// Each early return below means this call types nothing: an overlay screen, a click wait, a wait
// timer, or an auto or character delay still counting.
void advance_message_text() {
    MessageTextState& m = message_text;
    if (screen_state.overlay_screen != OVERLAY_NONE) return;
    const int32_t forced_auto = system_word(S_FORCED_AUTO_SPEED);
    // A forced auto speed turns auto mode on and makes the first wait that long.
    if (forced_auto != 0 && m.auto_mode == 0) m.auto_mode = m.auto_wait_frames = forced_auto;

    // Taking pending_text starts typing at position 1 of the new last line. With chars_per_frame 0
    // it is shown at once and the window is marked shown, so no fade-in starts.
    if (!m.pending_text.empty()) {
        m.page_lines.add(std::move(m.pending_text));
        m.pending_text.clear();
        m.text_position = 1;
        m.output_state = OUTPUT_TYPING;
        if (m.name_plate_state == NAME_PLATE_UNTIL_NEXT_TEXT) {
            m.name_plate_state = NAME_PLATE_HIDDEN;
            m.speaker_name.clear();
        }
        if (m.chars_per_frame == 0) {
            m.output_state = OUTPUT_AT_ONCE;
            system_word(S_WINDOW_SHOWN) = 1;
        }
        if (system_word(S_WINDOW_SHOWN) == 0) start_window_fade_in(0);
    }
    if (m.output_state == OUTPUT_IDLE) return;
    // A click wait inside a text holds the rest of it until the wait ends. The auto wait that
    // ends it is counted down by the frame step alone, so the throttle leaves it alone here.
    const int32_t wait = script_state.wait_state;
    if (wait == WAIT_CLICK_END_PAGE || wait == WAIT_CLICK) return;
    // So does a wait tag's timer: the frame that handed the text over types once more after
    // the interpreter's burst, and text shown at once would otherwise run past the tag.
    if (frame_loop.wait_timer_ms > 0) return;

    // Counters below 0 (from a script's S20 or a tag) count as run out.
    if (m.auto_mode != 0) {
        if (m.auto_wait_frames > 0) {
            m.auto_wait_frames -= 1;
            return;
        }
        // Reloads to a quarter of auto_mode: auto mode 8 skips two calls before the next one
        // types.
        m.auto_wait_frames = m.auto_mode / 4;
    }
    if (m.char_delay_reload != 0) {
        if (m.char_delay > 0) {
            m.char_delay -= 1;
            return;
        }
        // An S tag sets the same delay before every typing step: a delay of 3 skips three calls
        // each time.
        m.char_delay = m.char_delay_reload;
    }
    if (m.page_lines.count() == 0) {
        m.output_state = OUTPUT_IDLE;
        return;
    }

    // Works on a copy of the last line, so the text the loop reads stays fixed whatever tags and
    // calls below do to page_lines.
    const std::string text = m.page_lines.items.back();
    const size_t length = text.size();
    int32_t used = 0;
    while (m.text_position >= 1 && static_cast<size_t>(m.text_position) <= length) {
        const size_t at = static_cast<size_t>(m.text_position) - 1;
        if (char_length(text, at) == 1) {
            if (take_single_byte(text)) return;
            continue;
        }
        const int32_t code = byte_at(text, at) << 8 | byte_at(text, at + 1);
        m.text_position += 2;
        place_message_char(code, text, at + 2);
        used += 2;
        // After the last character, n is the byte count plus one. It goes into page_length_sum
        // when SLOT_CLICK_WAIT_MODE is set, and otherwise sets the auto wait. The click mark moves
        // to the start of the next line.
        if (static_cast<size_t>(m.text_position) > length) {
            const int32_t n = static_cast<int32_t>(length) + 1;
            if (slot(SLOT_CLICK_WAIT_MODE) != 0)
                m.page_length_sum += n;
            else
                compute_auto_wait(n);
            m.text_column = indent_mode() ? 2 : 0;
            m.text_line += 1;
            system_word(S_CLICK_MARK_X) = 0;
            system_word(S_CLICK_MARK_Y) =
                held_to_int32(int64_t{m.text_line} * system_word(S_LINE_HEIGHT) + 12);
            m.output_state = OUTPUT_IDLE;
            return;
        }
        // In auto mode without ATONCE, one character is typed per call, unless auto_speed_value is
        // 255, which types on without stopping.
        if (m.auto_mode != 0 && m.at_once == 0) {
            if (auto_speed_value() != 255) return;
            continue;
        }
        // Otherwise the burst goes on while skipping, while showing at once, after an ATONCE tag,
        // or until chars_per_frame bytes are used.
        if (!(skipping() || m.output_state != OUTPUT_TYPING || m.at_once != 0 ||
              used < m.chars_per_frame))
            return;
    }
    // A position outside the text (a page restored from elsewhere) ends typing.
    if (static_cast<size_t>(m.text_position) > length || m.text_position < 1)
        m.output_state = OUTPUT_IDLE;
}

// at_once is set even when nothing is typing, so later texts on the page also type in one burst
// until end_message_page clears it.
void finish_text_at_once() {
    MessageTextState& m = message_text;
    m.at_once = 1;
    if (m.output_state == OUTPUT_TYPING) {
        m.output_state = OUTPUT_AT_ONCE;
        advance_message_text();
    }
}

// Returns true to end the current burst: on '=', on W, S or ATONCE, on U when skipping or when its
// wait is set, and on an unknown U argument. '~' draws ruby at the current column.
bool run_text_tag(std::string_view tag) {
    MessageTextState& m = message_text;
    if (tag.empty()) return false;
    if (tag[0] == '~') {
        draw_ruby_text(tag.substr(1));
        return false;
    }
    if (tag[0] == '=') {
        script_state.wait_state = WAIT_CLICK;
        compute_auto_wait(20);
        return true;
    }
    // Command and argument are both upper-cased, so "cv" matches CV and play_voice gets the
    // upper-cased name. The command runs to the first blank.
    const std::string upper = to_upper_sjis(tag);
    const std::string_view all(upper);
    const size_t blank = find_char(all, ' ');
    const std::string_view command = all.substr(0, blank);
    const std::string_view argument =
        blank == std::string_view::npos ? std::string_view() : all.substr(blank + 1);

    if (command == "U") {
        if (skipping()) return true;
        if (argument.empty()) {
            if (!is_voice_playing() && !is_se_playing()) return false;
            script_state.wait_state = WAIT_VOICE_AND_SE;
            return true;
        }
        if (argument == "CV") {
            if (!is_voice_playing()) return false;
            script_state.wait_state = WAIT_VOICE;
            return true;
        }
        if (argument == "SE") {
            if (!is_se_playing()) return false;
            script_state.wait_state = WAIT_SE;
            return true;
        }
        return true;
    }
    if (command == "SEOFF") {
        stop_se();
    } else if (command == "CV") {
        // Voices, SE and backgrounds are left out while skipping; FACE, C and SEOFF still apply.
        if (!skipping()) play_voice(argument);
    } else if (command == "SE") {
        if (!skipping()) play_se(argument);
    } else if (command == "BG") {
        if (!skipping()) set_background(argument, TRANSITION_NONE);
    } else if (command == "FACE") {
        set_face_picture(argument, TRANSITION_NONE);
    } else if (command == "ATONCE") {
        m.at_once = 1;
        return true;
    } else if (command == "W") {
        if (skipping()) return false;
        // A negative wait is no wait.
        frame_loop.wait_timer_ms = std::max(parse_script_int(argument), 0);
        return true;
    } else if (command == "S") {
        // Sets both the delay and its reload, so "S 0" turns the character delay off.
        m.char_delay = m.char_delay_reload = std::max(parse_script_int(argument), 0);
        return true;
    } else if (command == "C") {
        m.text_colour = parse_rgb_hex3(argument);
    }
    return false;
}

std::string expand_name_placeholders(std::string_view text) {
    std::string out(text);
    for (int i = 0; i < 4; ++i) {
        // The four names sit in consecutive text slots from SLOT_CHARACTER_NAME. An empty name
        // simply removes its placeholders.
        const std::string& name = config.config_slots.text[SLOT_CHARACTER_NAME + i];
        for (const std::string_view p : kNamePlaceholders[i]) {
            // The search goes on after the inserted name, so that a name holding its own
            // placeholder cannot repeat forever.
            size_t at = 0;
            while (at < out.size()) {
                if (out.compare(at, p.size(), p) == 0) {
                    out.replace(at, p.size(), name);
                    at += name.size();
                } else {
                    at += char_length(out, at);
                }
            }
        }
    }
    return out;
}

// Returns the byte length of a placeholder starting at `at`, or 0 when none does.
size_t name_placeholder_length(std::string_view text, size_t at) {
    for (const auto& forms : kNamePlaceholders)
        for (const std::string_view p : forms)
            if (text.compare(at, p.size(), p) == 0) return p.size();
    return 0;
}

// The search for ']' starts after the whole first character. "[W 30]x" with open 0 gives body "W
// 30" and end 6. Without a ']', the body is empty and end is just after the first character.
TextTag text_tag_at(std::string_view text, size_t open) {
    const size_t first = open + 1;
    if (first >= text.size()) return TextTag{{}, first};
    const size_t after_first = first + char_length(text, first);
    const size_t close = find_char(text, ']', after_first);
    if (close == std::string_view::npos) return TextTag{{}, after_first};
    return TextTag{text.substr(first, close - first), close + 1};
}

void set_speaker_name(std::string_view name_in, int32_t colour) {
    MessageTextState& m = message_text;
    if (name_in.empty()) {
        m.name_plate_state = NAME_PLATE_HIDDEN;
        return;
    }
    // The caller may pass a view of speaker_name itself.
    const std::string name(name_in);
    const int32_t image = window_graphs.name_text_image;
    const int32_t width = slot(SLOT_WINDOW0_CHAR_WIDTH);
    int32_t x = 0;
    // x = plate width / 2 - bytes * width / 4 - width / 2. For a plate of 200, width 24 and a
    // 6-byte name, that is 100 - 36 - 12 = 52.
    if (slot(SLOT_CENTER_SPEAKER_NAME) != 0)
        x = static_cast<int32_t>(slot(SLOT_NAME_PLATE_WIDTH) / 2 -
                                 static_cast<int64_t>(name.size()) * width / 4 - width / 2);
    dxlib_fill_soft_image(image, 0, 0, 0, 0);
    draw_text_into_image_colored(name, x, 0, colour, image, width);
    m.name_plate_state = NAME_PLATE_SHOWN;
    m.speaker_name = name;
    // The old graph is deleted before the new one takes its place.
    dxlib_delete_graph(window_graphs.name_text);
    window_graphs.name_text = dxlib_create_graph_from_soft_image(image);
}

void draw_ruby_text(std::string_view ruby) {
    const MessageTextState& m = message_text;
    // Ruby starts at the current column, or 2 when that is 0. It advances 5 per byte of ruby text
    // and sits 7 above the line's glyph y.
    const int32_t column = m.text_column == 0 ? 2 : m.text_column;
    const int64_t base = int64_t{column} * system_word(S_CHAR_WIDTH) / 2 + face_text_shift();
    const int32_t y = held_to_int32(int64_t{m.text_line} * system_word(S_LINE_HEIGHT) + 5);
    for (size_t at = 0; at < ruby.size();) {
        const size_t n = char_length(ruby, at);
        const int32_t code =
            n == 2 ? byte_at(ruby, at) << 8 | byte_at(ruby, at + 1) : byte_at(ruby, at);
        add_sized_glyph_sprite(code, system_word(S_TEXT_COLOUR),
                               held_to_int32(base + 5 * static_cast<int64_t>(at)), kRubySize, y);
        at += n;
    }
}

void draw_message_glyphs() {
    const MessageTextState& m = message_text;
    // Glyph positions are relative to the text area; letterbox, window and text offsets are added
    // in 64 bits.
    const int64_t ox =
        int64_t{frame_state.letterbox_x} + system_word(S_WINDOW_X) + system_word(S_TEXT_X);
    const int64_t oy =
        int64_t{frame_state.letterbox_y} + system_word(S_WINDOW_Y) + system_word(S_TEXT_Y);
    for (int32_t i = 0; i < m.glyph_count; ++i)
        dxlib_draw_graph(held_to_int32(ox + m.glyphs[i].x), held_to_int32(oy + m.glyphs[i].y),
                         m.glyphs[i].graph, 1);
}

void rebuild_glyph_graphs() {
    MessageTextState& m = message_text;
    for (int32_t i = 0; i < m.glyph_count; ++i) {
        GlyphSprite& g = m.glyphs[i];
        // Makes a new graph for each glyph that still has its soft image; others keep their graph
        // value.
        if (dxlib_is_soft_image(g.image)) g.graph = dxlib_create_graph_from_soft_image(g.image);
    }
}

void free_glyph_sprites() {
    MessageTextState& m = message_text;
    // Deletes both handles of each glyph and resets the slot, leaving an empty table.
    for (int32_t i = 0; i < m.glyph_count; ++i) {
        dxlib_delete_soft_image(m.glyphs[i].image);
        dxlib_delete_graph(m.glyphs[i].graph);
        m.glyphs[i] = GlyphSprite{};
    }
    m.glyph_count = 0;
}

void add_glyph_sprite(int32_t code, int32_t colour, int32_t x, int32_t y) {
    add_sprite_from_cell(atlas_cell(code), colour, x, y);
}

void add_sized_glyph_sprite(int32_t code, int32_t colour, int32_t x, int32_t size, int32_t y) {
    add_sprite_from_cell(sized_cell(code, size), colour, x, y);
}

void draw_atlas_glyph_into_image(int32_t code, int32_t colour, int32_t x, int32_t image,
                                 int32_t y) {
    // Glyphs are ORed into the image, so overlapping glyphs do not erase each other.
    copy_cell(atlas_cell(code), colour, image, x, y, true);
}

void draw_sized_glyph_into_image(int32_t code, int32_t colour, int32_t x, int32_t size,
                                 int32_t image, int32_t y) {
    copy_cell(sized_cell(code, size), colour, image, x, y, true);
}

namespace {

// One character after the other; `size` 0 draws atlas glyphs, else rasterised ones.
void draw_text_run(std::string_view text, int32_t x, int32_t y, int32_t colour, int32_t image,
                   int32_t char_width, int32_t size) {
    int w = 0, h = 0;
    if (dxlib_get_soft_image_size(image, &w, &h) != 0) return;
    int64_t columns = 0;
    for (size_t at = 0; at < text.size();) {
        const size_t n = char_length(text, at);
        // Stops at the first character whose cell would reach the image width. Columns count
        // bytes, so a double-byte character advances by char_width and a single byte by half that.
        if (x + (columns + 1) * char_width / 2 >= w) return;
        const int32_t code =
            n == 2 ? byte_at(text, at) << 8 | byte_at(text, at + 1) : byte_at(text, at);
        const int32_t cx = static_cast<int32_t>(x + columns * char_width / 2);
        if (size == 0)
            draw_atlas_glyph_into_image(code, colour, cx, image, y);
        else if (code != 0x8140)
            draw_sized_glyph_into_image(code, colour, cx, size, image, y);
        columns += static_cast<int64_t>(n);
        at += n;
    }
}

}  // namespace

void draw_text_into_image(std::string_view text, int32_t x, int32_t y, int32_t image,
                          int32_t char_width) {
    draw_text_run(text, x, y, system_word(S_TEXT_COLOUR), image, char_width, 0);
}

void draw_text_into_image_colored(std::string_view text, int32_t x, int32_t y, int32_t colour,
                                  int32_t image, int32_t char_width) {
    draw_text_run(text, x, y, colour, image, char_width, 0);
}

void draw_outlined_text(std::string_view text, int32_t x, int32_t y, int32_t image, int32_t colour,
                        int32_t size, int32_t char_width) {
    // A size of 0 would draw from the atlas instead.
    if (size < 1) return;
    draw_text_run(text, x, y, colour, image, char_width, size);
}

// Double-byte characters count 2, even inside a tag. Single bytes count 1, except from '[' through
// ']'. "ab[C F00]c" gives 3.
int32_t visible_text_length(std::string_view text) {
    int32_t length = 0;
    bool in_tag = false;
    for (size_t at = 0; at < text.size();) {
        const size_t n = char_length(text, at);
        if (n == 2) {
            length += 2;
        } else if (text[at] == '[') {
            in_tag = true;
        } else if (in_tag) {
            if (text[at] == ']') in_tag = false;
        } else {
            length += 1;
        }
        at += n;
    }
    return length;
}

void draw_centered_tagged_text(std::string_view text, int32_t y, int32_t char_width, int32_t image,
                               int32_t colour) {
    int w = 0, h = 0;
    if (dxlib_get_soft_image_size(image, &w, &h) != 0) return;
    // Ten visible bytes at char width 24 are 120 wide, so a 400-wide image gives x0 = 140. Text
    // wider than the image draws nothing.
    const int64_t width = int64_t{visible_text_length(text)} * char_width / 2;
    if (width > w) return;
    const int64_t x0 = (w - width) / 2;
    int64_t columns = 0;
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '[') {
            const size_t close = find_char(text, ']', at + 1);
            const std::string_view tag =
                text.substr(at + 1, close == std::string_view::npos ? text.size() : close - at - 1);
            // A tag beginning with 'C' takes its colour from the text after the first two
            // characters, as in "C F00". Other tags are skipped, and an unclosed tag ends the
            // drawing.
            if (!tag.empty() && tag[0] == 'C')
                colour = parse_rgb_hex3(tag.substr(std::min<size_t>(2, tag.size())));
            if (close == std::string_view::npos) return;
            at = close + 1;
            continue;
        }
        const size_t n = char_length(text, at);
        // Stops once the next two columns would reach the image edge.
        if (x0 + (columns + 2) * char_width / 2 >= w) return;
        const int32_t code =
            n == 2 ? byte_at(text, at) << 8 | byte_at(text, at + 1) : byte_at(text, at);
        draw_atlas_glyph_into_image(code, colour,
                                    static_cast<int32_t>(x0 + columns * char_width / 2), image, y);
        columns += static_cast<int64_t>(n);
        at += n;
    }
}

}  // namespace vesk
