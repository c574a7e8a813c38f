// The backlog list and the history rewind over the recorded message pages.
#pragma once

namespace vesk {

// Empties the current page's lines and every recorded page.
void clear_backlog();

}  // namespace vesk
