// Input polling: dropped files, the window menu, the stretch policy, mouse and keys, handed
// to the panel, the open screen or the game mode.
#pragma once

namespace vesk {

// Polls every input source in order; true when a handler consumed an event (the frame then
// only draws).
bool poll_input();

}  // namespace vesk
