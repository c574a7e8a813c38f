#include "scene/message_text.h"

namespace vesk {

MessageTextState message_text;

// Filled in with the message text engine.
void compute_text_speed() {}

}  // namespace vesk
