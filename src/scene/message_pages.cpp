#include "scene/message_pages.h"

namespace vesk {

// Filled in with the message pages.
void end_message_page() {}

}  // namespace vesk
