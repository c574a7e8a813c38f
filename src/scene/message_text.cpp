#include "scene/message_text.h"

namespace vesk {

MessageTextState message_text;

// Filled in with the message text engine.
void compute_text_speed() {}
void advance_message_text() {}
std::string expand_name_placeholders(std::string_view text) {
    return std::string(text);
}
void set_speaker_name(std::string_view, int32_t) {}
void compute_auto_wait(int32_t) {}

void draw_message_glyphs() {}

// Filled in with the message text engine.
void rebuild_glyph_graphs() {}

// Filled in with the message text engine.
void finish_text_at_once() {}

}  // namespace vesk
