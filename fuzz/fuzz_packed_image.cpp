// Any byte string as a packed picture must decode to a picture or to nothing; and any
// pixels must come back unchanged through the encoder.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "data/packed_image.h"
#include "platform/soft_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    if (data[0] & 1) {
        const int image = vesk::decode_packed_image(data + 1, size - 1);
        if (image >= 0) vesk::dxlib_delete_soft_image(image);
        return 0;
    }
    // Pixels: the bytes after the selector, as a picture data[0] / 2 + 1 pixels wide.
    const size_t pixels = (size - 1) / 4;
    if (pixels == 0) return 0;
    int width = data[0] / 2 + 1;
    if (static_cast<size_t>(width) > pixels) width = static_cast<int>(pixels);
    const int height = static_cast<int>(pixels / width);
    const uint8_t* p = data + 1;
    for (int stages : {0, 0x40, 0x80, 0xC0}) {
        const auto packed = vesk::encode_packed_image(p, width, height, stages);
        const int image = vesk::decode_packed_image(packed.data(), packed.size());
        if (image < 0 || std::memcmp(vesk::dxlib_get_soft_image_pixels(image), p,
                                     static_cast<size_t>(width) * height * 4) != 0)
            __builtin_trap();
        vesk::dxlib_delete_soft_image(image);
    }
    return 0;
}
