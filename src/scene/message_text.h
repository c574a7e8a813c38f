// The message text engine's state that other subsystems read and write.
#pragma once

#include <cstdint>

namespace vesk {

struct MessageTextState {
    int32_t skip_active = 0;  // skipping now
    int32_t skip_toggle = 0;  // skipping asked for by the skip button
    int32_t ctrl_skip = 0;    // skipping held by a Ctrl key
    int32_t chars_per_frame = 0;
};
extern MessageTextState message_text;

// Recomputes `chars_per_frame` from the text-speed settings.
void compute_text_speed();

}  // namespace vesk
