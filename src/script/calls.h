// Jumps and calls between scripts in slot 0, the call stack that lets a called script
// return, label jumps and the line seek of a loaded game.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

constexpr int MAX_CALL_DEPTH = 10;

struct CallStack {
    int32_t call_depth = 0;                         // 0: the story runs at top level
    std::string call_script_names[MAX_CALL_DEPTH];  // the calling scripts, upper-cased
    int32_t call_return_pcs[MAX_CALL_DEPTH] = {};   // where each caller continues
    // Entry d: the block depth current when the call that raised the depth to d was made.
    int32_t call_block_depths[MAX_CALL_DEPTH + 1] = {};
};
extern CallStack call_stack;

// Jumps (is_call 0) or calls (is_call 1) a target "SCRIPT" or "SCRIPT:LABEL": 0 when the
// script was loaded into slot 0, 1 when it was not (slot 0 keeps its script). A call past
// the tenth frame is refused with a report (1).
int32_t jump_to_script(std::string_view target, int32_t is_call);

// Moves slot 0 to a label of the script it holds: 0, or 1 with a report when the label is
// missing (nothing changes).
int32_t jump_to_label(std::string_view label);

// Moves slot 0 to the first record whose source line is at least `line`; the end of the
// code when none is.
void seek_script_line(int32_t line);

// The records of jumps and calls. Each reads its operands from the interpreter's
// `running_pc` (just past the kind byte) in slot 0 and returns how it ends (RecordEnd):
// for a normal end `running_pc` holds where execution goes on.
int32_t run_jump_record();    // JMP (0) and CHAIN (1), then the target string
int32_t run_call_record();    // CALL: the target string
int32_t run_go_record();      // GO: the label string
int32_t run_return_record();  // END and RETURN

}  // namespace vesk
