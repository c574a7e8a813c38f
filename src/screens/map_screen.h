// The two screens of the map mode (game mode 4): the course select, and the map whose layout
// `mapctrl` gives: a base map with regions that open full-screen pages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "screens/screen_handlers.h"
#include "screens/screen_openers.h"

namespace vesk {

extern const ScreenHandlerSet kMapScreen;

constexpr int MAP_PICTURE_COUNT = 8;  // the last is never loaded
constexpr int MAP_LOADED_PICTURES = 7;
constexpr int MAP_REGION_COUNT = 100;  // regions 1-99
constexpr int MAP_BUTTON_COUNT = 6;
constexpr int MAP_BUTTON_ID = 200;  // hover id of button 0

// The pictures the two screens take from the archives. The course select: its base, with the
// course panels blended into it (the third course's open, then locked), and its pictures:
// the panels lit under the mouse, then the marks (the second of each kind the next mark,
// blinking).
inline constexpr const char* COURSE_BASE_PICTURE = "sys_cs_base";
inline constexpr const char* COURSE_PANEL_PICTURES[4] = {"sys_cs_a1", "sys_cs_b1", "sys_cs_c1",
                                                         "sys_cs_c3"};
inline constexpr const char* COURSE_PICTURES[MAP_LOADED_PICTURES] = {
    "sys_cs_a2", "sys_cs_b2", "sys_cs_c2", "sys_cs_d1", "sys_cs_d2", "sys_cs_e1", "sys_cs_e2"};

// The course select's fixed places, made for a 1280 x 720 game: each course's panel corner,
// which is also its hover box's corner, the box's size (right and bottom excluded), and the
// first of the course's row of marks, the others following COURSE_MARK_GAP to the right.
struct CoursePoint {
    int32_t x, y;
};
inline constexpr CoursePoint COURSE_PANEL_AT[3] = {{212, 100}, {644, 100}, {428, 388}};
constexpr int32_t COURSE_PANEL_W = 423, COURSE_PANEL_H = 231;
inline constexpr CoursePoint COURSE_MARK_AT[3] = {{267, 343}, {700, 343}, {483, 631}};
constexpr int32_t COURSE_MARK_GAP = 32;
constexpr int32_t COURSE_MARKS = 10;  // marks shown per course

// Indexes into COURSE_PICTURES: the "d" mark and its blinking next mark, then the "e" ones.
constexpr int COURSE_MARK_D = 3, COURSE_MARK_D_NEXT = 4, COURSE_MARK_E = 5, COURSE_MARK_E_NEXT = 6;

// Mark i (from 0) of course k (1-3) is drawn with the "d" pictures at the 6th and 9th place
// of courses 1 and 2, else with the "e" pictures.
constexpr bool course_mark_uses_d(int32_t course, int32_t mark) {
    return (mark == 5 || mark == 8) && (course == 1 || course == 2);
}

// The map: its base, and its pictures: the base map lit (a place's box is copied out of it
// under the mouse), then the buttons as they stand and under the mouse. Its pages are
// map_page_picture(n).
inline constexpr const char* MAP_BASE_PICTURE = "map_base1";
inline constexpr const char* MAP_PICTURES[MAP_LOADED_PICTURES] = {
    "map_base2",    "SYS_MP_BACK1", "SYS_MP_EXIT1", "SYS_MP_NEXT1",
    "SYS_MP_BACK2", "SYS_MP_EXIT2", "SYS_MP_NEXT2"};
// The buttons: the mapctrl key that places each (index 3 has none), and the map picture it
// shows as it stands and under the mouse. 0-2 show on a page, 3-5 on the base map.
inline constexpr const char* MAP_BUTTON_KEYS[MAP_BUTTON_COUNT] = {"BACK", "EXIT",  "NEXT",
                                                                  "",     "EXIT2", "NEXT2"};
inline constexpr int MAP_BUTTON_PICTURE[MAP_BUTTON_COUNT] = {1, 2, 3, 1, 2, 3};
inline constexpr int MAP_BUTTON_LIT_PICTURE[MAP_BUTTON_COUNT] = {4, 5, 6, 4, 5, 6};
enum MapButtonIndex {
    MAP_BUTTON_BACK = 0,   // on a page: the page before (page 1: the base map)
    MAP_BUTTON_EXIT = 1,   // on a page: back to the base map
    MAP_BUTTON_NEXT = 2,   // on a page: the page after, when it is a place's
    MAP_BUTTON_EXIT2 = 4,  // on the base map: leaves the screen
    MAP_BUTTON_NEXT2 = 5,  // on the base map: page 1
};

// A page's picture: "page01" for page 1.
std::string map_page_picture(int32_t page);

// One line of mapctrl as the map reads it: the regions' size, a button's rectangle or a
// region's place; anything else is `other`.
struct MapLine {
    enum Kind { other, size, button, region } kind = other;
    int32_t index = 0;  // the button (0-5) or the region (1-99)
    int32_t values[4] = {};
};
MapLine read_map_line(std::string_view line);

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
