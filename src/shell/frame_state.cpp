#include "shell/frame_state.h"

namespace vesk {

FrameState frame_state;

}  // namespace vesk
