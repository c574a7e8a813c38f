// The message window and its quick buttons.
#pragma once

#include <cstdint>

namespace vesk {

// Recomputes the quick buttons' states and the hovered button from the mouse.
void update_quick_button_hover();

// Loads the message window, name plate, click-wait mark and quick-button pictures.
void load_window_graphics();

// The fade of the whole message window.
struct WindowFade {
    int32_t alpha = 0xFFFF;  // 0xFFFF fully shown
    int32_t step = 0;
    int32_t frames_left = 0;  // 0: no fade runs
    int32_t target = 0xFFFF;
};
extern WindowFade window_fade;

void start_window_fade_in(int32_t time);
void start_window_fade_out(int32_t time);
// 0 normal, 1 full-screen text, 2 alternative window picture; nothing when already in use.
void set_window_layout(int32_t layout);

// The graphs the renderer draws for the window, made by the window's own code; -1 none.
struct MessageWindowGraphs {
    int32_t window = -1;           // the window picture of the layout
    int32_t second_window = -1;    // "sys_tw2"
    int32_t face_frame = -1;       // "sys_tw_face"
    int32_t name_plate = -1;       // "sys_np"
    int32_t name_text = -1;        // the speaker name drawn into its picture
    int32_t name_text_image = -1;  // the name-plate text picture (soft image)
    int32_t click_wait = -1;       // the click-wait strip
    int32_t click_wait_cell_width = 0;
    int32_t click_wait_height = 0;
    // The page's text layer (soft image and graph), remade when it changed.
    int32_t text_layer_image = -1;
    int32_t text_layer_graph = -1;
    int32_t text_layer_changed = 0;
};
extern MessageWindowGraphs window_graphs;

// Draws the quick buttons moved down by y_offset.
void draw_quick_buttons(int32_t y_offset);

// After every graph was voided: the text layer, the window picture, the name plate and its
// text made again from their soft images.
void rebuild_window_graphs();
// The same for "sys_tw2" and "sys_tw_face", each where its soft image exists.
void rebuild_window_layer_graphs();
// The same for the three pictures of every present quick button.
void rebuild_quick_button_graphs();
void rebuild_click_wait_graph();

// A left press on a quick button: true when a button took it.
bool click_quick_button();
// Quick-button action n (1-16), also run by keys and the system menu.
void run_quick_button_action(int32_t n);

}  // namespace vesk
