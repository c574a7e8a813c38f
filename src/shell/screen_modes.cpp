#include "shell/screen_modes.h"

#include "script/variables.h"

namespace vesk {

// Filled in with the screen modes; until then the kit's usual 60 Hz.
void read_refresh_rate() {
    system_word(S_REFRESH_RATE) = 60;
}

// Filled in with the screen modes.
int32_t set_screen_mode(int32_t) {
    return 0;
}

}  // namespace vesk
