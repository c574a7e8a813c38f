// Any bytes as a JPEG picture of vk_jpg.vsk, decoded as the picture store decodes one: a
// picture, or nothing (missing).
#include <cstddef>
#include <cstdint>

#include "platform/jpeg.h"
#include "platform/soft_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int image = vesk::decode_jpeg_soft_image(data, size);
    if (image >= 0) vesk::dxlib_delete_soft_image(image);
    return 0;
}
