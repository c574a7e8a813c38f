// The message text engine: types the script's texts into the message window a few
// characters a frame, one glyph sprite per character cut from the glyph atlas, and draws
// text into pictures for the other screens.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sjis.h"

namespace vesk {

constexpr int32_t kMaxGlyphSprites = 2000;  // glyph sprites a page holds

// One typed character of the page.
struct GlyphSprite {
    int32_t x = 0;  // relative to the text origin
    int32_t y = 0;
    int32_t image = -1;  // one atlas cell, B, G, R, A
    int32_t graph = -1;
};

enum OutputState : int32_t {
    OUTPUT_IDLE = 0,
    OUTPUT_TYPING = 1,
    OUTPUT_AT_ONCE = 2,
};

enum NamePlateState : int32_t {
    NAME_PLATE_HIDDEN = 0,
    NAME_PLATE_SHOWN = 1,
    NAME_PLATE_UNTIL_NEXT_TEXT = 2,
};

struct MessageTextState {
    int32_t skip_active = 0;  // skipping now
    int32_t skip_toggle = 0;  // skipping asked for by the skip button
    int32_t ctrl_skip = 0;    // skipping held by a Ctrl key
    // Typing budget of a frame in half-width units; 0 shows a text whole.
    int32_t chars_per_frame = 0;
    std::string pending_text;   // handed over by the interpreter, not yet taken
    StringList page_lines;      // texts of the page; the last is being typed
    int32_t text_position = 0;  // next byte (from 1) of the last page line
    int32_t output_state = OUTPUT_IDLE;
    int32_t text_column = 0;  // half-width units
    int32_t text_line = 0;
    int32_t text_colour = 0;  // 0x00RRGGBB of the characters typed now
    int32_t char_delay = 0;   // frames before the next burst
    int32_t char_delay_reload = 0;
    int32_t auto_mode = 0;         // 0 off, else the auto speed 1 (fastest) to 16
    int32_t auto_wait_frames = 0;  // frames before the next burst or the wait ends
    int32_t at_once = 0;           // the rest of the page is typed without a budget
    int32_t page_length_sum = 0;   // text lengths + 1 since the last click wait
    int32_t name_plate_state = NAME_PLATE_HIDDEN;
    std::string speaker_name;  // shown in the name plate; saved with games
    std::string page_speaker;  // speaker of the page, for the backlog
    std::string page_voices;   // comma-joined voices of the page, for the backlog
    GlyphSprite glyphs[kMaxGlyphSprites];
    int32_t glyph_count = 0;
};
extern MessageTextState message_text;

inline bool skipping() {
    return message_text.skip_active != 0;
}

// Recomputes `chars_per_frame` from the text-speed setting.
void compute_text_speed();
// The auto speed in effect (0-255): G69, or the AUTO_SPD option value it selects.
int32_t auto_speed_value();

// Takes `pending_text` when there is one and types the next burst of the current text.
void advance_message_text();
// Shows the rest of the current text in this frame.
void finish_text_at_once();
// Sets the auto-mode wait for a text of `n` (length + 1) when auto mode is on.
void compute_auto_wait(int32_t n);
// Runs one tag (the text between '[' and ']'); true when typing stops for this frame.
bool run_text_tag(std::string_view tag);
// Whether a double-byte code may not begin a line.
bool is_line_start_forbidden(int32_t code);
// Replaces the player-name placeholders ($0-$3, full-width too) by the current names.
std::string expand_name_placeholders(std::string_view text);
// The bytes of the name placeholder that begins at `at` (a character's first byte) in a
// source text: 2 for "$0"-"$3", 4 for the full-width form, 0 for none.
size_t name_placeholder_length(std::string_view text, size_t at);

// A tag as typing finds it, from the '[' at `open` (a character's first byte). Its first
// character always belongs to it, so the ']' that closes it is the first one that begins a
// character after that one.
struct TextTag {
    std::string_view body;  // between the brackets; empty when no ']' closes the tag
    size_t end = 0;         // the byte after the ']', or else after the '[' and the
                            // character it takes along, which is not drawn
};
TextTag text_tag_at(std::string_view text, size_t open);
// Shows the name in the name plate in the colour; "" hides the plate.
void set_speaker_name(std::string_view name, int32_t colour);
// Ruby over the characters that follow, small glyphs above the current column.
void draw_ruby_text(std::string_view ruby);

// Draws the glyphs of the page at the current opacity.
void draw_message_glyphs();
// After every graph was voided: the graph of each glyph sprite of the page whose soft image
// exists made again.
void rebuild_glyph_graphs();
// Deletes the page's glyph sprites.
void free_glyph_sprites();

// Places the double-byte character `code` of `text`, whose next byte is at `next` (from 0),
// by the line-breaking rules at the current column and line, and adds its glyph sprite in
// the text colour; the column moves on by 2.
void place_message_char(int32_t code, std::string_view text, size_t next);

// Glyph routines. Codes are single bytes or lead x 256 + trail; codes below 32 and codes
// without an atlas cell draw nothing.
void add_glyph_sprite(int32_t code, int32_t colour, int32_t x, int32_t y);
// The character rasterised afresh at `size` pixels into a (size + 12) x (size + 20) cell.
void add_sized_glyph_sprite(int32_t code, int32_t colour, int32_t x, int32_t size, int32_t y);
// ORs the character into a 32-bit soft image at (x, y); pixels outside it are not drawn.
void draw_atlas_glyph_into_image(int32_t code, int32_t colour, int32_t x, int32_t image, int32_t y);
void draw_sized_glyph_into_image(int32_t code, int32_t colour, int32_t x, int32_t size,
                                 int32_t image, int32_t y);

// Text into pictures, single bytes included, `char_width` being a full-width character's
// advance. Each stops before a character that would reach the image's right edge.
void draw_text_into_image(std::string_view text, int32_t x, int32_t y, int32_t image,
                          int32_t char_width);
void draw_text_into_image_colored(std::string_view text, int32_t x, int32_t y, int32_t colour,
                                  int32_t image, int32_t char_width);
// Characters rasterised at `size`; a full-width space is only advanced over.
void draw_outlined_text(std::string_view text, int32_t x, int32_t y, int32_t image, int32_t colour,
                        int32_t size, int32_t char_width);
// Centred by its length without tags; "[C rgb]" tags change the colour; nothing is drawn
// when the text is wider than the image.
void draw_centered_tagged_text(std::string_view text, int32_t y, int32_t char_width, int32_t image,
                               int32_t colour);
// Length in bytes without the single bytes of tags (double-byte characters always count).
int32_t visible_text_length(std::string_view text);

}  // namespace vesk
