// Waiting for the player: the modal message box holds the program here.
#pragma once

namespace vesk {

// Waits until no key or mouse button is down, then until one goes down. Returns at once
// headless. 0, or -1 when the window was closed while waiting.
int dxlib_wait_key();

}  // namespace vesk
