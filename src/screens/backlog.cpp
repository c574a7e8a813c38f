#include "screens/backlog.h"

#include "scene/message_pages.h"
#include "scene/message_text.h"

namespace vesk {

void clear_backlog() {
    message_text.page_lines.clear();
    MessagePagesState& p = message_pages;
    p.backlog_texts.clear();
    p.backlog_backgrounds.clear();
    p.backlog_sprites.clear();
    p.backlog_speakers.clear();
}

// Filled in with the backlog screen.
void backlog_on_frame() {}
void close_backlog_screen() {}
void close_history_rewind() {}

void draw_backlog_screen() {}

// Filled in with the backlog screen.
void rebuild_backlog_graphs() {}

// Filled in with the backlog screen.
void open_backlog_screen() {}
void open_history_rewind() {}
void backlog_on_click(int32_t) {}
void backlog_on_wheel() {}
void backlog_end_drag() {}
void hit_test_backlog_screen() {}
void history_rewind_on_click(int32_t) {}
void history_rewind_on_wheel() {}

}  // namespace vesk
