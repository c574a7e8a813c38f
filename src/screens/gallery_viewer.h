// The gallery viewer (its pages, the music room, the full view of a picture and the character
// viewer) and its scene recollection.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screens/screen_handlers.h"

namespace vesk {

extern const ScreenHandlerSet kViewerScreen;

constexpr int32_t VIEWER_VIEW_MEMORY = 10;  // views 0-9 remember their last page
constexpr int32_t CAPTION_WIDTH = 700;
constexpr int32_t CAPTION_HEIGHT = 40;

// Control ids of the hit test.
constexpr int32_t VIEWER_ID_BUTTON = 51;     // 51-59 by ViewButton
constexpr int32_t VIEWER_ID_TAB = 60;        // 60-69
constexpr int32_t VIEWER_ID_PAGE = 70;       // 70-109
constexpr int32_t VIEWER_ID_SELECTOR = 110;  // 110 + 2r left, 111 + 2r right
constexpr int32_t VIEWER_ID_POSITION = 118;  // 118-120

// A soft image the viewer owns and the graph made from it.
struct ViewerPicture {
    int32_t soft_image = -1;
    int32_t graph = -1;
    int32_t width = 0;
    int32_t height = 0;
};

struct CgFullView {
    int32_t growth = 0;  // 0 closed, else 1-16
    int32_t item = 0;
    int32_t field = 0;  // into the item's variant list
    int32_t graph = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t scroll_direction = 0;  // 1 up, 2 down, 3 right, 4 left, 6 zoom display
    int32_t scroll_step = 0;
    int32_t scroll_phase = 0;  // 0 not started, 1 panning, 2 at the end
    int32_t zoom_mode = 0;     // 1 fit to 1000, 2 fit to the game width
    int32_t zoom_x = 0;
    int32_t zoom_y = 0;
    int32_t zoom_factor = 0;  // thousandths; 0 not yet set
};

constexpr int32_t CHARVIEW_PICTURE_COUNT = 18;
// The character viewer's pictures from the archives; the last of CHARVIEW_PICTURE_COUNT is
// the dimming layer, made in code.
inline constexpr const char* CHARVIEW_PICTURE_NAMES[CHARVIEW_PICTURE_COUNT - 1] = {
    "charview_left",    "charview_item",    "charview_right",   "charview_hide",
    "charview_back",    "charview_left_on", "charview_item_on", "charview_right_on",
    "charview_hide_on", "charview_back_on", "charview_panel",   "charview_ax_l",
    "charview_ax_c",    "charview_ax_r",    "charview_ax_l_on", "charview_ax_c_on",
    "charview_ax_r_on",
};

struct CharacterViewer {
    int32_t character[4] = {};
    int32_t body[4] = {};
    int32_t face[4] = {};
    int32_t selected = 0;
    int32_t background = 0;
    int32_t hide = 0;
    int32_t hide_fade = 0;
    ViewerPicture pictures[CHARVIEW_PICTURE_COUNT];
    ViewerPicture panels[4];
};

struct ViewerState {
    int32_t view = 0;
    int32_t page = 0;
    int32_t last_page[VIEWER_VIEW_MEMORY] = {};
    int32_t hovered = 0;
    int32_t previous_hovered = 0;
    ViewerPicture base, hover, third, plate, plate2, digits, count_font, caption;
    int32_t item_fade[50] = {};
    int32_t button_fade[10] = {};
    int32_t page_fade[40] = {};
    int32_t tab_fade[10] = {};
    int32_t track = 0;
    int32_t draw_counter = 0;
    std::string bg_name;
    std::string story_script;
    int32_t story_position = 0;
    int32_t replay_block_depth = 0;
    std::string replay_script;
    std::string replay_label;
    int32_t picture_drag = 0;
    CgFullView full;
    CharacterViewer chars;
};
extern ViewerState viewer;

// Ends a scene recollection and puts the viewer back over the story that opened it.
void leave_recollection();

// Closes the viewer and frees its pictures.
void close_viewer();

// Opens the viewer on a view of `_view`.
void open_viewer(int32_t view);

void draw_viewer();

// Makes the viewer's graphs again from its soft images.
void rebuild_viewer_graphs();

// The viewer's input: a press (button bits), a release, a mouse move and the wheel.
void viewer_on_click(int32_t flags);
void viewer_end_drag();
void viewer_on_mouse_move();
void viewer_on_wheel();

void build_viewer_page();
int32_t hit_test_viewer(int32_t x, int32_t y);
void advance_cg_full_view();
// 0 when the variant is seen and shown, else 1.
int32_t load_cg_variant_picture(std::string_view name);
void draw_digit_number(int32_t value, int32_t digits, int32_t x, int32_t y);
// 0 lays out the characters and their panels (1: a composed sprite is not in the rule set),
// 1 the background panel and background, 2 re-makes the panel graphs.
int32_t render_character_panels(int32_t kind);

}  // namespace vesk
