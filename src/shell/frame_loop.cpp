#include "shell/frame_loop.h"

namespace vesk {

FrameLoopState frame_loop;

// Filled in with the picture store.
void flush_picture_cache(int32_t) {}
void reset_to_adventure_mode() {}

}  // namespace vesk
