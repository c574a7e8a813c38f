// The state of a new game: per-game variables cleared, global ones kept, and the engine's
// system words set from the configuration.
#pragma once

namespace vesk {

// Runs at start-up before the first script record and for the GAMEINIT command.
void reset_game_state();

}  // namespace vesk
