#include "platform/wait_key.h"

#include <SDL.h>

#include "platform/kit.h"

namespace vesk {

namespace {

bool any_key_or_button_down() {
    int count = 0;
    const Uint8* keys = SDL_GetKeyboardState(&count);
    for (int i = 0; keys && i < count; ++i)
        if (keys[i]) return true;
    return SDL_GetMouseState(nullptr, nullptr) != 0;
}

// Pumps the window until `down` says whether a key is held; false when the window closed.
bool wait_until(bool down) {
    for (;;) {
        if (dxlib_process_messages() < 0) return false;
        if (any_key_or_button_down() == down) return true;
        dxlib_sleep(10);
    }
}

}  // namespace

int dxlib_wait_key() {
    if (dxlib_is_headless() || !kit_state.started) return 0;
    return wait_until(false) && wait_until(true) ? 0 : -1;
}

}  // namespace vesk
