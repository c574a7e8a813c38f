#include "scene/wady_stream.h"

namespace vesk {

// Filled in by the streamed-music work; until then nothing plays.
int open_wady_stream(std::string_view, uint32_t) {
    return 1;
}

}  // namespace vesk
