/*
 * Runs the script interpreter one record at a time (run_script_step) or one frame's slice at a
 * time (run_script_slice) and checks the engine state each record leaves. Scripts come compiled
 * from source lines (load_source), hand-assembled with rec and cat (load_code) or opened from
 * archives, and story() is always slot 0. In these tests run_script_step returns 1 when the frame
 * must not go on (a yield, wait, hold or stop) and 0 when it may. Tests with several cases call
 * SetUp again before each case, so state from one case does not leak into the next.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "compiled_source.h"
#include "data/archives.h"
#include "platform/kit.h"
#include "platform/launch.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/cg_registry.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "script_fixture.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/startup.h"

namespace vesk {
namespace {

using namespace test;

// The exact report expected when a block depth falls outside the range the choice and block tables
// hold, compared byte for byte.
constexpr char kNestingError[] =
    "\x83u\x83\x8d\x83\x62\x83N\x83l\x83X\x83g\x83G\x83\x89\x81[\x81\x42\x92\xe2\x8e~\x82\xb5"
    "\x82\xdc\x82\xb7\x81\x42";

struct StepTest : ::testing::Test {
    std::vector<std::string> reports;
    TempDir save_dir;  // SAVE, GAMECLR and EXITGAME write the save files

    void SetUp() override {
        reports.clear();
        reset_engine_state();
        // reset_engine_state does not cover launch_state, and the WEB cases read its last_address.
        launch_state = LaunchState{};
        frame_loop.game_mode = GAME_MODE_ADVENTURE;
        shell.save_folder = save_dir.path();
        // With the virtual clock equal to frame_start, a slice begins with none of its 10 ms
        // budget spent.
        kit_state.headless = true;
        kit_state.virtual_now = 5000;
        frame_state.frame_start = 5000;
        set_report_observer([this](int, std::string_view m) { reports.emplace_back(m); });
    }
    void TearDown() override { set_report_observer(nullptr); }

    ScriptSlot& story() { return slot_state.script_slots[0]; }

    void load(const std::vector<std::string>& lines) { ASSERT_TRUE(load_source(lines)); }

    // Hand-built code: the records, then the closing 0 byte.
    void load_code(Bytes code, std::vector<std::string> pool = {}) {
        code.push_back(0);
        std::copy(code.begin(), code.end(), story().code);
        story().code_size = static_cast<int32_t>(code.size());
        // The pool is replaced as a whole, so string operands index exactly these texts.
        story().string_pool.items = std::move(pool);
        // Starts the next step at the first record.
        story().position = 0;
    }

    // Runs records until interpretation stops, ending every click wait at once.
    void run_to_end() {
        // At most 1000 steps, so a script that never stops fails the assertion below instead of
        // hanging. Clearing wait_state and step_again after each step ends every click wait at
        // once.
        for (int i = 0; i < 1000 && frame_loop.game_mode != GAME_MODE_STOPPED; ++i) {
            run_script_step(0);
            script_state.wait_state = WAIT_NONE;
            script_state.step_again = 0;
        }
        ASSERT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);
    }

    // Script archive of the current folder holding `scripts` (and an empty picture archive),
    // opened, with MAIN in slot 0.
    void open_scripts(const std::vector<ArchiveWriterEntry>& scripts) {
        ASSERT_TRUE(write_archive("vk_scr.vsk", ArchiveFamily::script, scripts));
        ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, {}));
        ASSERT_EQ(open_archives(), 0);
        // A helper ASSERT only returns from the helper; the failure still marks the test.
        ASSERT_EQ(load_script_slot("MAIN", 0), 0);
    }

    // Position of the first record of the source line.
    int32_t record_of_line(int line) {
        // Walks the records from offset 0 with r.next() and returns the first whose source line
        // matches, or -1 if none does. Tests use it instead of hard-coding record sizes.
        ScriptRecord r;
        for (int32_t pos = 0; read_script_record(story().code, story().code_size, pos, r);
             pos = r.next()) {
            if (r.source_line == line) return pos;
        }
        return -1;
    }
};

TEST_F(StepTest, TextYieldsAndClickWaitsHoldThePage) {
    load({"hello", "world"});
    // A text record yields, so the step returns 1 with "hello" as the page's last line.
    EXPECT_EQ(run_script_step(0), 1);
    EXPECT_EQ(message_text.page_lines.at(message_text.page_lines.count() - 1), "hello");
    const int32_t wait = story().position;
    // The resume position is the click wait's record, so a save made here shows the text again at
    // the wait.
    EXPECT_EQ(system_word(S_RESUME_POSITION), wait);
    EXPECT_TRUE(test_read_flag(0));  // the line is marked read

    // Typing holds the step without reading a record.
    message_text.output_state = 1;
    // While output_state is 1 the step returns 1 without reading a record, so the position stays
    // at the wait.
    EXPECT_EQ(run_script_step(0), 1);
    EXPECT_EQ(story().position, wait);
    message_text.output_state = 0;

    EXPECT_EQ(run_script_step(0), 1);
    // The second record is the page-end click wait, not "world".
    EXPECT_EQ(script_state.wait_state, WAIT_CLICK_END_PAGE);
    script_state.wait_state = WAIT_NONE;
    EXPECT_EQ(run_script_step(0), 1);
    EXPECT_EQ(message_text.page_lines.at(message_text.page_lines.count() - 1), "world");

    // While skipping, a text asks for the next record at once.
    load({"a"});
    message_text.skip_active = 1;
    // 0xFF marks read flags 0 to 7, so this text counts as already read.
    vars.read_flags[0] = 0xFF;  // read text does not stop skipping
    run_script_step(0);
    EXPECT_EQ(script_state.step_again, 1);
}

TEST_F(StepTest, EffectsAndWindowFadesHoldTheStep) {
    struct Case {
        int s12, effect, fade_frames;
        bool held;
    } cases[] = {
        {0, 0, 0, false}, {0, 3, 0, true},  {1, 1, 0, true},  {1, 2, 0, true},
        {1, 3, 0, false}, {2, 1, 0, false}, {1, 0, 0, false}, {0, 0, 5, true},
    };
    for (const Case& c : cases) {
        load({"!V1 = V1 + 1"});
        system_word(S_EFFECT_WAIT_MODE) = c.s12;
        transitions.effect_running = c.effect;
        window_fade.frames_left = c.fade_frames;
        vars.v_vars[1] = 0;
        // A held step returns 1 and runs nothing, so V1 stays 0; otherwise the statement runs and
        // returns 0.
        EXPECT_EQ(run_script_step(0), c.held ? 1 : 0) << c.s12 << " " << c.effect;
        EXPECT_EQ(vars.v_vars[1], c.held ? 0 : 1) << c.s12 << " " << c.effect;
    }
}

TEST_F(StepTest, SleepSetsTheWaitTimerUnlessSkippedOrFast) {
    struct Case {
        int skip, fast, full;
        int32_t timer;
    } cases[] = {{0, 0, 0, 500}, {1, 0, 0, 0}, {0, 1, 0, 0}, {1, 1, 1, 500}};
    for (const Case& c : cases) {
        load_code(cat({rec(0, OP_SLEEP, u16le(500))}));
        frame_loop.wait_timer_ms = 0;
        message_text.skip_active = c.skip;
        setting(SETTING_FAST_EFFECTS) = c.fast;
        system_word(S_FULL_EFFECTS) = c.full;
        EXPECT_EQ(run_script_step(0), 1);
        EXPECT_EQ(frame_loop.wait_timer_ms, c.timer);
    }
}

TEST_F(StepTest, ConditionsBlocksAndLoops) {
    struct Case {
        const char* what;
        std::vector<std::string> lines;
        int v1, v2, v3;
    } cases[] = {
        {"false IF block, ELSE block runs",
         {"@IF V1 = 1", "{", "!V2 = 1", "}", "@ELSE", "{", "!V3 = 1", "}"},
         0,
         0,
         1},
        {"true IF block, ELSE block skipped",
         {"!V1 = 1", "@IF V1 = 1", "{", "!V2 = 1", "}", "@ELSE", "{", "!V3 = 1", "}"},
         1,
         1,
         0},
        {"false IF single, ELSE single skipped too",
         {"@IF V1 = 1", "!V2 = 1", "@ELSE", "!V3 = 1"},
         0,
         0,
         0},
        {"inline IF", {"@IF V1 = 0 !V2 = 7", "@IF V1 = 1 !V3 = 7"}, 0, 7, 0},
        {"loop until the test fails",
         {"@LOOP V1 < 3", "{", "!V1 = V1 + 1", "!V2 = V2 + 2", "}", "!V3 = 1"},
         3,
         6,
         1},
        {"loop false at the first test", {"@LOOP V1 = 5", "{", "!V2 = 1", "}", "!V3 = 1"}, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // SetUp runs again for each case to clear reports, variables and the slot.
        SetUp();
        load(c.lines);
        // In the loop case, V1 counts up to 3 and V2 grows by 2 on each of the three passes to 6.
        // The loop then exits to "!V3 = 1".
        run_to_end();
        EXPECT_EQ(vars.v_vars[1], c.v1) << c.what;
        EXPECT_EQ(vars.v_vars[2], c.v2) << c.what;
        EXPECT_EQ(vars.v_vars[3], c.v3) << c.what;
        // A depth of 0 after every case shows each opened block was closed on the path taken.
        EXPECT_EQ(script_state.block_depth, 0) << c.what;
    }
}

TEST_F(StepTest, SelectOffersEnabledItemsAndRunsThePickedBranch) {
    load({"@SELECT", "{", "<one", "!V2 = 1", "<(V1 = 1)two", "!V2 = 2", "<Cancel", "!V2 = 3",
          "<three", "!V2 = 4", "}", "!V9 = 1"});
    EXPECT_EQ(run_script_step(0), 1);
    const ScriptState& st = script_state;
    EXPECT_EQ(st.block_depth, 1);
    EXPECT_EQ(system_word(S_BLOCK_DEPTH), 1);
    // The tables are indexed by block depth, here 1. Only "one" and "three" are offered: "two" is
    // disabled because V1 is 0, and "Cancel" is kept only as the cancel position.
    EXPECT_EQ(st.choice_counts[1], 2);
    EXPECT_EQ(st.choice_texts[1][0], "one");
    EXPECT_EQ(st.choice_texts[1][1], "three");
    // One flag per item in source order: one, two, Cancel, three.
    EXPECT_EQ(std::vector<int>(st.choice_enabled, st.choice_enabled + 4),
              (std::vector<int>{1, 0, 0, 1}));
    EXPECT_EQ(st.choice_cancel_pc, record_of_line(7));
    EXPECT_EQ(story().position, 0);  // a save resumes at the choice record

    // The player picks "three": the branch runs inside the block, the next item leaves it.
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_CHOICE);
    // Picks "three" by moving to its target, as the choice screen would.
    story().position = st.choice_targets[1][1];
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    // Clearing the crossfade keeps the next steps from being held by a running effect.
    transitions = TransitionState{};  // the menu's crossfade
    run_to_end();
    EXPECT_EQ(vars.v_vars[2], 4);
    // V2 = 4 shows the branch for "three" ran; V9 = 1 shows the block was left at its close.
    EXPECT_EQ(vars.v_vars[9], 1);
    EXPECT_EQ(st.block_depth, 0);
}

TEST_F(StepTest, SwitchAndCjmpContinueAtOneBranch) {
    struct Case {
        std::string head;
        int v1;
        int v2;
    } cases[] = {
        {"@SWITCH", 0, 2},  // the first item without a condition holds
        {"@SWITCH", 5, 1},  // an earlier item's condition holds
        {"@CJMP V1", 2, 3},
        {"@CJMP V1", 7, 0},  // outside 1..n: the block's end
    };
    for (const Case& c : cases) {
        SetUp();
        // V1 = 0 skips "a" and reaches "b", the first item without a condition, so V2 = 2; V1 = 5
        // takes "a". Under @CJMP, V1 = 2 reaches the third item "c" (V2 = 3), and 7, past the
        // three items, goes to the block's end.
        load({c.head, "{", "<(V1 = 5)a", "!V2 = 1", "<b", "!V2 = 2", "<c", "!V2 = 3", "}",
              "!V9 = 1"});
        vars.v_vars[1] = static_cast<int16_t>(c.v1);
        // Picking a branch does not yield, so the step returns 0.
        EXPECT_EQ(run_script_step(0), 0);
        run_to_end();
        EXPECT_EQ(vars.v_vars[2], c.v2) << c.head << " " << c.v1;
        EXPECT_EQ(vars.v_vars[9], 1);
        EXPECT_EQ(script_state.block_depth, 0);
    }

    // A switch with no true item closes its block at once.
    SetUp();
    // V1 is 0, so the only item is false and the block is passed: V2 stays 0 and V9 is set.
    load({"@SWITCH", "{", "<(V1 = 5)a", "!V2 = 1", "}", "!V9 = 1"});
    run_to_end();
    EXPECT_EQ(vars.v_vars[2], 0);
    EXPECT_EQ(vars.v_vars[9], 1);
}

TEST_F(StepTest, ClickMapThatOpensNothingLeavesItsBlock) {
    // No "_MAP" text holds the map: the game mode stays and the block is passed.
    load({"@CLICKMAP NOWHERE", "{", "<a", "!V2 = 1", "}", "!V9 = 1"});
    EXPECT_EQ(run_script_step(0), 0);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    run_to_end();
    EXPECT_EQ(vars.v_vars[2], 0);
    EXPECT_EQ(vars.v_vars[9], 1);
    EXPECT_EQ(script_state.block_depth, 0);
}

TEST_F(StepTest, CallsInsideBlocksRestoreTheBlockDepth) {
    TempDir dir(true);
    // { { CALL "SUB:IN" } !V1 = S801 } END
    const Bytes v1_is_s801 = {0x00, 0x01, EXPR_EQ, 0xD2, 0x29, EXPR_END};
    // MAIN opens two blocks, calls the label through pool text 0, closes one block, sets V1 from
    // S801, closes the other and returns.
    const Bytes main_code =
        cat({rec(0, KIND_BLOCK_OPEN, {0, 0, 0}), rec(1, KIND_BLOCK_OPEN, {0, 0, 0}),
             rec(2, OP_CALL, u16le(0)), rec(3, KIND_BLOCK_CLOSE, {0, 0, 0}),
             rec(4, KIND_STATEMENT, v1_is_s801), rec(5, KIND_BLOCK_CLOSE, {0, 0, 0}),
             rec(6, OP_RETURN)});
    open_scripts({script_entry("MAIN", compiled(main_code, {}, {"SUB:IN"})),
                  script_entry("SUB", compile_entry({"!V8 = 1", ":IN", "{", "{", "}", "!V2 = S801",
                                                     "@RETURN"}))});

    run_to_end();
    EXPECT_EQ(vars.v_vars[8], 0);  // the call went to the label
    // 2 caller blocks + 2 opened in SUB − 1 closed = 3.
    EXPECT_EQ(vars.v_vars[2], 3);  // the callee's blocks count on from the caller's
    // After the return, the depth is the caller's 2; one close leaves 1.
    EXPECT_EQ(vars.v_vars[1], 1);  // the call's depth again after the return, one closed
    EXPECT_EQ(script_state.block_depth, 0);
    EXPECT_EQ(call_stack.call_depth, 0);
    EXPECT_EQ(story().name, "MAIN");
    for (const std::string& r : reports)
        EXPECT_NE(r, kNestingError) << r;
}

TEST_F(StepTest, PlainIfAndLoopBlocksNestAsDeepAsTheScriptWrites) {
    // MAIN opens nine blocks and calls SUB, which opens nine more and calls itself once:
    // 27 open blocks, though the compiler allows nine in one script.
    struct Case {
        const char* what;
        const char* head;  // the line before each '{'
    } cases[] = {{"plain", nullptr}, {"IF", "@IF V0 = 0"}, {"LOOP", "@LOOP V20 = 0"}};
    for (const Case& c : cases) {
        SetUp();
        TempDir dir(true);
        // Nine blocks around `body`; `after_inner` follows the innermost one's close.
        auto nine_blocks = [&c](std::vector<std::string> body,
                                std::vector<std::string> after_inner) {
            std::vector<std::string> lines;
            for (int i = 0; i < 9; ++i) {
                if (c.head != nullptr) lines.push_back(c.head);
                lines.push_back("{");
            }
            lines.insert(lines.end(), body.begin(), body.end());
            lines.push_back("}");
            lines.insert(lines.end(), after_inner.begin(), after_inner.end());
            lines.insert(lines.end(), 8, "}");
            return lines;
        };
        // The first SUB sets V5 to 1 and calls SUB again; the second sets V5 to 2 and does not. 9
        // + 9 + 9 = 27 blocks are then open, and closing the innermost leaves S801 = 26 for V2.
        // V20 = 1 makes the LOOP variant's test fail at each close, so no loop repeats.
        std::vector<std::string> sub = nine_blocks(
            {"!V5 = V5 + 1", "@IF V5 < 2 @CALL SUB", "!V20 = 1"}, {"@IF V2 = 0 !V2 = S801"});
        sub.push_back("@RETURN");
        const std::vector<std::string> main = nine_blocks({"@CALL SUB", "!V1 = S801"}, {});
        open_scripts(
            {script_entry("MAIN", compile_entry(main)), script_entry("SUB", compile_entry(sub))});

        run_to_end();
        EXPECT_EQ(vars.v_vars[2], 26) << c.what;  // the innermost block of 27 closed
        // The inner SUB's after_inner line skips itself because V2 is already 26.
        EXPECT_EQ(vars.v_vars[1], 9) << c.what;   // back in MAIN, its nine still open
        EXPECT_EQ(script_state.block_depth, 0) << c.what;
        EXPECT_EQ(story().name, "MAIN") << c.what;
        // Only the return at depth 0 that ends MAIN reports.
        EXPECT_EQ(reports.size(), 1u) << c.what;
        for (const std::string& r : reports)
            EXPECT_NE(r, kNestingError) << c.what;
    }
}

TEST_F(StepTest, ChoiceTablesAreUsedOnlyAtTheirDepths) {
    // SELECT with no items; BREAK; a choice item reached in flow. Depths 1-9 index the
    // choice tables; anything else stops with the nesting report instead of going on at a
    // position the tables do not hold (depth 0's is the script's start).
    const Bytes select = rec(0, OP_SELECT, cat({u16le(0xFFFF), {0}, u16le(0)}));
    const Bytes item = rec(0, KIND_CHOICE_ITEM, cat({u16le(0xFFFF), {EXPR_END}}));
    struct Case {
        const char* what;
        Bytes record;
        int32_t depth;
        bool stops;
    } cases[] = {
        {"SELECT opening depth 9", select, 8, false},
        {"SELECT opening depth 10", select, 9, true},
        {"BREAK at depth 9", rec(0, OP_BREAK), 9, false},
        {"BREAK at depth 10", rec(0, OP_BREAK), 10, true},
        {"BREAK at depth 0", rec(0, OP_BREAK), 0, true},
        {"item at depth 1", item, 1, false},
        {"item at depth 10", item, 10, true},
        {"item at depth 0", item, 0, true},
    };
    for (const Case& c : cases) {
        SetUp();
        // Every entry of block_end_pc points at the close record, so any depth finds an end there.
        // The preset depth is the one the record sees.
        load_code(cat({c.record, rec(1, KIND_BLOCK_CLOSE, {0, 0, 0})}));
        const int32_t close = static_cast<int32_t>(c.record.size());
        for (int32_t& end : script_state.block_end_pc)
            end = close;
        script_state.block_depth = c.depth;
        run_script_step(0);
        // SELECT from 8 opens depth 9 and goes on; from 9 it would open 10 and stops. BREAK and an
        // item go on at depths 1 to 9 and stop at 0 or 10.
        EXPECT_EQ(frame_loop.game_mode == GAME_MODE_STOPPED, c.stops) << c.what;
        if (c.stops) {
            EXPECT_EQ(reports, std::vector<std::string>{kNestingError}) << c.what;
            // A stop leaves the position on the failing record.
            EXPECT_EQ(story().position, 0) << c.what;
        } else if (c.record != select) {
            // The SELECT case is not checked here, because it waits on its own record for the
            // player.
            EXPECT_EQ(story().position, close) << c.what;
        }
    }
}

TEST_F(StepTest, FailedJumpsAndCallsContinueAtTheirRecordsEnd) {
    // Each record carries a statement setting V2 after its operands; it must never run.
    const Bytes sets_v2 = rec(9, KIND_STATEMENT, {0x00, 0x02, EXPR_EQ, EXPR_LITERAL8, 1, EXPR_END});
    // Pool indexes: 0 and 1 name nothing in the archive, and 2 is SUB, whose only record is a
    // return.
    const std::vector<std::string> pool = {"GONE", "NOWHERE", "SUB"};
    struct Case {
        const char* what;
        int kind;
        Bytes operands;
    } cases[] = {
        {"JMP to a missing script", OP_JUMP, cat({{0}, u16le(0)})},
        {"CHAIN to a missing script", OP_JUMP, cat({{1}, u16le(0)})},
        {"CALL of a missing script", OP_CALL, u16le(0)},
        {"GO to a missing label", OP_GO, u16le(1)},
        {"CALL that returns", OP_CALL, u16le(2)},
    };
    for (const Case& c : cases) {
        SetUp();
        TempDir dir(true);
        const Bytes main_code =
            cat({rec(0, c.kind, cat({c.operands, sets_v2})),
                 rec(1, KIND_STATEMENT, {0x00, 0x01, EXPR_EQ, EXPR_LITERAL8, 1, EXPR_END}),
                 rec(2, OP_RETURN)});
        open_scripts({script_entry("MAIN", compiled(main_code, {}, pool)),
                      script_entry("SUB", compiled(rec(0, OP_RETURN)))});
        run_to_end();
        // V1 = 1 shows the next record ran, at the failed record's end.
        EXPECT_EQ(vars.v_vars[1], 1) << c.what;
        EXPECT_EQ(vars.v_vars[2], 0) << c.what;
        EXPECT_EQ(story().name, "MAIN") << c.what;
    }
}

TEST_F(StepTest, SliceRunsUntilAYieldOrTheTimeBudget) {
    // Records that never yield run until the frame's 10 ms have passed (at least one).
    load({"@LOOP", "{", "!V1 = V1 + 1", "}"});
    // The frame began 11 ms ago, past the 10 ms budget, so only the @LOOP record runs and the
    // position moves to the "{" record.
    frame_state.frame_start = 5000 - 11;
    run_script_slice();
    EXPECT_EQ(story().position, record_of_line(1));

    kit_state.virtual_now = 0x7FFFFFF0u;  // the clock wraps at 31 bits
    // Both values lie just below 2^31, and the difference is again 11 ms, so again one record
    // runs, from "{" to the statement.
    frame_state.frame_start = 0x7FFFFFF0 - 11;
    run_script_slice();
    EXPECT_EQ(story().position, record_of_line(2));

    // Within the budget the slice goes on to the first yield.
    load({"!V2 = 1", "!V3 = 1", "=", "!V4 = 1"});
    // With the whole budget, "!V2" and "!V3" run and the "=" click wait yields before "!V4".
    frame_state.frame_start = 0x7FFFFFF0;
    run_script_slice();
    EXPECT_EQ(vars.v_vars[3], 1);
    EXPECT_EQ(vars.v_vars[4], 0);

    // A step-again record runs the next record at once, past its own yield.
    load({";comment", "!V5 = 1", "!V6 = 1"});
    // After ";comment" hands on, "!V5 = 1" runs and the slice ends there, so "!V6" does not run
    // and step_again is cleared.
    run_script_slice();
    EXPECT_EQ(vars.v_vars[5], 1);
    EXPECT_EQ(vars.v_vars[6], 0);
    EXPECT_EQ(script_state.step_again, 0);

    // A stopped interpreter runs nothing more, though a record asked for the next one.
    load({"@END", "!V12 = 1"});
    // A leftover step_again from before does not let a record run after @END has stopped the
    // interpreter.
    script_state.step_again = 1;
    run_script_slice();
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);
    EXPECT_EQ(vars.v_vars[12], 0);
    frame_loop.game_mode = GAME_MODE_ADVENTURE;

    // VSYNC yields.
    load_code(cat(
        {rec(0, OP_VSYNC), rec(1, KIND_STATEMENT, {0, 7, EXPR_EQ, EXPR_LITERAL8, 1, EXPR_END})}));
    run_script_slice();
    EXPECT_EQ(vars.v_vars[7], 0);

    // With S10 every record that ends normally yields.
    load({"!V10 = 1", "!V11 = 1"});
    // With S_RECORD_A_FRAME set, only "!V10 = 1" runs in this slice.
    system_word(S_RECORD_A_FRAME) = 1;
    run_script_slice();
    EXPECT_EQ(vars.v_vars[10], 1);
    EXPECT_EQ(vars.v_vars[11], 0);
}

TEST_F(StepTest, SliceEndsWhenARecordRunAtOnceStartsAWait) {
    // A step-again record hands the slice to the next record; when that one waits, no
    // further record may run in this frame.
    struct Case {
        const char* wait_line;
        int32_t wait;
    } cases[] = {{"=", WAIT_CLICK}, {"\\", WAIT_CLICK_END_PAGE}, {"@CLICK", WAIT_CLICK}};
    for (const Case& c : cases) {
        SetUp();
        // The position stops at "!V1 = 1", the record after the wait, without running it.
        load({"@POS_SPR 0,1,2,3", c.wait_line, "!V1 = 1"});
        run_script_slice();
        EXPECT_EQ(script_state.wait_state, c.wait) << c.wait_line;
        EXPECT_EQ(vars.v_vars[1], 0) << c.wait_line;
        EXPECT_EQ(story().position, record_of_line(2)) << c.wait_line;
    }
}

TEST_F(StepTest, BadRecordsStopOrAreSkippedWithAReport) {
    struct Case {
        const char* what;
        Bytes code;
        bool stops;
    } cases[] = {
        {"body length 0", cat({u16le(0), {0}}), true},
        {"body past the code", cat({u16le(0), {9, OP_MUSIC}}), true},
        {"closing a block at depth 0", rec(0, KIND_BLOCK_CLOSE, {0, 0, 0}), true},
        {"block without its end", rec(0, KIND_BLOCK_OPEN, {0}), true},
        {"unassigned opcode", cat({rec(0, 98), rec(1, KIND_BLANK)}), false},
        {"opcode past the table", cat({rec(0, 200, {1, 2}), rec(1, KIND_BLANK)}), false},
        {"end of the code", {}, true},
    };
    for (const Case& c : cases) {
        SetUp();
        load_code(c.code);
        EXPECT_EQ(run_script_step(0), c.stops ? 1 : 0) << c.what;
        EXPECT_EQ(frame_loop.game_mode, c.stops ? GAME_MODE_STOPPED : GAME_MODE_ADVENTURE)
            << c.what;
        EXPECT_EQ(reports.size(), 1u) << c.what;
    }
    // Repeats the close at depth 0 to check that the report is the nesting text and the depth does
    // not go below 0.
    load_code(rec(0, KIND_BLOCK_CLOSE, {0, 0, 0}));
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    reports.clear();
    run_script_step(0);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], kNestingError);
    EXPECT_EQ(script_state.block_depth, 0);

    // A loop close too short for its loop start does not jump to the script's start.
    SetUp();
    // The close carries one operand byte. Depth 1 is preset so the only fault is the short
    // operand.
    load_code(rec(0, KIND_BLOCK_CLOSE, {BLOCK_LOOP}));
    script_state.block_depth = 1;
    EXPECT_EQ(run_script_step(0), 1);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);

    // The block depth never wraps.
    SetUp();
    load_code(cat({rec(0, KIND_BLOCK_OPEN, {0, 0, 0})}));
    // Opening a block at INT32_MAX stops instead of adding 1.
    script_state.block_depth = INT32_MAX;
    run_script_step(0);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);
    EXPECT_EQ(script_state.block_depth, INT32_MAX);
}

TEST_F(StepTest, ChoiceBlocksKeepToTheTables) {
    // 21 items: the 21st is ignored with a report.
    std::vector<std::string> lines = {"@SELECT", "{"};
    for (int i = 0; i < 21; ++i) {
        lines.push_back("<item" + std::to_string(i));
        lines.push_back("!V1 = " + std::to_string(i));
    }
    lines.push_back("}");
    load(lines);
    EXPECT_EQ(run_script_step(0), 1);
    // The count stops at MAX_CHOICE_ITEMS and the 20th item is at index 19; the extra item gives
    // the single report.
    EXPECT_EQ(script_state.choice_counts[1], MAX_CHOICE_ITEMS);
    EXPECT_EQ(script_state.choice_texts[1][19], "item19");
    EXPECT_EQ(reports.size(), 1u);
}

Bytes i32le(int32_t v) {
    Bytes b;
    // Little-endian 4 bytes; negative values are written as their two's complement, as the
    // READFLAG clear case uses.
    put_u32(b, static_cast<uint32_t>(v));
    return b;
}

// Commands whose whole work lies in the interpreter, and the decoding of the others.
TEST_F(StepTest, CommandsDecodeTheirOperands) {
    // String operands index this pool: 3 is the window picture, 4 the voice, 5 the thumbnail, 6
    // the chapter title, and 7 to 9 the three WEB addresses.
    const std::vector<std::string> pool = {"A",
                                           "-",
                                           "C",
                                           "WIN",
                                           "ABC",
                                           "PIC",
                                           "CHAPTER",
                                           "http://Example.com/a",
                                           "www.example.com",
                                           "file:///etc/passwd",
                                           "M",
                                           "PIC",
                                           "S000"};
    struct Case {
        const char* what;
        int kind;
        Bytes operands;
        std::function<void()> setup;
        int32_t result;
        std::function<void()> check;
    } cases[] = {
        {"OBJ", OP_OBJ,
         cat({{3}, u16le(10), u16le(CODE_CONSTANT + 500), u16le(CODE_CONSTANT + 600)}),
         [] { vars.v_vars[10] = 2; }, 0,
         [] {
             EXPECT_EQ(system_word(217), 500);
             EXPECT_EQ(system_word(218), 600);
         }},
        {"SHAKE", OP_SHAKE, cat({{1}, u16le(0), u16le(0)}), [] {}, 0,
         [] {
             EXPECT_EQ(quake.type, 2);
             EXPECT_EQ(quake.amplitude, 10);
             EXPECT_EQ(quake.count, 8);
             EXPECT_EQ(quake.period, 8);
             EXPECT_EQ(transitions.effect_running, 1);
         }},
        {"SHAKE skipping", OP_SHAKE, cat({{0}, u16le(5), u16le(30)}),
         [] { message_text.skip_active = 1; }, 0,
         [] {
             EXPECT_EQ(quake.amplitude, 5);
             EXPECT_EQ(quake.count, 1);  // 3 halved
         }},
        {"BRING",
         OP_BRING,
         {1, 2, 1, 2},
         [] {},
         0,
         [] {
             EXPECT_EQ(system_word(S_BRING_COUNT), 2);
             EXPECT_EQ(sprites.sprite_slots[0].zoom, 320);
             EXPECT_EQ(sprites.sprite_slots[1].zoom, 384);
             EXPECT_EQ(sprites.sprite_slots[2].zoom, 0);
         }},
        {"SPR", OP_SPR, cat({{1, 3}, u16le(0), u16le(1), u16le(2)}),
         [] { sprites.sprite_slots[1].name = "OLD"; }, 0,
         [] {
             EXPECT_EQ(sprites.sprite_count, 3);
             EXPECT_EQ(sprites.sprite_slots[0].name, "A");
             // Pool text "-" at index 1 leaves sprite slot 1's existing name.
             EXPECT_EQ(sprites.sprite_slots[1].name, "OLD");
             EXPECT_EQ(sprites.sprite_slots[2].name, "C");
             EXPECT_EQ(command_state.spr_source_line, 0);
         }},
        {"TRANS_SPR",
         OP_TRANS_SPR,
         {3, 128},
         [] {},
         0,
         [] {
             EXPECT_EQ(sprites.sprite_slots[3].alpha, 128);
             EXPECT_EQ(script_state.step_again, 1);
         }},
        {"ZOOM_SPR", OP_ZOOM_SPR, cat({{2}, u16le(150), u16le(9)}), [] {}, 0,
         [] { EXPECT_EQ(sprites.sprite_slots[2].zoom, 150); }},
        {"CHG_TW", OP_CHG_TW,
         cat({u16le(3), u16le(1), u16le(2), u16le(3), u16le(4), u16le(5), u16le(6), u16le(7),
              u16le(8), u16le(9), u16le(10)}),
         [] {}, 0,
         [] {
             EXPECT_EQ(command_state.window_picture_name, "WIN");
             // The ten operands after the picture go, in order, to these system words.
             const int words[] = {184, 185, 186, 187, 188, 189, 194, 195, 182, 183};
             for (int i = 0; i < 10; ++i)
                 EXPECT_EQ(system_word(words[i]), i + 1);
         }},
        {"READFLAG set", OP_READFLAG, cat({{1}, i32le(10), i32le(12)}), [] {}, 0,
         [] {
             EXPECT_FALSE(test_read_flag(9));
             // The range 10 to 12 is inclusive at both ends; 9 and 13 stay clear.
             EXPECT_TRUE(test_read_flag(10) && test_read_flag(12));
             EXPECT_FALSE(test_read_flag(13));
         }},
        {"READFLAG clear", OP_READFLAG, cat({{0}, i32le(-100000), i32le(100000)}),
         [] { set_read_flag(50); }, 0, [] { EXPECT_FALSE(test_read_flag(50)); }},
        {"CV", OP_CV, u16le(4),
         [] {
             system_word(S_SAVING_MODE) = 1;
             setting(SETTING_VOICE_OFF) = 1;  // no voice file here to play
         },
         0,
         [] {
             EXPECT_EQ(command_state.last_voice_name, "ABC");
             EXPECT_EQ(message_text.page_voices, "ABC");
         }},
        {"SAVECTRL", OP_SAVECTRL, {2}, [] {}, 0, [] { EXPECT_EQ(system_word(S_MENU_LOCK), 2); }},
        {"TW_SET", OP_TW_SET, {1}, [] {}, 0, [] { EXPECT_EQ(system_word(S_WINDOW_SHOWN), 1); }},
        {"SAVE_THMB", OP_SAVE_THMB, u16le(5), [] {}, 0,
         [] { EXPECT_EQ(command_state.thumbnail_name, "PIC"); }},
        {"DBG_MODE", OP_DBG_MODE, {3}, [] {}, 0, [] { EXPECT_EQ(command_state.debug_mode, 3); }},
        {"TITLE", OP_TITLE, u16le(6), [] {}, 0,
         [] { EXPECT_EQ(config.config_slots.text[SLOT_CHAPTER_TITLE], "CHAPTER"); }},
        {"SETNAME", OP_SETNAME, cat({u16le(0xFFFF), {2}}), [] {}, 1,
         [] { EXPECT_EQ(command_state.name_entry_index, 2); }},
        {"CLICK", OP_CLICK, {}, [] {}, 1, [] { EXPECT_EQ(script_state.wait_state, WAIT_CLICK); }},
        {"UNTIL nothing plays",
         OP_UNTIL,
         {1},
         [] {},
         1,
         [] { EXPECT_EQ(script_state.wait_state, WAIT_NONE); }},
        {"UNTIL skipping", OP_UNTIL, {0}, [] { message_text.skip_active = 1; }, 0, [] {}},
        {"MFADE skipping", OP_MFADE, cat({u16le(500), u16le(10)}),
         [] { message_text.skip_active = 1; }, 0, [] {}},
        {"MFADE", OP_MFADE, cat({u16le(500), u16le(10)}), [] {}, 1, [] {}},
        {"BG without transition", OP_BG, cat({{0}, u16le(12)}), [] {}, 0, [] {}},
        {"BG", OP_BG, cat({{1}, u16le(12)}), [] { message_text.name_plate_state = 1; }, 1,
         [] { EXPECT_EQ(message_text.name_plate_state, 0); }},
        {"BG with effects off", OP_BG, cat({{130}, u16le(12)}),
         [] { setting(SETTING_FAST_EFFECTS) = 1; }, 1, [] {}},
        {"BGZOOM at once", OP_BGZOOM, cat({u16le(500), u16le(0), u16le(1), u16le(2)}), [] {}, 0,
         [] { EXPECT_EQ(script_state.step_again, 1); }},
        {"BGZOOM in time", OP_BGZOOM, cat({u16le(500), u16le(10), u16le(1), u16le(2)}), [] {}, 0,
         [] { EXPECT_EQ(script_state.step_again, 0); }},
        {"FACE capture only", OP_FACE, cat({{0}, u16le(11)}), [] {}, 0,
         [this] {
             EXPECT_EQ(script_state.step_again, 1);
             // No archive holds the picture: the picture cache reports it.
             EXPECT_EQ(reports.size(), 1u);
             reports.clear();
         }},
        {"MAINTENANCE", OP_MAINTENANCE, {1}, [] {}, 1, [] {}},
        {"STOP",
         OP_STOP,
         {},
         [] { message_text.skip_active = 1; },
         1,
         [] { EXPECT_EQ(message_text.skip_active, 0); }},
        {"WEB http", OP_WEB, u16le(7), [] {}, 1,
         [] { EXPECT_EQ(launch_state.last_address, "http://Example.com/a"); }},
        {"WEB www", OP_WEB, u16le(8), [] {}, 1,
         [] { EXPECT_EQ(launch_state.last_address, "http://www.example.com"); }},
        {"WEB file", OP_WEB, u16le(9), [] {}, 1, [] { EXPECT_EQ(launch_state.last_address, ""); }},
        {"GAMECLR",
         OP_GAMECLR,
         {},
         [] {},
         1,
         [] { EXPECT_TRUE(test_global_flag(E_GAME_CLEARED)); }},
        {"SEENFLAG", OP_SEENFLAG, cat({{1}, u16le(0), u16le(2)}),
         [] {
             cg_registry.names.items = {"A", "B", "C", "D"};
         },
         0,
         [] {
             // With four registry names, the range 0 to 2 sets flags 0 and 2, and flag 3 stays
             // clear.
             EXPECT_TRUE(test_seen_flag(0) && test_seen_flag(2));
             EXPECT_FALSE(test_seen_flag(3));
         }},
        {"SEENFLAG one name", OP_SEENFLAG, cat({{1}, u16le(0), u16le(0)}),
         [] {
             cg_registry.names.items = {"A", "B"};
         },
         0, [] { EXPECT_FALSE(test_seen_flag(0)); }},
        {"MASK without its operand",
         OP_MASK,
         {},
         [] { command_state.mask_name = "OLD"; },
         1,
         [] {
             EXPECT_EQ(command_state.mask_name, "");
             EXPECT_EQ(transitions.mask_soft_image, -1);
         }},
        {"XFADE", OP_XFADE, {}, [] {}, 0, [] {}},
        {"WATCH", OP_WATCH, cat({{1}, u16le(5)}), [] {}, 0, [] {}},
    };
    for (const Case& c : cases) {
        SetUp();
        load_code(cat({rec(0, c.kind, c.operands), rec(1, KIND_BLANK)}), pool);
        c.setup();
        EXPECT_EQ(run_script_step(0), c.result) << c.what;
        // A record's header is 4 bytes, so every command must end exactly at the next record: for
        // example, SPR's 8 operand bytes leave the position at 12.
        EXPECT_EQ(story().position, 4 + static_cast<int>(c.operands.size())) << c.what;
        c.check();
        // SPR looks up its three pictures, which the test game does not hold.
        if (c.kind == OP_SPR && reports.size() == 3) reports.clear();
        EXPECT_TRUE(reports.empty()) << c.what;
    }
}

// The operand layouts as the compiler writes them.
TEST_F(StepTest, CompiledCommandsRunAsWritten) {
    load({"@OBJ V10,500,600", "@CHG_TW win,1,2,3,4,5,6,7,8,9,10", "@SPR a,b", "@BRING 1,2",
          "@READFLAG 1,10,12", "@WEB www.Example.com/a", "@SHAKE 1,20,40"});
    vars.v_vars[10] = 2;
    // Steps through the seven compiled command lines; between steps, any sprite transition is
    // ended at once.
    while (story().position != record_of_line(7)) {
        run_script_step(0);
        // No frames are drawn here: end the sprites' transition as its last frame would.
        if (transitions.effect_running != 0) end_transition();
    }
    // The sprite pictures are not in the test game; nothing else reports.
    const std::string missing = " \x82\xaa\x82\xc8\x82\xa2";
    // The reports name the uppercased sprite pictures, so the compiler stored "a,b" as A and B;
    // the suffix is compared byte for byte.
    EXPECT_EQ(reports, (std::vector<std::string>{"GRA:A" + missing, "GRA:B" + missing}));
    EXPECT_EQ(system_word(217), 500);
    EXPECT_EQ(system_word(218), 600);
    EXPECT_EQ(system_word(183), 10);
    EXPECT_EQ(command_state.window_picture_name, "WIN");
    EXPECT_EQ(sprites.sprite_count, 2);
    EXPECT_EQ(sprites.sprite_slots[1].name, "B");
    // The second sprite gets the same zoom, 384, as in the hand-built BRING case.
    EXPECT_EQ(sprites.sprite_slots[1].zoom, 384);
    EXPECT_TRUE(test_read_flag(12));
    EXPECT_EQ(launch_state.last_address, "http://www.Example.com/a");
    EXPECT_EQ(quake.amplitude, 20);
    EXPECT_EQ(quake.count, 4);
}

TEST_F(StepTest, KeywordlessObjectRecords) {
    // Kind 58: below 2 asks for step-again; up to 3 sets S199; above 3 empties every object.
    load_code(cat({rec(0, OP_OBJECT_MODE, {1}), rec(1, OP_OBJECT_MODE, {9})}));
    scene_objects.names[4] = "X";
    system_word(S_OBJECTS + 33) = 7;
    // Mode 1 asks for step-again, and the step returns 0.
    EXPECT_EQ(run_script_step(0), 0);
    EXPECT_EQ(script_state.step_again, 1);
    EXPECT_EQ(system_word(S_OBJECT_MODE), 1);
    run_script_step(0);
    // Mode 9 empties the objects: S_OBJECT_MODE drops to 0, object word 33 is cleared and object
    // name 4 is emptied.
    EXPECT_EQ(system_word(S_OBJECT_MODE), 0);
    EXPECT_EQ(system_word(S_OBJECTS + 33), 0);
    EXPECT_EQ(scene_objects.names[4], "");

    // Kind 64: an entry of 20 words from S400, its first word set once.
    load_code(cat({rec(0, OP_OBJECT_ENTRY, cat({{1}, u16le(CODE_CONSTANT + 40), u16le(3)}))}));
    vars.v_vars[3] = -5;
    run_script_step(0);
    // Entry 1 of 20-word entries from S400 starts at S420, and the operands fill it in order: 1,
    // 40, then V3's −5.
    EXPECT_EQ(system_word(420), 1);
    EXPECT_EQ(system_word(421), 40);
    EXPECT_EQ(system_word(422), -5);
}

TEST_F(StepTest, SpeakerLinesNameThePage) {
    // The speaker "$1" reads character-name config slot 1.
    config.config_slots.text[SLOT_CHARACTER_NAME + 1] = "Taro";
    load({">$1", ">guide"});
    run_script_step(0);
    EXPECT_EQ(message_text.page_speaker, "Taro");
    run_script_step(0);
    // A literal speaker name is shown uppercased.
    EXPECT_EQ(message_text.page_speaker, "GUIDE");
}

}  // namespace
}  // namespace vesk
