// The background and overlay layers: the bottom picture of the scene (a plain picture, a
// solid colour or a '#' definition of base and parts), its zoom with the cache of large
// pictures, and the one full-screen overlay picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

constexpr int32_t BACKGROUND_PART_MAX = 9;
constexpr int32_t LARGE_BACKGROUND_CACHE_SIZE = 10;

// Zoom words S150-S161 (8.8 fixed point where noted).
constexpr int S_ZOOM_MODE = 150;      // 0 off, 1 armed, 2 active, 3 released
constexpr int S_ZOOM = 151;           // per mille, 8.8
constexpr int S_ZOOM_FRAMES = 152;    // frames left of an animation
constexpr int S_ZOOM_CENTRE_X = 153;  // picture point at the centre of the game area, 8.8
constexpr int S_ZOOM_CENTRE_Y = 154;
constexpr int S_ZOOM_WIDTH = 155;  // size of the zoomed picture
constexpr int S_ZOOM_HEIGHT = 156;
constexpr int S_ZOOM_TARGET_X = 157;  // 8.8
constexpr int S_ZOOM_TARGET_Y = 158;
constexpr int S_ZOOM_STEP_X = 159;  // per frame, 8.8
constexpr int S_ZOOM_STEP_Y = 160;
constexpr int S_ZOOM_STEP = 161;

struct BackgroundLayer {
    std::string bg_name;          // as last given to set_background; saved with games
    int32_t graph = -1;           // drawn in normal mode
    int32_t source_picture = -1;  // soft image the graph was made from
    bool handed_over = false;     // the graph is another screen's picture, not source_picture's
    int32_t solid_picture = -1;   // screen-sized solid colour, owned here
    int32_t part_count = 0;
    int32_t part_slots[BACKGROUND_PART_MAX] = {-1, -1, -1, -1, -1, -1, -1, -1, -1};
};

// Large pictures kept decoded for the zoom, most recently used first.
struct LargeBackgroundEntry {
    std::string name;
    int32_t soft_image = -1;  // owned
    int32_t width = 0;
    int32_t height = 0;
};

struct BackgroundZoomPictures {
    int32_t picture = -1;  // soft image owned here
    int32_t graph = -1;
    LargeBackgroundEntry cache[LARGE_BACKGROUND_CACHE_SIZE];
};

struct OverlayLayer {
    std::string overlay_name;  // "OFF" or "" = none
    int32_t graph = -1;
};

struct LayerState {
    BackgroundLayer background;
    BackgroundZoomPictures zoom;
    OverlayLayer overlay;
};
extern LayerState layers;

// Sets the background and starts the transition (a number or a TransitionCode byte;
// negative: none).
void set_background(std::string_view name, int32_t transition);
// Shows `graph` (the layer owns it from now on) until the next background, whatever picture
// that names: a closed click map stays on screen this way.
void hand_over_background_graph(int32_t graph);
// The overlay picture ("" or "OFF" none) with its transition.
void set_overlay_layer(std::string_view name, int32_t transition);
// Zoom in per mille (0 ends it) over `time` ms, centred on the picture point x, y (0, 0:
// keep the centre, or take the picture's).
void set_background_zoom(int32_t zoom, int32_t time, int32_t x, int32_t y);
// Three characters as red, green, blue: '0'-'9' and 'A'-'F' give digit x 16, anything else
// 255. Result 0xRRGGBB; missing characters count as "anything else".
int32_t parse_rgb_hex3(std::string_view text);
// Frees the zoom picture, its graph and the large-picture cache; S150-S154 become 0.
void clear_background_cache();

// Drawing, called by the renderer with the letterbox plus quake offset.
// The background in normal mode, or zoomed (the zoom animation advances one step).
void draw_background_layer(int32_t ox, int32_t oy);
void draw_overlay_layer(int32_t ox, int32_t oy);

}  // namespace vesk
