#include "platform/bmp_image.h"

#include <SDL.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/soft_image.h"

namespace vesk {

namespace {

// The same bounds as packed pictures: the 32-bit picture a file asks for.
constexpr uint64_t kMaxBmpPixelBytes = 256ull << 20;

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kCoreHeaderBytes = 12;  // the old header with 16-bit sizes
constexpr size_t kInfoHeaderBytes = 40;
constexpr uint32_t kUncompressed = 0;
constexpr uint32_t kBitFields = 3;
constexpr uint32_t kAlphaBitFields = 6;

uint32_t le16(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8);
}
uint32_t le32(const uint8_t* p) {
    return p[0] | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Reads the size and depth from the headers and refuses, before the decoder allocates
// anything, a picture larger than the bounds, of a depth no decoder reads, or whose
// uncompressed rows the file cannot hold.
bool bmp_header_acceptable(const std::vector<uint8_t>& bytes) {
    if (bytes.size() < kFileHeaderBytes + kCoreHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const uint8_t* info = bytes.data() + kFileHeaderBytes;
    const uint32_t header_bytes = le32(info);
    int64_t width = 0, height = 0;
    uint32_t depth = 0, compression = kUncompressed;
    if (header_bytes == kCoreHeaderBytes) {
        width = le16(info + 4);
        height = le16(info + 6);
        depth = le16(info + 10);
    } else if (header_bytes >= kInfoHeaderBytes &&
               bytes.size() >= kFileHeaderBytes + kInfoHeaderBytes) {
        width = static_cast<int32_t>(le32(info + 4));
        height = std::llabs(static_cast<int32_t>(le32(info + 8)));  // negative: top-down rows
        depth = le16(info + 14);
        compression = le32(info + 16);
    } else {
        return false;
    }
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return false;
    if (depth != 1 && depth != 2 && depth != 4 && depth != 8 && depth != 16 && depth != 24 &&
        depth != 32)
        return false;
    if (static_cast<uint64_t>(width) * height * 4 > kMaxBmpPixelBytes) return false;
    if (compression == kUncompressed || compression == kBitFields ||
        compression == kAlphaBitFields) {
        // Rows are padded to four bytes; the last one needs only its pixels. The pixels
        // follow the headers, so a file shorter than headers and rows cannot hold them.
        const uint64_t row = (static_cast<uint64_t>(width) * depth + 7) / 8;
        const uint64_t stride = (static_cast<uint64_t>(width) * depth + 31) / 32 * 4;
        const uint64_t pixels = stride * static_cast<uint64_t>(height - 1) + row;
        if (kFileHeaderBytes + header_bytes + pixels > bytes.size()) return false;
    }
    return true;
}

}  // namespace

int load_bmp_soft_image(std::string_view path) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes) || bytes.size() > INT32_MAX || !bmp_header_acceptable(bytes))
        return -1;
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
