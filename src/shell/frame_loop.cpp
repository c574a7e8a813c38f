#include "shell/frame_loop.h"

namespace vesk {

FrameLoopState frame_loop;

// Filled in with the picture store.
void flush_picture_cache(int32_t) {}

}  // namespace vesk
