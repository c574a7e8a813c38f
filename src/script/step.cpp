// The interpreter step: one record of a slot read, decoded and carried out. Every record
// kind, line kinds and command opcodes alike, is dispatched by the one switch in
// run_script_step, each case decoding its own operands.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "data/archive_images.h"
#include "data/media.h"
#include "data/saves.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/launch.h"
#include "platform/movies.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/choices.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/renderer.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/cg_registry.h"
#include "screens/gallery_viewer.h"
#include "screens/panels.h"
#include "screens/screen_openers.h"
#include "screens/staff_roll.h"
#include "screens/system_definitions.h"
#include "script/calls.h"
#include "script/expressions.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/new_game.h"
#include "shell/screen_modes.h"

namespace vesk {

namespace {

constexpr char kNestingError[] =
    "\x83u\x83\x8d\x83\x62\x83N\x83l\x83X\x83g\x83G\x83\x89\x81[\x81\x42\x92\xe2\x8e~\x82\xb5"
    "\x82\xdc\x82\xb7\x81\x42";  // block nesting error, stopping
constexpr char kBadRecord[] = "\x83\x8c\x83R\x81[\x83h\x95s\x90\xb3";    // bad record
constexpr char kEndOfCode[] = "\x83X\x83N\x83\x8a\x83v\x83g\x8fI\x92[";  // end of the script
constexpr char kUnknownOpcode[] = "\x96\xa2\x92\xe8\x8b`\x82\xcc\x96\xbd\x97\xdf";  // unknown
constexpr char kTooManyChoices[] =
    "\x91I\x91\xf0\x8e\x88\x82\xaa\x91\xbd\x82\xb7\x82\xac\x82\xe9";  // too many choices
constexpr char kOutOfRange[] =
    "\x95\xcf\x90\x94\x94\xcd\x88\xcd\x8aO\x83G\x83\x89\x81[";  // variable out of range

// How a record ends.
enum StepEnd {
    END_NORMAL,      // position := the continuation; yields only when S10 is set
    END_STEP_AGAIN,  // a normal end that also asks for the next record at once
    END_YIELD,       // position := the continuation; the frame runs no more records
    END_BRANCH,      // position := the continuation; no yield and no normal end
};

// One record being run.
struct Step {
    ScriptSlot& slot;
    int32_t slot_number;
    ScriptRecord rec;
    CodeReader in;      // the operands, never read past the record
    int32_t next_pc;    // where execution continues
    bool stop = false;  // interpretation stopped: position stays, the slice ends

    // A text operand missing from a short record reads as empty.
    std::string str() {
        const uint16_t index = in.u16();
        return in.overrun ? std::string() : slot.string_pool.at(index);
    }
    std::string str16() {
        const int16_t index = in.i16();
        return index < 0 || in.overrun ? std::string() : slot.string_pool.at(index);
    }
};

bool full_effects() {
    return system_word(S_FULL_EFFECTS) != 0;
}

// Stops interpretation with a report; the record is not finished.
StepEnd stop_step(Step& s, const char* message) {
    stop_interpreter(message);
    s.stop = true;
    return END_YIELD;
}

// Continues at a position stored in the code or the tables; a bad one stops.
StepEnd branch_to(Step& s, int64_t position, StepEnd end) {
    if (!is_code_position(s.slot, position)) return stop_step(s, SCRIPT_POSITION_ERROR);
    s.next_pc = static_cast<int32_t>(position);
    return end;
}

// Depths that index the choice tables: a choice block opens at 1-9.
bool choice_depth(int32_t depth) {
    return depth >= 1 && depth < CHOICE_DEPTHS;
}

// Evaluates the expression that starts at `position`.
bool evaluate_at(Step& s, int32_t position, int32_t mode) {
    script_state.running_pc = position;
    return evaluate_expression(mode, s.slot_number);
}

// The records of jumps and calls live with the call stack; they read their operands from
// running_pc and leave there where a normal end continues.
StepEnd run_call_stack_record(Step& s, int32_t (*record)()) {
    script_state.running_pc = s.rec.operands();
    const int32_t mode = frame_loop.game_mode;
    const int32_t end = record();
    if (frame_loop.game_mode == GAME_MODE_STOPPED && mode != GAME_MODE_STOPPED) {
        s.stop = true;
        return END_YIELD;
    }
    // A yielding record has set the position itself.
    if (end == RECORD_YIELD) {
        s.next_pc = s.slot.position;
        return END_YIELD;
    }
    s.next_pc = script_state.running_pc;
    return END_NORMAL;
}

// ---- Line kinds ----

StepEnd run_text(Step& s) {
    const std::string text = expand_name_placeholders(s.str());
    if (frame_loop.game_mode == GAME_MODE_ROLL) {
        add_staff_roll_line(text);
        return END_YIELD;
    }
    message_text.pending_text = text;
    system_word(S_RESUME_POSITION) = s.next_pc;
    message_text.text_colour = check_line_read(s.slot_number);
    if (skipping()) script_state.step_again = 1;
    // The position is set before typing starts, so that a save taken from here resumes
    // after the text.
    s.slot.position = s.next_pc;
    advance_message_text();
    return END_YIELD;
}

StepEnd run_speaker(Step& s, const std::string& name) {
    const int32_t colour = check_line_read(s.slot_number);
    set_speaker_name(name, colour);
    message_text.page_speaker = name;
    return END_NORMAL;
}

StepEnd run_block_open(Step& s) {
    s.in.u8();  // block type
    const int32_t end = s.in.u16();
    if (s.in.overrun) return stop_step(s, kBadRecord);
    if (script_state.skip_flag == 1) {
        script_state.skip_flag = 2;
        return branch_to(s, end, END_NORMAL);
    }
    // Plain, IF and LOOP blocks index no table and nest as deep as the script goes.
    if (script_state.block_depth == INT32_MAX) return stop_step(s, kNestingError);
    script_state.block_depth += 1;
    return END_NORMAL;
}

StepEnd run_block_close(Step& s) {
    const int32_t type = s.in.u8();
    const int32_t loop_start = s.in.u16();
    if (s.in.overrun) return stop_step(s, kBadRecord);
    if (script_state.block_depth <= 0) {
        script_state.block_depth = 0;
        system_word(S_BLOCK_DEPTH) = 0;
        return stop_step(s, kNestingError);
    }
    script_state.block_depth -= 1;
    system_word(S_BLOCK_DEPTH) = script_state.block_depth;
    if (type == BLOCK_LOOP) return branch_to(s, loop_start, END_NORMAL);
    return END_NORMAL;
}

// Leaves the choice block of the current depth through its closing record. Outside the
// tables' depths there is none: depth 0's end would restart the script, endlessly.
StepEnd leave_choice_block(Step& s) {
    if (!choice_depth(script_state.block_depth)) return stop_step(s, kNestingError);
    return branch_to(s, script_state.block_end_pc[script_state.block_depth], END_NORMAL);
}

// SELECT, CLICKMAP, SWITCH and CJMP: the items of the block are read in place; the offered
// ones go into the tables of the new depth.
StepEnd run_choice_block(Step& s) {
    const int kind = s.rec.kind;
    int32_t code = CODE_NONE;
    std::string map_name;
    if (kind == OP_SELECT || kind == OP_CJMP) code = s.in.u16();
    if (kind == OP_CLICKMAP) map_name = s.str();
    const int count = s.in.u8();
    int32_t items[256];
    for (int i = 0; i < count; ++i)
        items[i] = s.in.u16();
    const int32_t end = s.in.u16();
    if (s.in.overrun) return stop_step(s, kBadRecord);

    if (message_text.name_plate_state == 2) {
        message_text.name_plate_state = 0;
        message_text.speaker_name.clear();
    }
    ScriptState& st = script_state;
    st.choice_cancel_pc = 0;
    // The new depth must index the tables.
    if (st.block_depth < 0 || st.block_depth >= CHOICE_DEPTHS - 1)
        return stop_step(s, kNestingError);
    st.block_depth += 1;
    system_word(S_BLOCK_DEPTH) = st.block_depth;
    const int32_t depth = st.block_depth;

    int32_t value = 0;
    if (code != CODE_NONE) value = read_variable_or_random(code);
    if (kind == OP_CJMP) value += 1;

    int used = count;
    if (used > MAX_CHOICE_ITEMS) {
        report_script_error(report_runtime, kTooManyChoices);
        used = MAX_CHOICE_ITEMS;
    }
    int32_t branches[MAX_CHOICE_ITEMS] = {};
    int offered = 0;
    int32_t first_true = -1;
    for (int i = 0; i < used; ++i) {
        ScriptRecord item;
        if (!read_script_record(s.slot.code, s.slot.code_size, items[i], item) ||
            item.kind != KIND_CHOICE_ITEM || item.body_length < 4 ||
            !is_code_position(s.slot, item.next())) {
            return stop_step(s, SCRIPT_POSITION_ERROR);
        }
        CodeReader in{s.slot.code, item.next(), item.operands()};
        const int16_t text_index = in.i16();
        const std::string text = text_index < 0 ? std::string() : s.slot.string_pool.at(text_index);
        branches[i] = item.next();
        st.choice_enabled[i] = 1;
        const int32_t condition = in.pos;
        bool offer = true;
        if (s.slot.code[condition] != EXPR_END) {
            offer = evaluate_at(s, condition, EXPRESSION_CONDITION);
            if (offer && first_true < 0) first_true = i;
        }
        if (!offer) {
            st.choice_enabled[i] = 0;
            continue;
        }
        if (equals_ignore_case(text, "CANCEL")) {
            st.choice_enabled[i] = 0;
            st.choice_cancel_pc = branches[i];
            continue;
        }
        st.choice_texts[depth][offered] = text;
        st.choice_targets[depth][offered] = branches[i];
        ++offered;
    }
    if (!is_code_position(s.slot, end)) return stop_step(s, SCRIPT_POSITION_ERROR);
    st.block_end_pc[depth] = end;

    if (kind == OP_SWITCH)
        return branch_to(s, first_true >= 0 ? branches[first_true] : end, END_BRANCH);
    if (value != 0) {
        // A value outside 1..n leaves the block through its closing record.
        const bool inside = value >= 1 && value <= used;
        return branch_to(s, inside ? branches[value - 1] : end, END_BRANCH);
    }
    st.choice_counts[depth] = offered;
    // A save taken while the menu is open resumes at this record (S802).
    s.next_pc = s.rec.position;
    if (kind == OP_SELECT) {
        open_choice_menu();
        return END_YIELD;
    }
    open_click_map(map_name);
    // A map missing from "_MAP" opens nothing; re-running the record every frame would only
    // nest the block deeper, so the block is left through its closing record.
    if (frame_loop.game_mode == GAME_MODE_ADVENTURE) return branch_to(s, end, END_BRANCH);
    return END_YIELD;
}

// ---- Commands that change more than one subsystem ----

// BG, GRA and BGKEEP.
StepEnd run_background(Step& s) {
    int32_t transition = s.in.u8();
    const std::string name = s.str();
    if (frame_loop.game_mode == GAME_MODE_ROLL) {
        show_staff_roll_picture(name);
        return END_YIELD;
    }
    message_text.name_plate_state = 0;
    message_text.speaker_name.clear();
    if (setting(SETTING_FAST_EFFECTS) != 0 && transition != TRANSITION_CAPTURE_ONLY &&
        !full_effects())
        transition = TRANSITION_NONE;
    if (s.rec.kind == OP_BG && sprites.sprite_count > 0)
        clear_sprite_caches(TRANSITION_CAPTURE_ONLY);
    set_background(name, transition);
    return transition == TRANSITION_CAPTURE_ONLY ? END_NORMAL : END_YIELD;
}

StepEnd run_sprites(Step& s) {
    const int32_t transition = s.in.u8();
    const int count = s.in.u8();
    command_state.spr_source_line = s.rec.source_line;
    message_text.name_plate_state = 0;
    message_text.speaker_name.clear();
    sprites.sprite_count = count;
    for (int i = 0; i < count; ++i) {
        const std::string name = s.str16();
        if (i >= SPRITE_SLOT_COUNT || name == "-") continue;
        sprites.sprite_slots[i].name = name;
    }
    show_character_sprites(transition);
    return END_NORMAL;
}

StepEnd run_shake(Step& s) {
    const int32_t kind = s.in.u8();
    const int32_t amplitude = s.in.i16();
    const int32_t time = s.in.i16();
    int32_t frames = (time != 0 ? time : 80) / 10;
    if (skipping()) frames /= 2;
    // A negative time would never count down.
    if (frames <= 0) frames = 2;
    quake.type = kind + 1;
    quake.amplitude = amplitude != 0 ? amplitude : 10;
    quake.count = frames;
    quake.period = frames;
    quake.tick = 0;
    transitions.effect_running = 1;
    return END_NORMAL;
}

StepEnd run_until(Step& s) {
    const int32_t what = s.in.u8();
    if (skipping()) return END_NORMAL;
    const bool voice = is_voice_playing();
    const bool se = is_se_playing();
    if (what == 0 && (voice || se)) script_state.wait_state = WAIT_VOICE_AND_SE;
    if (what == 1 && voice) script_state.wait_state = WAIT_VOICE;
    if (what == 2 && se) script_state.wait_state = WAIT_SE;
    return END_YIELD;
}

StepEnd run_bring(Step& s) {
    s.in.u8();  // speed: not used
    const int count = s.in.u8();
    if (count == 0) {
        for (int i = 0; i < 5; ++i)
            sprites.sprite_slots[i].zoom = 256;
        return END_NORMAL;
    }
    system_word(S_BRING_COUNT) = count;
    for (int i = 0; i < count; ++i) {
        const int32_t step = s.in.u8();
        if (i < SPRITE_SLOT_COUNT) sprites.sprite_slots[i].zoom = 256 + 64 * step;
    }
    return END_NORMAL;
}

StepEnd run_mask(Step& s) {
    const int16_t index = s.in.i16();
    if (transitions.mask_soft_image >= 0) dxlib_delete_soft_image(transitions.mask_soft_image);
    if (index < 0 || s.in.overrun) {
        command_state.mask_name.clear();
        transitions.mask_soft_image = -1;
        return END_YIELD;
    }
    command_state.mask_name = s.slot.string_pool.at(index);
    transitions.mask_soft_image = load_archive_image(command_state.mask_name);
    remake_rule_graph();
    return END_YIELD;
}

StepEnd run_movie(Step& s) {
    std::string name = s.str16();
    stop_voice();
    stop_se();
    if (name.empty()) return END_YIELD;
    if (name[0] == '#') name.erase(0, 1);
    const std::string path = extract_archived_media(name, 0);
    renderer.movie_graph = dxlib_open_movie_to_graph(path);
    const int64_t volume = std::min<int64_t>(
        int64_t{setting(SETTING_MASTER_VOLUME)} * setting(SETTING_LOOP_SE_VOLUME) / 6, 10000);
    dxlib_sleep(100);
    dxlib_set_movie_volume_to_graph(static_cast<int>(volume), renderer.movie_graph);
    dxlib_sleep(100);
    dxlib_play_movie_to_graph(renderer.movie_graph);
    if (renderer.movie_graph >= 0) transitions.effect_running = 1;
    return END_YIELD;
}

StepEnd run_web(Step& s) {
    const std::string address = s.str();
    if (config.screen_mode != SCREEN_MODE_WINDOW) set_screen_mode(SCREEN_MODE_WINDOW);
    // Only web addresses leave the game; anything else has no effect.
    if (!address.empty()) open_web_address(address);
    return END_YIELD;
}

// Writes S(first + i) for a table index computed from script values, inside the table only.
void write_system_word(int64_t index, int32_t value) {
    if (index < 0 || index >= 1000) {
        report_script_error(report_runtime, kOutOfRange);
        return;
    }
    vars.system_vars[index] = value;
}

StepEnd run_object_words(Step& s) {
    const int count = s.in.u8();
    const int32_t object = read_variable(s.in.u16());
    for (int i = 1; i < count; ++i) {
        const int32_t value = read_variable(s.in.u16());
        write_system_word(S_OBJECTS + int64_t{8} * object + i, value);
    }
    return END_NORMAL;
}

// Kind 58: the object mode word.
StepEnd run_object_mode(Step& s) {
    const int32_t mode = s.in.u8();
    if (mode < 2) script_state.step_again = 1;
    if (mode <= 3) {
        system_word(S_OBJECT_MODE) = mode;
        return END_NORMAL;
    }
    for (int i = 0; i < SCENE_OBJECT_COUNT; ++i) {
        scene_objects.names[i].clear();
        if (scene_objects.graphs[i] >= 0) dxlib_delete_graph(scene_objects.graphs[i]);
        scene_objects.graphs[i] = -1;
    }
    std::fill(vars.system_vars + S_OBJECTS, vars.system_vars + S_OBJECTS + 8 * SCENE_OBJECT_COUNT,
              0);
    system_word(S_OBJECT_MODE) = 0;
    return END_NORMAL;
}

// Kind 64: an object entry of 20 words from S400.
StepEnd run_object_entry(Step& s) {
    const int64_t base = S_OBJECTS + 200 + int64_t{20} * s.in.u8();
    const int32_t a = read_variable(s.in.u16());
    const int32_t b = read_variable(s.in.u16());
    if (base + 2 >= 1000) {
        report_script_error(report_runtime, kOutOfRange);
        return END_NORMAL;
    }
    if (vars.system_vars[base] == 0) vars.system_vars[base] = 1;
    vars.system_vars[base + 1] = a;
    vars.system_vars[base + 2] = b;
    return END_NORMAL;
}

StepEnd run_window_change(Step& s) {
    static constexpr int kWords[10] = {
        S_WINDOW_X,    S_WINDOW_Y,     S_TEXT_X,       S_TEXT_Y,       S_TEXT_WIDTH,
        S_TEXT_HEIGHT, S_NAME_PLATE_X, S_NAME_PLATE_Y, S_CLICK_MARK_X, S_CLICK_MARK_Y};
    command_state.window_picture_name = s.str();
    for (int word : kWords)
        system_word(word) = s.in.i16();
    set_window_layout(WINDOW_LAYOUT_ALT_PICTURE);
    return END_NORMAL;
}

StepEnd run_read_flags(Step& s) {
    const bool set = s.in.u8() != 0;
    // Bits outside the table are never touched, so the walk keeps to it.
    const int64_t first = std::max<int64_t>(s.in.i32(), 0);
    const int64_t last = std::min<int64_t>(s.in.i32(), READ_FLAG_COUNT - 1);
    for (int64_t n = first; n <= last; ++n) {
        if (set) {
            set_read_flag(n);
        } else {
            clear_read_flag(n);
        }
    }
    write_system_file();
    return END_NORMAL;
}

StepEnd run_seen_flags(Step& s) {
    const bool set = s.in.u8() != 0;
    const int first = cg_registry.names.index_of(s.str());
    const int last = cg_registry.names.index_of(s.str());
    if (first < 0 || last < 0 || first >= last) return END_NORMAL;
    for (int n = first; n <= last; ++n) {
        if (set) {
            set_seen_flag(n);
        } else {
            clear_seen_flag(n);
        }
    }
    write_system_file();
    return END_NORMAL;
}

// Whether the step holds back without running a record.
bool step_held() {
    if (message_text.output_state != 0) return true;
    const int32_t effect = transitions.effect_running;
    const int32_t mode = system_word(S_EFFECT_WAIT_MODE);
    if (mode == 0 && effect != 0) return true;
    if (mode == 1 && (effect == 1 || effect == 2)) return true;
    return window_fade.frames_left != 0;
}

StepEnd dispatch(Step& s) {
    ScriptState& st = script_state;
    switch (s.rec.kind) {
        // ---- Line kinds ----
        case KIND_TEXT:
            return run_text(s);
        case KIND_COMMENT:
            st.step_again = 1;
            return END_YIELD;
        case KIND_BLANK:
            if (frame_loop.game_mode == GAME_MODE_ROLL) add_staff_roll_line("");
            return END_NORMAL;
        case KIND_CLICK_WAIT:
            if (config.config_slots[SLOT_CLICK_WAIT_MODE] != 0)
                compute_auto_wait(message_text.page_length_sum);
            message_text.page_length_sum = 0;
            st.wait_state = WAIT_CLICK_END_PAGE;
            return END_YIELD;
        case KIND_KEEP_PAGE_WAIT:
            st.wait_state = WAIT_CLICK;
            compute_auto_wait(20);
            message_text.page_length_sum = 0;
            return END_YIELD;
        case KIND_STATEMENT:
            evaluate_at(s, s.rec.operands(), EXPRESSION_STATEMENT);
            return END_NORMAL;
        case KIND_BLOCK_OPEN:
            return run_block_open(s);
        case KIND_BLOCK_CLOSE:
            return run_block_close(s);
        case KIND_CHOICE_ITEM:  // the branch before it has ended
            return leave_choice_block(s);
        case KIND_SPEAKER_VAR: {
            const int n = s.in.u8();
            return run_speaker(
                s, n < 4 ? config.config_slots.text[SLOT_CHARACTER_NAME + n] : std::string());
        }
        case KIND_SPEAKER_NAME: {
            const std::string name = s.str16();
            return run_speaker(s, name.empty() ? name : expand_name_placeholders(name));
        }
        case KIND_END:
        case KIND_LABEL:
        case KIND_UNUSED_11:
        case KIND_UNKNOWN_COMMAND:
        case KIND_UNUSED_15:
        case OP_XFADE:
        case OP_SPECIAL:
        case OP_UNUSED_62:
        case OP_UNUSED_63:
            return END_NORMAL;

        // ---- Pictures and sprites ----
        case OP_BG:      // T, string
        case OP_BGKEEP:  // T, string
            return run_background(s);
        case OP_SPR:  // T, n, n x string16
            return run_sprites(s);
        case OP_CLEAR:  // T
            clear_sprite_caches(s.in.u8());
            return END_NORMAL;
        case OP_OVR: {  // T, string16
            const int32_t transition = s.in.u8();
            set_overlay_layer(s.str16(), transition);
            return END_NORMAL;
        }
        case OP_UPDATE:  // T
            start_transition(s.in.u8());
            return END_YIELD;
        case OP_MASK:  // string16
            return run_mask(s);
        case OP_MAKE_MASK:  // pattern
            build_rule_mask(s.in.u8());
            remake_rule_graph();
            return END_NORMAL;
        case OP_MFADE: {  // int16 time, string
            const int32_t time = s.in.i16();
            const std::string name = s.str();
            if (skipping()) return END_NORMAL;
            load_rule_mask(time, name);
            return END_YIELD;
        }
        case OP_BGZOOM: {  // zoom, time, x, y
            const int32_t zoom = s.in.i16();
            const int32_t time = s.in.i16();
            const int32_t x = s.in.i16();
            const int32_t y = s.in.i16();
            set_background_zoom(zoom, time, x, y);
            return time == 0 ? END_STEP_AGAIN : END_NORMAL;
        }
        case OP_IN_SPR:  // sprite, 3 x int16
        case OP_OUT_SPR:
        case OP_MOV_SPR: {
            const int32_t slot = s.in.u8();
            const int32_t time = s.in.i16();
            const int32_t x = s.in.i16();
            const int32_t y = s.in.i16();
            animate_character_sprite(s.rec.kind - OP_IN_SPR, slot, time, x, y);
            return END_YIELD;
        }
        case OP_POS_SPR: {  // sprite, 3 x int16 (the third is not used)
            const int32_t slot = s.in.u8();
            const int32_t x = s.in.i16();
            const int32_t y = s.in.i16();
            set_sprite_position(slot, x, y);
            return END_STEP_AGAIN;
        }
        case OP_CHAR: {  // sprite, string, int16 x, int16 y
            const int32_t slot = s.in.u8();
            const std::string name = s.str16();
            const int32_t x = s.in.i16();
            const int32_t y = s.in.i16();
            place_character_sprite(slot, name, x, y);
            return END_STEP_AGAIN;
        }
        case OP_DEL_CHAR:  // sprite (255 all)
            remove_character_sprite(s.in.u8());
            return END_STEP_AGAIN;
        case OP_TRANS_SPR: {  // sprite, alpha
            const int slot = s.in.u8();
            const int32_t alpha = s.in.u8();
            if (slot < SPRITE_SLOT_COUNT) sprites.sprite_slots[slot].alpha = alpha;
            return END_STEP_AGAIN;
        }
        case OP_ZOOM_SPR: {  // sprite, int16 zoom, int16 (not used)
            const int slot = s.in.u8();
            const int32_t zoom = s.in.i16();
            if (slot < SPRITE_SLOT_COUNT) sprites.sprite_slots[slot].zoom = zoom;
            return END_STEP_AGAIN;
        }
        case OP_BRING:  // speed, n, n x step
            return run_bring(s);
        case OP_MEMCLR:
            flush_picture_cache(0);
            rebuild_graphs(REBUILD_FULL);
            return END_NORMAL;

        // ---- Objects, face, scroll, quake, movie ----
        case OP_OBJ_SET: {  // object, string16, int16 x, int16 y, byte (not used)
            const int32_t object = s.in.u8();
            const std::string name = to_upper_sjis(s.str16());
            const int32_t x = s.in.i16();
            const int32_t y = s.in.i16();
            set_scene_object(object, name, x, y);
            return END_STEP_AGAIN;
        }
        case OP_OBJ_DEL:  // object (255 all)
            delete_scene_object(s.in.u8());
            return END_STEP_AGAIN;
        case OP_OBJ_MOVE: {  // mode, object, int16 time, x, y, int16 (not used)
            const int32_t mode = s.in.u8();
            const int32_t object = s.in.u8();
            const int32_t time = s.in.i16();
            const int32_t x = s.in.i16();
            const int32_t y = s.in.i16();
            animate_scene_object(mode, object, time, x, y);
            return END_NORMAL;
        }
        case OP_OBJ:  // n, object code, (n - 1) x code
            return run_object_words(s);
        case OP_OBJECT_MODE:  // value
            return run_object_mode(s);
        case OP_OBJECT_ENTRY:  // k, code, code
            return run_object_entry(s);
        case OP_FACE: {  // T, string16
            const int32_t transition = s.in.u8();
            set_face_picture(s.str16(), transition);
            return transition == TRANSITION_CAPTURE_ONLY ? END_STEP_AGAIN : END_NORMAL;
        }
        case OP_SCROLL: {  // string, direction, speed
            const std::string name = s.str();
            const int32_t direction = s.in.u8();
            const int32_t speed = s.in.u8();
            scroll_picture(name, direction, speed);
            return END_NORMAL;
        }
        case OP_SHAKE:  // kind, int16 amplitude, int16 time
            return run_shake(s);
        case OP_ANIM:  // string16
            return run_movie(s);

        // ---- Sound ----
        case OP_CV: {  // string
            const std::string name = s.str();
            play_voice(name);
            command_state.last_voice_name = name;
            if (system_word(S_SAVING_MODE) != 0) message_text.page_voices = name;
            return END_NORMAL;
        }
        case OP_SE:  // string
            play_se(s.str());
            return END_NORMAL;
        case OP_SELOOP: {  // string16, slot
            std::string name = s.str16();
            if (name == "0") name.clear();
            play_loop_se(name, s.in.u8());
            return END_NORMAL;
        }
        case OP_SEOFF:  // slot (0 all)
            stop_loop_se(s.in.u8());
            fade_out_se();
            return END_NORMAL;
        case OP_MUSIC: {  // int16 n
            const int32_t n = s.in.i16();
            if (n < 0) {
                fade_out_bgm(-n);
            } else {
                play_bgm(n);
            }
            return END_NORMAL;
        }
        case OP_MULTI:  // string
            play_extra_voice(s.str());
            return END_NORMAL;
        case OP_LPSEFO: {  // int16 time, slot
            const int32_t time = s.in.i16();
            fade_out_loop_se(s.in.u8(), time);
            return END_NORMAL;
        }
        case OP_LPSEFI: {  // string, int16 time, slot
            const std::string name = s.str();
            const int32_t time = s.in.i16();
            fade_in_loop_se(name, s.in.u8(), time);
            return END_NORMAL;
        }
        case OP_LPSEXF: {  // string, int16 time
            const std::string name = s.str();
            crossfade_loop_se(name, s.in.i16());
            return END_NORMAL;
        }
        case OP_UNTIL:  // what
            return run_until(s);

        // ---- Message text and window ----
        case OP_WIN_OPEN:  // int16 time
            start_window_fade_in(s.in.i16());
            return END_YIELD;
        case OP_WIN_CLOSE:  // int16 time
            start_window_fade_out(s.in.i16());
            return END_YIELD;
        case OP_CLICK:
            st.wait_state = WAIT_CLICK;
            compute_auto_wait(20);
            return END_YIELD;
        case OP_CLS:
            end_message_page();
            return END_YIELD;
        case OP_TW_SET:  // value
            system_word(S_WINDOW_SHOWN) = s.in.u8();
            return END_NORMAL;
        case OP_TW_MODE:  // layout
            set_window_layout(s.in.u8());
            return END_NORMAL;
        case OP_CHG_TW:  // string, 10 x int16
            return run_window_change(s);

        // ---- Waits ----
        case OP_SLEEP: {  // int16 ms
            const int32_t ms = s.in.i16();
            const bool dropped =
                (skipping() || setting(SETTING_FAST_EFFECTS) != 0) && !full_effects();
            if (!dropped) frame_loop.wait_timer_ms = ms;
            if (frame_loop.game_mode == GAME_MODE_ROLL) freeze_staff_roll();
            return END_YIELD;
        }
        case OP_VSYNC:
            st.step_again = 0;
            return END_YIELD;
        case OP_GAME:
            return END_YIELD;

        // ---- Jumps, calls, conditions and blocks ----
        case OP_JUMP:  // 0 JMP or 1 CHAIN, string
            return run_call_stack_record(s, run_jump_record);
        case OP_CALL:  // string
            return run_call_stack_record(s, run_call_record);
        case OP_GO:  // string
            return run_call_stack_record(s, run_go_record);
        case OP_RETURN:
            return run_call_stack_record(s, run_return_record);
        case OP_IF:    // expression
        case OP_LOOP:  // expression
            st.skip_flag = evaluate_at(s, s.rec.operands(), EXPRESSION_CONDITION) ? 0 : 1;
            return END_NORMAL;
        case OP_ELSE:
            st.skip_flag = st.skip_flag == 2 ? 0 : 1;
            return END_NORMAL;
        case OP_BREAK:
            return leave_choice_block(s);
        case OP_STOP:
            message_text.skip_active = 0;
            return END_YIELD;
        case OP_SELECT:    // code, n, n x item, end
        case OP_CLICKMAP:  // string, n, n x item, end
        case OP_SWITCH:    // n, n x item, end
        case OP_CJMP:      // code, n, n x item, end
            return run_choice_block(s);

        // ---- Game state, saving, screens ----
        case OP_GAMEINIT:
            reset_game_state();
            return END_NORMAL;
        case OP_TITLE:  // string16
            config.config_slots.text[SLOT_CHAPTER_TITLE] = s.str16();
            flush_picture_cache(0);
            return END_NORMAL;
        case OP_SAVECTRL:  // level
            system_word(S_MENU_LOCK) = s.in.u8();
            update_window_menu(MENU_GREY_NONE);
            return END_NORMAL;
        case OP_DBG_MODE:  // mode
            command_state.debug_mode = s.in.u8();
            return END_NORMAL;
        case OP_WATCH: {  // b, then a code unless b is 255 or 254
            const int b = s.in.u8();
            if (b != 255 && b != 254) s.in.u16();
            return END_NORMAL;
        }
        case OP_GAMECLR:
            set_global_flag(E_GAME_CLEARED);
            save_game(0);
            reset_to_adventure_mode();
            flush_picture_cache(0);
            rebuild_graphs(REBUILD_FULL);
            return END_YIELD;
        case OP_EXITGAME:
            save_game(0);
            open_system_panel(system_definitions.confirm_texts[CONFIRM_EXIT], PANEL_EXIT);
            return END_YIELD;
        case OP_LOAD: {  // slot (0: the load screen)
            const int32_t slot = s.in.u8();
            if (slot != 0) {
                // A load puts the story where the save stood; that position must stay.
                s.slot.position = s.next_pc;
                load_game(slot);
                s.next_pc = s.slot.position;
            } else {
                open_save_load_screen(SAVE_SCREEN_LOAD, OPEN_WITH_TRANSITION);
            }
            return END_YIELD;
        }
        case OP_SETNAME: {  // string16, name number
            const int16_t index = s.in.i16();
            const std::string prompt = index < 0 || s.in.overrun
                                           ? system_definitions.confirm_texts[CONFIRM_CHANGE_NAME]
                                           : s.slot.string_pool.at(index);
            command_state.name_entry_index = s.in.u8();
            open_system_panel(prompt, PANEL_NAME_ENTRY);
            return END_YIELD;
        }
        case OP_CONFIG:
            open_config(OPEN_WITH_TRANSITION);
            return END_YIELD;
        case OP_VIEWER:  // view
            // The viewer keeps the story's position to come back to after a scene replay:
            // the record after this one, so that closing it goes on with the story.
            s.slot.position = s.next_pc;
            open_viewer(s.in.u8());
            return END_YIELD;
        case OP_MAP:  // string16
            open_map_screen(s.str16());
            return END_YIELD;
        case OP_DICT:  // int16 n
            dictionary_command(s.in.i16());
            return END_NORMAL;
        case OP_ROLLMODE: {  // on, int16 x, int16 interval, height
            const int on = s.in.u8();
            const int32_t x = s.in.i16();
            const int32_t interval = s.in.i16();
            const int32_t height = s.in.u8();
            stop_voice();
            if (on != 0) {
                start_staff_roll(x, interval, height);
            } else {
                end_staff_roll();
            }
            return END_NORMAL;
        }
        case OP_GRA_ENTRY:  // string16
            mark_cg_seen(s.str16());
            return END_NORMAL;
        case OP_SAVE_THMB:  // string16
            command_state.thumbnail_name = s.str16();
            return END_NORMAL;
        case OP_READFLAG:  // set, int32 first, int32 last
            return run_read_flags(s);
        case OP_SEENFLAG:  // set, string first, string last
            return run_seen_flags(s);
        case OP_MAINTENANCE: {  // mode: the build tool's; nothing happens in a game
            const int32_t mode = s.in.u8();
            if (maintenance_build != nullptr) maintenance_build(mode);
            return END_YIELD;
        }
        case OP_WEB:  // string (case kept)
            return run_web(s);

        case OP_UNUSED_98:
        default:
            report_script_error(report_runtime, kUnknownOpcode);
            return END_NORMAL;
    }
}

}  // namespace

int32_t run_script_step(int32_t slot_number) {
    ScriptSlot* slot = script_slot(slot_number);
    if (slot == nullptr) return 1;
    if (step_held()) return 1;

    ScriptState& st = script_state;
    st.running_pc = slot->position;
    system_word(S_RESUME_POSITION) = st.running_pc;

    ScriptRecord rec;
    if (!read_script_record(slot->code, slot->code_size, slot->position, rec)) {
        // The closing 0 byte: the script has run out.
        const bool at_end =
            slot->position == slot->code_size - 1 && slot->code[slot->position] == 0;
        stop_interpreter(at_end ? kEndOfCode : kBadRecord);
        return 1;
    }
    slot->current_line = rec.source_line;
    st.running_pc = rec.operands();

    if (st.skip_flag == 1 && rec.kind != KIND_BLOCK_OPEN) {
        st.skip_flag = 0;
        slot->position = rec.next();
        return 0;
    }

    Step s{*slot, slot_number, rec, CodeReader{slot->code, rec.next(), rec.operands()}, rec.next()};
    const StepEnd end = dispatch(s);
    if (s.stop) return 1;
    slot->position = s.next_pc;
    switch (end) {
        case END_YIELD:
            return 1;
        case END_BRANCH:
            return 0;
        case END_STEP_AGAIN:
            st.step_again = 1;
            [[fallthrough]];
        case END_NORMAL:
            break;
    }
    save_state.skip_next_auto_save = 0;
    return system_word(S_RECORD_A_FRAME) != 0 ? 1 : 0;
}

void run_script_slice() {
    for (;;) {
        const int32_t result = run_script_step(0);
        while (script_state.step_again == 1) {
            script_state.step_again = 0;
            // A stopped interpreter runs nothing more, whatever the last record asked.
            if (frame_loop.game_mode == GAME_MODE_STOPPED) break;
            run_script_step(0);
        }
        if (result == 1 || transitions.effect_running != 0) return;
        // A record run at once may have started a wait or left the adventure mode (a
        // choice menu, the staff roll, a stop): the script runs only in mode 1 without a wait.
        if (frame_loop.game_mode != GAME_MODE_ADVENTURE || script_state.wait_state != WAIT_NONE)
            return;
        // The clock wraps at 31 bits.
        const int32_t elapsed = (dxlib_get_now_count() - frame_state.frame_start) & 0x7FFFFFFF;
        if (elapsed > SCRIPT_FRAME_BUDGET_MS) return;
    }
}

}  // namespace vesk
