// The adventure mode (game mode 1) and the stopped mode (0) as rows of the screen table: the
// script slice with its waits, the press that advances the text, and the wheel that ends a
// wait or opens the history. The choice list and the click map share the wheel.
#pragma once

#include "screens/screen_handlers.h"

namespace vesk {

extern const ScreenHandlerSet kStoppedMode;
extern const ScreenHandlerSet kAdventureMode;

// The wheel of the story modes (1 to 3); true when consumed.
bool adventure_wheel();

// A click stops the voice unless the player keeps it (setting G63).
void stop_voice_unless_kept();

}  // namespace vesk
