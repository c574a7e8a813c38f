// Points where this game's own code hooks into the engine, and the picture-name filter that
// registers gallery pictures.
#pragma once

#include <string>
#include <string_view>

namespace vesk {

// The name upper-cased; outside a scene replay and while V900 is set, a trailing '_' marks
// the picture (with its '_') seen for the gallery and is dropped.
std::string filter_graphic_name(std::string_view name);

// Called by the renderer after the message window; this game draws nothing there.
void game_hook_draw();
// At start-up, and every frame of the map mode; this game does nothing there.
void game_hook_start();
void game_hook_frame();

// Called when every graph was made again; this game keeps no graphs of its own there.
void game_hook_restore();

// A release and the wheel in the map mode; this game does nothing there.
void game_hook_mouse_up();
void game_hook_wheel();

}  // namespace vesk
