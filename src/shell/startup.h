// The program's spine: the entry point, the start-up sequence that brings every subsystem to
// its first state, and the exit sequence.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

namespace vesk {

struct ShellState {
    std::string command_line;    // upper-cased; kept, never interpreted
    int32_t quit_requested = 0;  // only ever set: the frame loop ends before its next frame
    std::string game_folder;     // the current folder at start-up, no trailing separator
    std::string save_folder;     // game_folder + "\save", or save_folder_override
    std::string temp_folder;     // the private temporary folder, one trailing separator
    std::string exe_folder;      // with its trailing separator
    std::string exe_file_name;
    // Set by the replay tool to keep the saves elsewhere.
    std::string save_folder_override;
    // Start-up read the system save file, so exit may write it back.
    int32_t system_save_read = 0;
};
extern ShellState shell;

// The message of the start-up failures that show one.
extern const char* const kMissingFilesMessage;
extern const char* const kFullScreenResetMessage;

// How far the entry got before the frame loop.
enum class EntryResult {
    run,         // the kit is prepared and start-up ran (it may have set quit_requested)
    ended_early  // another instance runs or _CONFIG.VSK is missing: nothing was started
};

// The entry up to the frame loop: command line, desktop size, the single-instance check,
// the configuration, the kit's preparation, the window menu, start_up and the restore
// callback.
EntryResult enter_program(std::string_view command_line);

// Everything start-up does, in its fixed order: 0 when the game may run, 1 on a failure
// (quit_requested is then set and the failure's message shown).
int32_t start_up();

// The exit sequence after the frame loop; then the instance lock is released.
void exit_program();
// Releases the single-instance lock (the end of every path but an exception's).
void leave_program();

// The box an exception reaching the entry ends the program with: an engine error shows its
// text, anything else an empty message.
void show_exception(const std::exception* error);

// The whole program: entry, frame loop, exit. Always 0, as the entry always was.
int win_main(std::string_view command_line);

}  // namespace vesk
