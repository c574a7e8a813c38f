// The font chooser: a popup over the settings screen, drawn by the engine with the debug
// font, that picks the message face, bold and one of three sizes.
#pragma once

#include <cstdint>

namespace vesk {

struct FontChooser {
    int32_t open = 0;        // while 1 the settings screen routes hover, click and drawing here
    int32_t saved_bold = 0;  // G52 and G53 at opening, put back by a cancel
    int32_t saved_size_step = 0;
    int32_t font_count = 0;
    int32_t columns = 1;
    int32_t rows = 0;
    int32_t pages = 1;
    int32_t page = 0;
    int32_t selected = 0;  // list index + 1 of the face to apply, 0 none
    // 0 none, 1-48 an entry on the page, 100 bold, 101 normal, 102 large, 103 small,
    // 104 apply, 105 previous page, 106 next page
    int32_t hovered = 0;
    int32_t picture = -1;
    int32_t graph = -1;
    int32_t x = 0;  // popup's top-left corner in game coordinates
    int32_t y = 0;
};
extern FontChooser font_chooser;

// Opens the popup (the settings screen's button 30).
void open_font_chooser();
// Draws the popup picture again and remakes its graph.
void render_font_chooser();
// The settings screen's hover and click handlers call these while the chooser is open.
void hover_font_chooser();
void click_font_chooser(int32_t flags);

}  // namespace vesk
