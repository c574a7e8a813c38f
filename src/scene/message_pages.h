// Message pages: the end of a page, its backlog entry, and a stored page laid out again.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sjis.h"

namespace vesk {

constexpr int kBacklogLimit = 300;  // entries kept before the oldest are dropped
constexpr int kBacklogDrop = 50;    // entries dropped at once

// The recorded pages, oldest first: four parallel lists of the same count. Saved with
// games.
struct MessagePagesState {
    StringList backlog_texts;        // the page's texts joined by "\n", tags removed
    StringList backlog_backgrounds;  // name, or "name,zoom,x,y" while zoomed
    StringList backlog_sprites;      // "" or the shown sprite names, then the SPR line
    StringList backlog_speakers;     // speaker, ",", then the comma-joined voices
};
extern MessagePagesState message_pages;

// Frees the page's glyphs and, while saving is on, records the page in the backlog.
void end_message_page();

// The backlog text of the page lines: voice tags cut out (their names added to
// `page_voices`), empty lines and tags removed.
std::string make_backlog_text(const StringList& lines);

// Lays the texts out as one page in `colour`, each typed whole.
void render_backlog_page(int32_t colour, const StringList& lines);

}  // namespace vesk
