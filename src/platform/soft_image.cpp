/*
 * Keeps soft images in a process-wide map from integer handle to a block of pixel bytes and gives
 * C-style access to them. The make functions check the sides, zero the pixels and hand out the
 * next value of a counter that only grows. Every other call looks its handle up through find and
 * returns -1 or nullptr when the handle is absent. Fill and blit work directly on the byte
 * vectors, using the pitch derived from width and format.
 */
#include "platform/soft_image.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace vesk {

namespace {

struct SoftImage {
    int width = 0;
    int height = 0;
    PixelFormat format = PixelFormat::bgra;
    std::vector<uint8_t> pixels;

    // bgra and xrgb both give 4 bytes per pixel, so these two formats can be blitted into each
    // other; grey gives 1.
    int bytes_per_pixel() const { return format == PixelFormat::grey ? 1 : 4; }
    int pitch() const { return width * bytes_per_pixel(); }
};

struct SoftImageStore {
    // unordered_map keeps its elements in place while other keys are added or erased. A pointer
    // from find, or a pixel pointer, therefore lasts until its own handle is deleted or the store
    // is cleared.
    std::unordered_map<int, SoftImage> images;
    int next_handle = 1;  // never reused
};
SoftImageStore store;

SoftImage* find(int handle) {
    auto it = store.images.find(handle);
    return it == store.images.end() ? nullptr : &it->second;
}

int make(int width, int height, PixelFormat format) {
    // With this cap a buffer holds at most 16384 × 16384 × 4 bytes (1 GiB), and the pitch fits
    // easily in an int.
    if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide) return -1;
    SoftImage img;
    img.width = width;
    img.height = height;
    img.format = format;
    img.pixels.assign(static_cast<size_t>(img.pitch()) * static_cast<size_t>(height), 0);
    int handle = store.next_handle++;
    store.images.emplace(handle, std::move(img));
    return handle;
}

}  // namespace

int dxlib_make_soft_image(int width, int height) {
    return make(width, height, PixelFormat::bgra);
}
int dxlib_make_xrgb_soft_image(int width, int height) {
    return make(width, height, PixelFormat::xrgb);
}
int dxlib_make_grey_soft_image(int width, int height) {
    return make(width, height, PixelFormat::grey);
}

int dxlib_delete_soft_image(int handle) {
    // erase returns how many entries it removed, 0 or 1, so an unknown handle yields -1.
    return store.images.erase(handle) ? 0 : -1;
}

void dxlib_delete_all_soft_images() {
    store.images.clear();
}

int dxlib_get_soft_image_size(int handle, int* width, int* height) {
    const SoftImage* img = find(handle);
    if (img == nullptr) return -1;
    // Either out pointer may be null to ask for one side only.
    if (width) *width = img->width;
    if (height) *height = img->height;
    return 0;
}

uint8_t* dxlib_get_soft_image_pixels(int handle) {
    SoftImage* img = find(handle);
    return img ? img->pixels.data() : nullptr;
}

int dxlib_get_soft_image_pitch(int handle) {
    const SoftImage* img = find(handle);
    return img ? img->pitch() : -1;
}

int dxlib_get_soft_image_format(int handle) {
    const SoftImage* img = find(handle);
    return img ? static_cast<int>(img->format) : -1;
}

bool dxlib_is_soft_image(int handle) {
    return find(handle) != nullptr;
}

int dxlib_fill_soft_image(int handle, int r, int g, int b, int a) {
    SoftImage* img = find(handle);
    if (img == nullptr) return -1;
    if (img->format == PixelFormat::grey) {
        // A grey mask stores one byte per pixel, so only r is used and g, b and a are ignored.
        std::fill(img->pixels.begin(), img->pixels.end(), static_cast<uint8_t>(r));
        return 0;
    }
    // Byte order is B, G, R, A; an XRGB image receives a too, in its unused byte.
    const uint8_t px[4] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                           static_cast<uint8_t>(r), static_cast<uint8_t>(a)};
    // The vector size is a multiple of 4 for these formats, so each step writes a whole pixel.
    for (size_t i = 0; i < img->pixels.size(); i += 4)
        std::memcpy(&img->pixels[i], px, 4);
    return 0;
}

int dxlib_blt_soft_image(int sx, int sy, int w, int h, int src, int dx, int dy, int dst) {
    SoftImage* s = find(src);
    SoftImage* d = find(dst);
    if (s == nullptr || d == nullptr || s->bytes_per_pixel() != d->bytes_per_pixel()) return -1;
    // Clip the source rectangle to the source, then the destination; in 64 bits so that
    // far-off positions cannot overflow.
    int64_t x0 = sx, y0 = sy, x1 = dx, y1 = dy, cw = w, ch = h;
    // A source that starts left of 0 loses width, and the destination moves right by the same
    // amount; e.g. sx -3, w 10, dx 5 becomes sx 0, w 7, dx 8.
    if (x0 < 0) {
        cw += x0;
        x1 -= x0;
        x0 = 0;
    }
    if (y0 < 0) {
        ch += y0;
        y1 -= y0;
        y0 = 0;
    }
    // A destination left of 0 is clipped the same way; this time the source start moves right
    // instead.
    if (x1 < 0) {
        cw += x1;
        x0 -= x1;
        x1 = 0;
    }
    if (y1 < 0) {
        ch += y1;
        y0 -= y1;
        y1 = 0;
    }
    // The width is then cut to what remains in either image from the clipped starts.
    cw = std::min({cw, int64_t{s->width} - x0, int64_t{d->width} - x1});
    ch = std::min({ch, int64_t{s->height} - y0, int64_t{d->height} - y1});
    // A rectangle clipped away entirely, or a w or h of 0 or less, copies nothing and still
    // returns 0.
    if (cw <= 0 || ch <= 0) return 0;
    const int64_t bpp = s->bytes_per_pixel();
    for (int64_t y = 0; y < ch; ++y) {
        // Each row is copied as one block of cw × bpp bytes at offset row × pitch + x × bpp.
        std::memmove(&d->pixels[static_cast<size_t>((y1 + y) * d->pitch() + x1 * bpp)],
                     &s->pixels[static_cast<size_t>((y0 + y) * s->pitch() + x0 * bpp)],
                     static_cast<size_t>(cw * bpp));
    }
    return 0;
}

}  // namespace vesk
