// The message window and its quick buttons: the window pictures and their three layouts,
// the window fade, the quick buttons' hover, drawing and actions, and plates built from the
// window parts picture.
#pragma once

#include <cstdint>

#include "screens/screen_handlers.h"

namespace vesk {

// The message window hidden by the player, and the full-screen picture.
extern const ScreenHandlerSet kWindowHiddenScreen;
extern const ScreenHandlerSet kPanicPictureScreen;

constexpr int32_t QUICK_BUTTON_COUNT = 16;

enum QuickButtonState : int32_t {
    QUICK_BUTTON_ABSENT = -1,  // no A picture
    QUICK_BUTTON_NORMAL = 0,
    QUICK_BUTTON_HOVERED = 1,
    QUICK_BUTTON_ACTIVE = 2,  // skip or auto on, or just pressed
};

// Button n (1-16) is entry n - 1; its action is run_quick_button_action(n).
enum QuickAction : int32_t {
    QUICK_ACTION_SKIP = 1,
    QUICK_ACTION_HIDE_WINDOW = 2,
    QUICK_ACTION_BACKLOG = 3,
    QUICK_ACTION_AUTO = 4,
    QUICK_ACTION_QUICK_SAVE = 5,
    QUICK_ACTION_QUICK_LOAD = 6,
    QUICK_ACTION_SAVE = 7,
    QUICK_ACTION_LOAD = 8,
    QUICK_ACTION_SETTINGS = 9,
    QUICK_ACTION_REPLAY_VOICE = 10,
    QUICK_ACTION_DICTIONARY = 11,
    QUICK_ACTION_DICTIONARY_2 = 12,
    QUICK_ACTION_EXIT = 13,
    QUICK_ACTION_EXIT_2 = 14,
    QUICK_ACTION_EXIT_3 = 15,
    QUICK_ACTION_PANIC_PICTURE = 16,
};

struct QuickButton {
    int32_t state = QUICK_BUTTON_ABSENT;
    // Pictures of states 0, 1 and 2 ("SYS_QBnnA", "B", "C"); the soft images are the
    // button's own.
    int32_t images[3] = {-1, -1, -1};
    int32_t graphs[3] = {-1, -1, -1};
    int32_t width = 0;  // of the A picture
    int32_t height = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t zoom = 0;  // hover growth in percent
};

// Pictures loaded here for the backlog screen, in this order.
enum BacklogPicture : int32_t {
    BACKLOG_PICTURE_BAR = 0,    // "sys_bl_bar"
    BACKLOG_PICTURE_CURSOR,     // "sys_bl_cur"
    BACKLOG_PICTURE_UP,         // "sys_bl_up1"
    BACKLOG_PICTURE_UP_LIT,     // "sys_bl_up2"
    BACKLOG_PICTURE_DOWN,       // "sys_bl_down1"
    BACKLOG_PICTURE_DOWN_LIT,   // "sys_bl_down2"
    BACKLOG_PICTURE_VOICE,      // "sys_bl_vr1"
    BACKLOG_PICTURE_VOICE_LIT,  // "sys_bl_vr2"
    BACKLOG_PICTURE_COUNT,
};

// The window's soft images (all owned here; -1 none) and the quick buttons.
struct MessageWindowState {
    int32_t window_image = -1;         // the window picture of layout 0 or 2
    int32_t second_window_image = -1;  // "sys_tw2"
    int32_t face_frame_image = -1;     // "sys_tw_face"
    int32_t name_plate_image = -1;     // "sys_np"
    int32_t click_wait_image = -1;     // "sys_clickw"
    int32_t parts_image = -1;          // "win_parts", or its plain stand-in
    // "sys_sel" (or a plate built from the parts) and "sys_sel2"; their graphs are the
    // choice menu's.
    int32_t choice_plate_image = -1;
    int32_t choice_plate_hover_image = -1;
    int32_t backlog_images[BACKLOG_PICTURE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t window_width = 0;
    int32_t window_height = 0;
    QuickButton quick_buttons[QUICK_BUTTON_COUNT];
    int32_t hovered_button = 0;  // 0 none, 1-16
};
extern MessageWindowState message_window;

// Recomputes the quick buttons' states and the hovered button from the mouse.
void update_quick_button_hover();

// Loads the message window, name plate, click-wait mark, choice plate, backlog and
// quick-button pictures, makes the name-plate text picture, applies layout 0 afresh and ends
// the current page.
void load_window_graphics();

// The fade of the whole message window.
struct WindowFade {
    int32_t alpha = 0xFFFF;  // 0xFFFF fully shown
    int32_t step = 0;
    int32_t frames_left = 0;  // 0: no fade runs
    int32_t target = 0xFFFF;
};
extern WindowFade window_fade;

// Fade times in milliseconds, turned into frames by the display refresh rate (S16).
void start_window_fade_in(int32_t time);
void start_window_fade_out(int32_t time);
// Shows the window the player hid, with a 500 ms fade.
void show_hidden_window();
// The window layouts, as S803 holds them.
enum WindowLayout : int32_t {
    WINDOW_LAYOUT_NORMAL = 0,
    WINDOW_LAYOUT_FULL_TEXT = 1,    // full-screen text, no window picture
    WINDOW_LAYOUT_ALT_PICTURE = 2,  // the picture and places of the window-change command
};
// Applies the layout; nothing when it is already in use.
void set_window_layout(int32_t layout);
// S184-S195 (the window's and text's places and sizes, the name plate) from the normal
// layout's configuration fields, as a new game and the normal layout set them.
void set_normal_layout_words();
// Loads "sys_tw" again, tinted when G49 is on, as the window picture; make_graph also makes
// the window graph again.
void load_text_window_image(bool make_graph);

// A new soft image of width x height framed and filled from the window parts picture.
int32_t build_nine_slice_plate(int32_t width, int32_t height);

// The graphs the renderer draws for the window, made by the window's own code; -1 none.
struct MessageWindowGraphs {
    int32_t window = -1;         // the window picture of the layout
    int32_t second_window = -1;  // "sys_tw2"
    int32_t face_frame = -1;     // "sys_tw_face"
    int32_t name_plate = -1;     // "sys_np"
    int32_t name_text = -1;      // the speaker name drawn into its picture
    // The name-plate text picture (SLOT_NAME_PLATE_WIDTH x SLOT_NAME_PLATE_HEIGHT, transparent),
    // which the text engine draws the speaker name into.
    int32_t name_text_image = -1;
    int32_t click_wait = -1;  // the click-wait strip
    int32_t click_wait_cell_width = 0;
    int32_t click_wait_height = 0;
    // The page's text layer (soft image and graph), remade when it changed.
    int32_t text_layer_image = -1;
    int32_t text_layer_graph = -1;
    int32_t text_layer_changed = 0;
};
extern MessageWindowGraphs window_graphs;

// Draws the quick buttons moved down by y_offset, at the current opacity.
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
