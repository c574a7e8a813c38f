/*
 * Defines the interpreter's shared state and the stop that reports a message and sets the frame
 * loop's stopped mode.
 */
#include "script/interpreter.h"

#include "shell/diagnostics.h"
#include "shell/frame_loop.h"

namespace vesk {

ScriptState script_state;
CommandState command_state;
void (*maintenance_build)(int32_t mode) = nullptr;

void stop_interpreter(const char* message) {
    report_script_error(report_runtime, message);
    frame_loop.game_mode = GAME_MODE_STOPPED;
}

}  // namespace vesk
