/*
 * Carries out control flow between and within scripts in slot 0: jumps and calls to other scripts,
 * GO jumps to labels, returns, and the seek to a source line. The run_*_record handlers read their
 * operands through operands(), which keeps reads inside the current record. Each handler sets
 * running_pc to the record's end before acting, so a failed target falls through to the next
 * record. A call pushes the caller's name, resume position and block depth onto call_stack.
 * run_return_record pops them, reloads the caller into slot 0 and restores position and block
 * depth. A plain jump sets the call depth back to 0.
 */
#include "script/calls.h"

#include "platform/sjis.h"
#include "scene/picture_store.h"
#include "screens/gallery_viewer.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/debug_font.h"
#include "shell/diagnostics.h"
#include "shell/frame_loop.h"

namespace vesk {

// Shared by the jump, call, GO and return handlers; call_depth counts the frames in use.
CallStack call_stack;

namespace {

void report_missing_label(std::string_view label) {
    report_script_error(report_runtime, "\x83\x89\x83x\x83\x8b:" + std::string(label));
}

// Slot 0 holds the running story script; every handler here reads and moves only this slot.
ScriptSlot& story() {
    return slot_state.script_slots[0];
}

// Operands of the running record in slot 0 (`running_pc` is just past its kind byte),
// never read past the record; `end` is where the next record begins.
CodeReader operands() {
    const int32_t pc = script_state.running_pc;
    ScriptRecord r;
    // The record's header begins RECORD_HEADER_SIZE + 1 bytes before running_pc. When the record
    // cannot be read whole, the reader is bounded by the end of the code instead, and reads past
    // it set the reader's overrun flag.
    const bool whole =
        read_script_record(story().code, story().code_size, pc - (RECORD_HEADER_SIZE + 1), r);
    return CodeReader{story().code, whole ? r.next() : story().code_size, pc};
}

// The string operand at the reader: a pool index; empty when the record is too short.
std::string read_string_operand(CodeReader& in) {
    const uint16_t index = in.u16();
    return in.overrun ? std::string() : story().string_pool.at(index);
}

// Plain, IF and LOOP blocks nest without limit; only a negative depth is impossible.
bool valid_block_depth(int32_t depth) {
    return depth >= 0;
}

// Stops interpretation from inside a record; the slice ends there.
int32_t stop_in_record(const char* message) {
    // Saving running_pc as the position lets the interpreter resume at the point the handler had
    // already advanced to.
    story().position = script_state.running_pc;
    stop_interpreter(message);
    return RECORD_YIELD;
}

// A jump whose label lay outside the code has stopped interpretation: end the slice.
int32_t stopped_by_jump() {
    // After a successful jump the mode is unchanged, and running_pc already holds the new
    // position.
    if (frame_loop.game_mode != GAME_MODE_STOPPED) return RECORD_NORMAL;
    story().position = script_state.running_pc;
    return RECORD_YIELD;
}

}  // namespace

int32_t jump_to_script(std::string_view target_text, int32_t is_call) {
    // Script and label names are compared upper-cased, so "a:b" and "A:B" reach the same target.
    const std::string target = to_upper_sjis(target_text);
    system_word(S_COLOUR_FILTER) = 0;
    system_word(S_FORCED_AUTO_SPEED) = 0;

    CallStack& cs = call_stack;
    if (is_call != 0) {
        // Frames fill indices 0 to 9, so a depth of 10 already holds MAX_CALL_DEPTH frames.
        if (cs.call_depth < 0 || cs.call_depth >= MAX_CALL_DEPTH) {
            report_script_error(report_runtime,
                                "\x83R\x81[\x83\x8b\x82\xcc\x83l\x83X\x83g\x82\xaa\x90["
                                "\x82\xb7\x82\xac\x82\xe9");
            return 1;
        }
        cs.call_script_names[cs.call_depth] = story().name;
        cs.call_return_pcs[cs.call_depth] = story().position;
        cs.call_depth += 1;
        // The block depth is stored at the raised depth. For a call from depth 0: name and return
        // position go to index 0, depth becomes 1, and call_block_depths[1] takes the current
        // block depth.
        cs.call_block_depths[cs.call_depth] = script_state.block_depth;
        system_word(S_CALL_DEPTH) = cs.call_depth;
    } else {
        // A jump leaves every open block and every call frame behind.
        script_state.block_depth = 0;
        cs.call_depth = 0;
    }

    const size_t colon = find_char(target, ':');
    const std::string script = target.substr(0, colon);
    // Without a colon the whole target is the script name and the label is empty, so the script
    // starts at the position the load gives it.
    const std::string label = colon == std::string::npos ? std::string() : target.substr(colon + 1);

    if (load_script_slot(script, 0) != 0) {
        // Undoes the raise so the stack matches the script that stays loaded.
        if (is_call != 0) cs.call_depth -= 1;
        report_script_error(report_runtime,
                            "\x83X\x83N\x83\x8a\x83v\x83g(" + script + ")\x82\xaa\x82\xc8\x82\xa2");
        return 1;
    }

    if (!label.empty()) {
        const int k = story().label_names.index_of(label);
        // A missing label is only reported. The new script is still loaded and 0 is returned, so
        // execution goes on from the loaded position.
        if (k < 0) {
            report_missing_label(label);
        } else if (!is_code_position(story(), story().label_offsets[k])) {
            // The caller notices this stop through the game mode; see stopped_by_jump.
            stop_interpreter(SCRIPT_POSITION_ERROR);
        } else {
            story().position = story().label_offsets[k];
        }
    }
    script_state.wait_state = WAIT_NONE;
    return 0;
}

int32_t jump_to_label(std::string_view label) {
    const int k = story().label_names.index_of(label);
    if (k < 0) {
        report_missing_label(label);
        return 1;
    }
    if (!is_code_position(story(), story().label_offsets[k])) {
        stop_interpreter(SCRIPT_POSITION_ERROR);
        return 1;
    }
    story().position = story().label_offsets[k];
    return 0;
}

void seek_script_line(int32_t line) {
    const ScriptSlot& s = story();
    int32_t pos = 0;
    ScriptRecord r;
    while (read_script_record(s.code, s.code_size, pos, r) &&
           static_cast<int16_t>(r.source_line) < line) {
        pos = r.next();
    }
    // No record left: the closing byte, where the interpreter stops.
    if (!read_script_record(s.code, s.code_size, pos, r))
        pos = s.code_size > 0 ? s.code_size - 1 : 0;
    story().position = pos;
}

int32_t run_jump_record() {
    CodeReader in = operands();
    const bool chain = in.u8() != 0;
    const std::string target = read_string_operand(in);
    // A failed jump goes on with the next record, however long this one is.
    script_state.running_pc = in.end;
    // A JMP flushes pictures and rebuilds the graphs, while a CHAIN keeps them.
    if (!chain) {
        flush_picture_cache(0);
        rebuild_graphs(REBUILD_FULL);
    }
    // In saving mode 2 a jump does not load anything. It leaves the recollection view and ends the
    // slice, resuming after this record.
    if (system_word(S_SAVING_MODE) == 2) {
        story().position = in.end;
        leave_recollection();
        return RECORD_YIELD;
    }
    if (jump_to_script(target, 0) == 0) script_state.running_pc = story().position;
    return stopped_by_jump();
}

int32_t run_call_record() {
    CodeReader in = operands();
    const std::string target = read_string_operand(in);
    script_state.running_pc = in.end;
    // This must be set before jump_to_script, which saves story().position as the caller's return
    // point.
    story().position = in.end;  // where the return goes on
    if (jump_to_script(target, 1) == 0) script_state.running_pc = story().position;
    return stopped_by_jump();
}

int32_t run_go_record() {
    CodeReader in = operands();
    const std::string label = read_string_operand(in);
    script_state.running_pc = in.end;
    const int k = story().label_names.index_of(label);
    if (k < 0) {
        report_missing_label(label);
        return RECORD_NORMAL;
    }
    // GO stays within the current script, so block depth goes back to what it was when this script
    // was entered. That is call_block_depths[0] at top level.
    const int32_t depth = call_stack.call_depth;
    const int32_t target = story().label_offsets[k];
    if (depth < 0 || depth > MAX_CALL_DEPTH || !is_code_position(story(), target) ||
        !valid_block_depth(call_stack.call_block_depths[depth])) {
        return stop_in_record(SCRIPT_POSITION_ERROR);
    }
    script_state.running_pc = target;
    script_state.block_depth = call_stack.call_block_depths[depth];
    return RECORD_NORMAL;
}

int32_t run_return_record() {
    CallStack& cs = call_stack;
    const int32_t next = operands().end;
    script_state.running_pc = next;
    // At depth 1 in saving mode 2, the return leaves the recollection view instead of going back
    // to the caller.
    if (cs.call_depth == 1 && system_word(S_SAVING_MODE) == 2) {
        story().position = next;
        leave_recollection();
        return RECORD_YIELD;
    }
    command_state.thumbnail_name.clear();
    // At depth 0 there is no caller frame to return to.
    if (cs.call_depth == 0) {
        return stop_in_record(
            "\x83l\x83X\x83g\x83G\x83\x89\x81[\x82\xc5\x83\x8a\x83^\x81[\x83\x93\x82\xc5\x82\xab"
            "\x82\xc8\x82\xa2");
    }
    if (cs.call_depth < 0 || cs.call_depth > MAX_CALL_DEPTH ||
        !valid_block_depth(cs.call_block_depths[cs.call_depth])) {
        return stop_in_record(SCRIPT_POSITION_ERROR);
    }
    // The block depth is read at the current depth before lowering it, mirroring the call that
    // stored it one past the caller's index.
    script_state.block_depth = cs.call_block_depths[cs.call_depth];
    cs.call_depth -= 1;
    if (load_script_slot(cs.call_script_names[cs.call_depth], 0) != 0) {
        // The caller is gone from the archives (reported): nothing to return to.
        frame_loop.game_mode = GAME_MODE_STOPPED;
        return RECORD_YIELD;
    }
    // The return always ends the slice, so the caller resumes at its saved position on the next
    // pass.
    reset_debug_script_list();
    const int32_t back = cs.call_return_pcs[cs.call_depth];
    if (!is_code_position(story(), back)) {
        return stop_in_record(SCRIPT_POSITION_ERROR);
    }
    story().position = back;
    return RECORD_YIELD;
}

}  // namespace vesk
