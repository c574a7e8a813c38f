#include "shell/input.h"

namespace vesk {

// Filled in with the input handlers.
bool poll_input() {
    return false;
}

}  // namespace vesk
