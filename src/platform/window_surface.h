// The window's picture painted straight into SDL's window surface, for machines without a
// graphics device: only what changed is painted and sent to the display server, where a
// renderer would clear, copy and send the whole window every frame. Used by the kit.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "platform/graphs.h"

namespace vesk {

// What the window shows besides the back buffer.
struct WindowPicture {
    SDL_Rect game{};         // where the back buffer shows, scaled
    int strip_rows = 0;      // rows of the menu strip at the top, 0 none
    int strip_image = -1;    // soft image stretched over them
    int overlay_image = -1;  // soft image shown unscaled at (overlay_x, overlay_y), -1 none
    int overlay_x = 0;
    int overlay_y = 0;
    bool game_in_surface = false;  // the back buffer's pixels are the surface's own at `game`
};

// Whether the kit can paint `surface` (32 bits a pixel, x or alpha in the top byte).
bool window_surface_usable(const SDL_Surface* surface);

// Where in `surface` the back buffer can live, so that drawing into it paints the window:
// the first pixel of `picture.game` when the surface shows it unscaled over whole rows of
// pitch width x 4, nothing lies over it and the display ignores the fourth byte; else null.
uint32_t* back_buffer_place(SDL_Surface* surface, const WindowPicture& picture);

// Paints the whole window into `surface`: black, the back buffer, the strip and the overlay.
void paint_whole_window(SDL_Surface* surface, const WindowPicture& picture);

// Paints where the back-buffer rectangles `changed` show (and the overlay again where it
// lies over them) and sets `painted` to the window rectangles that changed.
void paint_window_changes(SDL_Surface* surface, const WindowPicture& picture,
                          const ScreenRect* changed, int count, std::vector<SDL_Rect>& painted);

}  // namespace vesk
