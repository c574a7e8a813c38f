// What a game source folder lacks for the system screens its player can reach: pictures a
// screen draws, definition scripts a screen reads, configuration values a screen needs.
// Tool infrastructure behind vesk-mkgame's warnings; the game itself never calls it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// One line per lack: the screen, the missing name and what the player would see. `record`
// is the configuration record built from the folder's config.txt.
std::vector<std::string> check_game_source(std::string_view src, std::span<const uint8_t> record);

}  // namespace vesk
