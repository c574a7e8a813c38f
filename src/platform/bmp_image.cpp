#include "platform/bmp_image.h"

#include <SDL.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/soft_image.h"

namespace vesk {

int load_bmp_soft_image(std::string_view path) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes) || bytes.empty() || bytes.size() > INT32_MAX) return -1;
    // Surface functions need no initialised SDL, so this works headless too.
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return -1;
    SDL_Surface* loaded = SDL_LoadBMP_RW(rw, 1);
    if (loaded == nullptr) return -1;
    SDL_Surface* bgra = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (bgra == nullptr) return -1;
    const int image = dxlib_make_soft_image(bgra->w, bgra->h);
    if (image >= 0 && SDL_LockSurface(bgra) == 0) {
        uint8_t* dst = dxlib_get_soft_image_pixels(image);
        const int pitch = dxlib_get_soft_image_pitch(image);
        const auto* src = static_cast<const uint8_t*>(bgra->pixels);
        for (int y = 0; y < bgra->h; ++y)
            std::memcpy(dst + static_cast<size_t>(y) * pitch,
                        src + static_cast<size_t>(y) * bgra->pitch,
                        static_cast<size_t>(bgra->w) * 4);
        SDL_UnlockSurface(bgra);
    }
    SDL_FreeSurface(bgra);
    return image;
}

int dxlib_load_graph(std::string_view path) {
    const int image = load_bmp_soft_image(path);
    if (image < 0) return -1;
    const int graph = dxlib_create_graph_from_soft_image(image);
    dxlib_delete_soft_image(image);
    return graph;
}

}  // namespace vesk
