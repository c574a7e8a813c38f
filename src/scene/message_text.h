// The message text engine's state that other subsystems read and write.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

struct MessageTextState {
    int32_t skip_active = 0;  // skipping now
    int32_t skip_toggle = 0;  // skipping asked for by the skip button
    int32_t ctrl_skip = 0;    // skipping held by a Ctrl key
    int32_t chars_per_frame = 0;
    std::string pending_text;      // handed over by the interpreter, not yet taken
    int32_t output_state = 0;      // 0 idle, 1 typing, 2 finish at once
    int32_t text_colour = 0;       // 0x00RRGGBB of the characters typed now
    int32_t page_length_sum = 0;   // text lengths + 1 since the last click wait
    int32_t auto_mode = 0;         // auto mode is on
    int32_t auto_wait_frames = 0;  // frames before auto mode ends the current wait
    int32_t name_plate_state = 0;  // 0 hidden, 1 shown, 2 shown until the next text
    std::string speaker_name;      // shown in the name plate; saved with games
    std::string page_speaker;      // speaker of the page, for the backlog
    std::string page_voices;       // comma-joined voices of the page, for the backlog
};
extern MessageTextState message_text;

// Recomputes `chars_per_frame` from the text-speed settings.
void compute_text_speed();

// Takes `pending_text` when there is one and types the next burst of the current text.
void advance_message_text();
// Replaces the player-name placeholders ($0-$3, full-width too) by the current names.
std::string expand_name_placeholders(std::string_view text);
// Shows the name in the name plate in the colour; "" hides the plate.
void set_speaker_name(std::string_view name, int32_t colour);
// Sets the auto-mode wait for a text of `n` (length + 1) when auto mode is on.
void compute_auto_wait(int32_t n);

// Draws the glyphs of the page at the current opacity.
void draw_message_glyphs();

// After every graph was voided: the graph of each glyph sprite of the page whose soft image
// exists made again.
void rebuild_glyph_graphs();

// Shows the rest of the current text in this frame.
void finish_text_at_once();

}  // namespace vesk
