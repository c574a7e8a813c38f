// One reset for the state of every engine module (shell, data, script, scene, screens).
//
// reset_engine_state() puts each module's state struct back as the program starts with it
// (default-constructed, nothing loaded, no screen open). The soft images, graphs, sounds and
// stream buffers those states own are freed first, so a reset leaks nothing into the
// platform's stores; handles a state only borrows go with their owner. The report observer
// and the maintenance-build hook are removed and the atlas cache's writer put back too.
// Background work that reads the states (the glyph atlas's cache write) is finished first.
//
// The platform layer is the environment the engine runs in and is left as the program (or
// a test) set it up: the kit and its window or headless clock, the back buffer, draw
// settings, the mixer and audio device, the registry file, the lock and temporary folder,
// the random generator, injected input, and any soft image or graph the engine does not
// hold. Tests and fuzz harnesses call the reset first and then set only what they need.
#pragma once

namespace vesk {

void reset_engine_state();

}  // namespace vesk
