#include "scene/message_window.h"

namespace vesk {

// Filled in with the message window.
void update_quick_button_hover() {}
void load_window_graphics() {}

WindowFade window_fade;
void start_window_fade_in(int32_t) {}
void start_window_fade_out(int32_t) {}
void set_window_layout(int32_t) {}

MessageWindowGraphs window_graphs;
void draw_quick_buttons(int32_t) {}

// Filled in with the message window.
void rebuild_window_graphs() {}
void rebuild_window_layer_graphs() {}
void rebuild_quick_button_graphs() {}
void rebuild_click_wait_graph() {}

// Filled in with the message window.
bool click_quick_button() {
    return false;
}
void run_quick_button_action(int32_t) {}

}  // namespace vesk
