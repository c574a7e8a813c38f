// The system definition texts `_sys_mes` and `_system`: confirmation texts and settings
// screen extensions.
#pragma once

#include <string>

namespace vesk {

enum ConfirmText : int {
    CONFIRM_SAVED = 0,
    CONFIRM_EXIT = 1,
    CONFIRM_KAISO = 2,
    CONFIRM_TITLE = 3,
    CONFIRM_LOAD = 4,
    CONFIRM_DELETE = 5,
    CONFIRM_OVERCOPY = 6,
    CONFIRM_OVERSAVE = 7,
    CONFIRM_CHANGE_NAME = 8,
    CONFIRM_CANTSAVE = 9,
};

struct SystemDefinitions {
    std::string confirm_texts[10];  // by ConfirmText
};
extern SystemDefinitions system_definitions;

// Start-up: reads `_sys_mes` and `_system`.
void load_system_definitions();

}  // namespace vesk
