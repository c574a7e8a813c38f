// The two screens of the map mode (game mode 4): the course select, and the map whose layout
// `mapctrl` gives: a base map with regions that open full-screen pages.
#pragma once

#include <cstdint>

#include "screens/screen_handlers.h"
#include "screens/screen_openers.h"

namespace vesk {

extern const ScreenHandlerSet kMapScreen;

constexpr int MAP_PICTURE_COUNT = 8;
constexpr int MAP_REGION_COUNT = 100;  // regions 1-99
constexpr int MAP_BUTTON_COUNT = 6;
constexpr int MAP_BUTTON_ID = 200;  // hover id of button 0

struct MapButton {
    int32_t present = 0;
    int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct MapScreenState {
    int32_t map_flag = 0;  // 0 course select, 1 map
    // Course select 0-3; map: 0, a region 1-99 or a button 200-205.
    int32_t hover = 0;
    int32_t base_image = -1;
    int32_t base_graph = -1;
    int32_t pictures[MAP_PICTURE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t picture_graphs[MAP_PICTURE_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t fade = 0;  // course select: 0 idle, else counts up by 8 a frame
    int32_t region_w = 0, region_h = 0;
    int32_t region_present[MAP_REGION_COUNT] = {};
    int32_t region_x[MAP_REGION_COUNT] = {};
    int32_t region_y[MAP_REGION_COUNT] = {};
    MapButton buttons[MAP_BUTTON_COUNT];
    int32_t page_flag = 0;  // 0 base map, 1 a page
    int32_t page = 0;
    int32_t busy = 0;
};
extern MapScreenState map_screen;

void close_map_screen();

// The map screen's input: a press (button bits) and a mouse move.
void click_map_screen(int32_t flags);
void hover_map_screen();

// Copies the screen's base picture over the scene snapshot, for save thumbnails.
void compose_map_screen();

}  // namespace vesk
