// The interpreter's state: where the running record is read, the skip flag, the blocks and
// choice tables of slot 0's script, and what the adventure mode waits for.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

enum WaitState : int32_t {
    WAIT_NONE = 0,            // the script runs
    WAIT_CLICK_END_PAGE = 1,  // a click, auto mode or skip ends the page
    WAIT_CLICK = 2,           // a click; the page stays
    WAIT_VOICE = 3,
    WAIT_SE = 4,
    WAIT_VOICE_AND_SE = 5,
};

constexpr int CHOICE_DEPTHS = 10;  // per-depth tables; choice blocks use depths 1-9
constexpr int MAX_CHOICE_ITEMS = 20;

struct ScriptState {
    int32_t running_pc = 0;  // code position read while a record runs
    int32_t skip_flag = 0;   // 0 none, 1 skip the next record or block, 2 last block skipped
    int32_t block_depth = 0;
    int32_t block_end_pc[CHOICE_DEPTHS] = {};
    std::string choice_texts[CHOICE_DEPTHS][MAX_CHOICE_ITEMS];
    int32_t choice_targets[CHOICE_DEPTHS][MAX_CHOICE_ITEMS] = {};
    int32_t choice_counts[CHOICE_DEPTHS] = {};
    int32_t choice_enabled[MAX_CHOICE_ITEMS] = {};
    int32_t choice_cancel_pc = 0;
    int32_t wait_state = WAIT_NONE;
    int32_t step_again = 0;
};
extern ScriptState script_state;

// Globals that command records write for other subsystems.
struct CommandState {
    std::string last_voice_name;      // replayed by the voice-replay button
    std::string thumbnail_name;       // picture of the next save's thumbnail
    int32_t spr_source_line = 0;      // source line of the last SPR record
    int32_t name_entry_index = 0;     // player name edited by the name-entry panel
    std::string window_picture_name;  // alternative message-window picture
    std::string mask_name;            // rule-mask picture
    int32_t debug_mode = 0;           // DBG_MODE; nothing in play reads it
};
extern CommandState command_state;

// How a record ends: normally (the position moves to `running_pc`; the step yields only
// when S10 is set) or by yielding (the record has set the position itself).
enum RecordEnd : int32_t {
    RECORD_NORMAL = 0,
    RECORD_YIELD = 1,
};

// What a position outside the script's code reports when it stops the interpreter.
inline constexpr char SCRIPT_POSITION_ERROR[] =
    "\x83X\x83N\x83\x8a\x83v\x83g\x88\xca\x92u\x83G\x83\x89\x81[";

// Reports `message` and stops interpretation until a jump or a load starts a script.
void stop_interpreter(const char* message);

// Runs at most one record of the slot: 1 when the frame must run no more records (the
// record yielded, or the step held back while text is typed, the window fades or an effect
// runs), 0 when the frame step may go on.
int32_t run_script_step(int32_t slot);

// What a MAINTENANCE record runs with its mode byte: set by the build tools while they
// build; empty in a game, where the record does nothing.
extern void (*maintenance_build)(int32_t mode);

// The script slice of one adventure-mode frame (wait state 0): records of slot 0 until one
// yields, an effect starts, a wait starts, the game mode changes (a stop among them), or
// 10 ms have passed since the frame began; `step_again` records run at once whatever the
// others say. Runs at least one.
void run_script_slice();

}  // namespace vesk
