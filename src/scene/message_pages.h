// Message pages: the end of a page and its backlog entry.
#pragma once

namespace vesk {

// Frees the page's glyphs and records the page in the backlog.
void end_message_page();

}  // namespace vesk
