#include "platform/window_surface.h"

#include <pixman.h>

#include <algorithm>
#include <cstdint>

#include "platform/soft_image.h"

namespace vesk {

namespace {

int64_t floor_div(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

int64_t ceil_div(int64_t a, int64_t b) {
    return -floor_div(-a, b);
}

// A pixman image over pixels we do not own; null for none.
pixman_image_t* wrap(pixman_format_code_t format, int w, int h, const void* pixels, int pitch) {
    if (pixels == nullptr || w < 1 || h < 1) return nullptr;
    return pixman_image_create_bits(format, w, h, static_cast<uint32_t*>(const_cast<void*>(pixels)),
                                    pitch);
}

pixman_image_t* surface_image(SDL_Surface* s) {
    const pixman_format_code_t format =
        s->format->format == SDL_PIXELFORMAT_ARGB8888 ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8;
    return wrap(format, s->w, s->h, s->pixels, s->pitch);
}

pixman_image_t* screen_image() {
    int w = 0, h = 0;
    dxlib_get_draw_screen_size(&w, &h);
    return wrap(PIXMAN_x8r8g8b8, w, h, draw_screen_pixels(), w * 4);
}

// The soft image as a picture (its alpha ignored, as the window has none); null for none or
// a grey mask.
pixman_image_t* soft_image(int image) {
    int w = 0, h = 0;
    if (dxlib_get_soft_image_size(image, &w, &h) != 0 ||
        dxlib_get_soft_image_format(image) == static_cast<int>(PixelFormat::grey))
        return nullptr;
    return wrap(PIXMAN_x8r8g8b8, w, h, dxlib_get_soft_image_pixels(image),
                dxlib_get_soft_image_pitch(image));
}

SDL_Rect surface_rect(const SDL_Surface* s) {
    return {0, 0, s->w, s->h};
}

// Paints `source` stretched over `to` (bilinear where the sizes differ), only inside `clip`.
// A window pixel depends on its position in `to` alone, so painting a part gives the pixels
// that painting all of it would.
void paint(pixman_image_t* target, pixman_image_t* source, const SDL_Rect& to,
           const SDL_Rect& clip) {
    SDL_Rect part;
    if (source == nullptr || !SDL_IntersectRect(&to, &clip, &part)) return;
    const int w = pixman_image_get_width(source), h = pixman_image_get_height(source);
    if (to.w != w || to.h != h) {
        pixman_transform_t scale;
        pixman_transform_init_scale(
            &scale, static_cast<pixman_fixed_t>((int64_t{w} * pixman_fixed_1 + to.w / 2) / to.w),
            static_cast<pixman_fixed_t>((int64_t{h} * pixman_fixed_1 + to.h / 2) / to.h));
        pixman_image_set_transform(source, &scale);
        pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
    }
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, target, part.x - to.x, part.y - to.y,
                             0, 0, part.x, part.y, part.w, part.h);
}

void paint_and_release(pixman_image_t* target, pixman_image_t* source, const SDL_Rect& to,
                       const SDL_Rect& clip) {
    paint(target, source, to, clip);
    if (source) pixman_image_unref(source);
}

SDL_Rect strip_rect(const SDL_Surface* s, const WindowPicture& p) {
    return {0, 0, s->w, std::min(p.strip_rows, s->h)};
}

// The overlay's window rectangle (empty without one).
SDL_Rect overlay_rect(const WindowPicture& p) {
    int w = 0, h = 0;
    if (p.overlay_image < 0 || dxlib_get_soft_image_size(p.overlay_image, &w, &h) != 0)
        return {0, 0, 0, 0};
    return {p.overlay_x, p.overlay_y, w, h};
}

// The window pixels that show the back-buffer rectangle `c`. Scaled, a window pixel blends
// the back-buffer pixels on either side of its centre: a margin of one pixel of each holds
// every window pixel that reads a pixel of `c`.
SDL_Rect window_rect_of(const ScreenRect& c, const SDL_Rect& game, int sw, int sh) {
    if (game.w == sw && game.h == sh) return {game.x + c.x, game.y + c.y, c.width, c.height};
    auto low = [](int v, int shown, int size) {
        return std::max<int64_t>(floor_div(int64_t{v - 1} * shown, size) - 1, 0);
    };
    auto high = [](int v, int shown, int size) {
        return std::min<int64_t>(ceil_div(int64_t{v + 1} * shown, size) + 1, shown);
    };
    const int64_t x1 = low(c.x, game.w, sw), x2 = high(c.x + c.width, game.w, sw);
    const int64_t y1 = low(c.y, game.h, sh), y2 = high(c.y + c.height, game.h, sh);
    return {game.x + static_cast<int>(x1), game.y + static_cast<int>(y1), static_cast<int>(x2 - x1),
            static_cast<int>(y2 - y1)};
}

// Runs `paint_into` on a pixman image over the locked surface.
template <typename F>
void with_surface(SDL_Surface* s, F paint_into) {
    if (SDL_MUSTLOCK(s) && SDL_LockSurface(s) != 0) return;
    if (pixman_image_t* target = surface_image(s)) {
        paint_into(target);
        pixman_image_unref(target);
    }
    if (SDL_MUSTLOCK(s)) SDL_UnlockSurface(s);
}

}  // namespace

bool window_surface_usable(const SDL_Surface* surface) {
    if (surface == nullptr || surface->format == nullptr) return false;
    const Uint32 f = surface->format->format;
    return f == SDL_PIXELFORMAT_RGB888 || f == SDL_PIXELFORMAT_ARGB8888;
}

uint32_t* back_buffer_place(SDL_Surface* surface, const WindowPicture& picture) {
    int sw = 0, sh = 0;
    dxlib_get_draw_screen_size(&sw, &sh);
    const SDL_Rect& g = picture.game;
    if (surface == nullptr || surface->format == nullptr ||
        surface->format->format != SDL_PIXELFORMAT_RGB888 || SDL_MUSTLOCK(surface) ||
        surface->pixels == nullptr || sw < 1 || g.x != 0 || g.w != sw || g.h != sh ||
        surface->w != sw || surface->pitch != sw * 4 || g.y < 0 || g.y + g.h > surface->h)
        return nullptr;
    const SDL_Rect over = overlay_rect(picture);
    if (SDL_HasIntersection(&over, &g)) return nullptr;
    return static_cast<uint32_t*>(surface->pixels) + static_cast<size_t>(g.y) * sw;
}

void paint_whole_window(SDL_Surface* surface, const WindowPicture& picture) {
    with_surface(surface, [&](pixman_image_t* target) {
        const SDL_Rect all = surface_rect(surface);
        const SDL_Rect& g = picture.game;
        // Black around the picture: above, below, left and right of it.
        const pixman_box32_t bars[] = {
            {0, 0, all.w, g.y},
            {0, g.y + g.h, all.w, all.h},
            {0, g.y, g.x, g.y + g.h},
            {g.x + g.w, g.y, all.w, g.y + g.h},
        };
        const pixman_color_t black = {0, 0, 0, 0xFFFF};
        for (const pixman_box32_t& b : bars)
            if (b.x2 > b.x1 && b.y2 > b.y1)
                pixman_image_fill_boxes(PIXMAN_OP_SRC, target, &black, 1, &b);
        if (!picture.game_in_surface) paint_and_release(target, screen_image(), g, all);
        if (picture.strip_rows > 0)
            paint_and_release(target, soft_image(picture.strip_image), strip_rect(surface, picture),
                              all);
        paint_and_release(target, soft_image(picture.overlay_image), overlay_rect(picture), all);
    });
}

void paint_window_changes(SDL_Surface* surface, const WindowPicture& picture,
                          const ScreenRect* changed, int count, std::vector<SDL_Rect>& painted) {
    painted.clear();
    int sw = 0, sh = 0;
    dxlib_get_draw_screen_size(&sw, &sh);
    if (sw < 1 || sh < 1) return;
    with_surface(surface, [&](pixman_image_t* target) {
        const SDL_Rect all = surface_rect(surface);
        SDL_Rect shown;
        if (!SDL_IntersectRect(&picture.game, &all, &shown)) return;
        pixman_image_t* screen = picture.game_in_surface ? nullptr : screen_image();
        for (int i = 0; i < count; ++i) {
            const SDL_Rect want = window_rect_of(changed[i], picture.game, sw, sh);
            SDL_Rect part;
            if (!SDL_IntersectRect(&want, &shown, &part)) continue;
            paint(target, screen, picture.game, part);
            painted.push_back(part);
        }
        if (screen) pixman_image_unref(screen);
        // The overlay lies above the picture: paint it again where the picture was painted.
        const SDL_Rect over = overlay_rect(picture);
        SDL_Rect over_shown;
        if (!SDL_IntersectRect(&over, &all, &over_shown)) return;
        const bool covered = std::any_of(painted.begin(), painted.end(), [&](const SDL_Rect& r) {
            return SDL_HasIntersection(&r, &over_shown) == SDL_TRUE;
        });
        if (!covered) return;
        paint_and_release(target, soft_image(picture.overlay_image), over, all);
        painted.push_back(over_shown);
    });
}

}  // namespace vesk
