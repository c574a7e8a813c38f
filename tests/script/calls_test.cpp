#include "script/calls.h"

#include <gtest/gtest.h>

#include "data/archives.h"
#include "screens/gallery_viewer.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "script_fixture.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"

namespace vesk {
namespace {

using namespace test;

// MAIN: blank (0), CALL "sub:Entry" (4), blank (10), label HERE (14), blank (19), END (23).
// SUB: blank (0), label ENTRY (4), GO "ENTRY" (9), END (15).
// JUMPER: JMP "GONE" (0), CHAIN "MAIN:HERE" (7).
// SHORT: CALL without its operand (0), blank (4).
struct CallTest : ::testing::Test {
    TempDir dir{true};
    std::vector<std::string> reports;

    void SetUp() override {
        reset_engine_state();
        frame_loop.game_mode = GAME_MODE_ADVENTURE;
        set_report_observer([this](int, std::string_view m) { reports.emplace_back(m); });

        const Bytes main_code =
            cat({rec(0, KIND_BLANK), rec(1, OP_CALL, u16le(0)), rec(2, KIND_BLANK),
                 rec(3, KIND_LABEL, {0}), rec(4, KIND_BLANK), rec(5, OP_RETURN)});
        const Bytes sub_code = cat({rec(10, KIND_BLANK), rec(11, KIND_LABEL, {0}),
                                    rec(12, OP_GO, u16le(0)), rec(13, OP_RETURN)});
        const Bytes jumper_code =
            cat({rec(20, OP_JUMP, cat({{0}, u16le(0)})), rec(21, OP_JUMP, cat({{1}, u16le(1)}))});
        // A CALL record too short for its operand; the next record's first bytes would read
        // as pool index 0.
        const Bytes short_code = cat({rec(0, OP_CALL), rec(0, KIND_BLANK)});
        ASSERT_TRUE(write_archive(
            "vk_scr.vsk", ArchiveFamily::script,
            {script_entry("MAIN", compiled(main_code, {{"HERE", 19}, {"BAD", 500}}, {"sub:Entry"})),
             script_entry("SUB", compiled(sub_code, {{"ENTRY", 9}}, {"ENTRY"})),
             script_entry("JUMPER", compiled(jumper_code, {}, {"GONE", "MAIN:HERE"})),
             script_entry("SHORT", compiled(short_code, {}, {"SUB"}))}));
        ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, {}));
        ASSERT_EQ(open_archives(), 0);
    }
    void TearDown() override { set_report_observer(nullptr); }

    ScriptSlot& story() { return slot_state.script_slots[0]; }
    // Runs a record of slot 0 the way the interpreter hands it over.
    int32_t run(int32_t position, int32_t (*record)()) {
        script_state.running_pc = position + 4;
        return record();
    }
};

TEST_F(CallTest, JumpsToScriptsAndLabels) {
    system_word(S_COLOUR_FILTER) = 3;
    system_word(S_FORCED_AUTO_SPEED) = 4;
    script_state.wait_state = WAIT_CLICK;
    script_state.block_depth = 3;
    call_stack.call_depth = 2;
    ASSERT_EQ(jump_to_script("main:here", 0), 0);
    EXPECT_EQ(story().name, "MAIN");
    EXPECT_EQ(story().position, 19);
    EXPECT_EQ(call_stack.call_depth, 0);
    EXPECT_EQ(script_state.block_depth, 0);
    EXPECT_EQ(script_state.wait_state, WAIT_NONE);
    EXPECT_EQ(system_word(S_COLOUR_FILTER), 0);
    EXPECT_EQ(system_word(S_FORCED_AUTO_SPEED), 0);

    // A missing label starts the script at its first record.
    ASSERT_EQ(jump_to_script("MAIN:NOPE", 0), 0);
    EXPECT_EQ(story().position, 0);
    EXPECT_EQ(reports.back(), "\x83\x89\x83x\x83\x8b:NOPE");

    // Label jumps inside the script touch nothing else.
    script_state.block_depth = 2;
    EXPECT_EQ(jump_to_label("here"), 0);
    EXPECT_EQ(story().position, 19);
    EXPECT_EQ(jump_to_label("NOPE"), 1);
    EXPECT_EQ(story().position, 19);
    EXPECT_EQ(script_state.block_depth, 2);
}

TEST_F(CallTest, CallGoAndReturnRestoreTheCallersBlockDepth) {
    ASSERT_EQ(jump_to_script("MAIN", 0), 0);
    script_state.block_depth = 2;
    EXPECT_EQ(run(4, run_call_record), RECORD_NORMAL);
    EXPECT_EQ(story().name, "SUB");
    EXPECT_EQ(script_state.running_pc, 9);
    EXPECT_EQ(call_stack.call_depth, 1);
    EXPECT_EQ(system_word(S_CALL_DEPTH), 1);
    EXPECT_EQ(call_stack.call_script_names[0], "MAIN");
    EXPECT_EQ(call_stack.call_return_pcs[0], 10);
    EXPECT_EQ(call_stack.call_block_depths[1], 2);

    // GO inside the callee goes back to the depth the call started with.
    script_state.block_depth = 5;
    EXPECT_EQ(run(9, run_go_record), RECORD_NORMAL);
    EXPECT_EQ(script_state.running_pc, 9);
    EXPECT_EQ(script_state.block_depth, 2);

    script_state.block_depth = 4;
    command_state.thumbnail_name = "THUMB";
    EXPECT_EQ(run(15, run_return_record), RECORD_YIELD);
    EXPECT_EQ(story().name, "MAIN");
    EXPECT_EQ(story().position, 10);
    EXPECT_EQ(call_stack.call_depth, 0);
    EXPECT_EQ(script_state.block_depth, 2);
    EXPECT_EQ(command_state.thumbnail_name, "");

    // GO at top level goes to depth 0.
    script_state.block_depth = 3;
    story().label_names.items[0] = "ENTRY";
    ASSERT_EQ(jump_to_script("SUB", 0), 0);
    script_state.block_depth = 3;
    run(9, run_go_record);
    EXPECT_EQ(script_state.block_depth, 0);
    EXPECT_TRUE(reports.empty());

    // A return at depth 0 stops the interpreter.
    EXPECT_EQ(run(15, run_return_record), RECORD_YIELD);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);
    EXPECT_EQ(reports.size(), 1u);
}

TEST_F(CallTest, FailedJumpsAndCallsKeepTheScript) {
    ASSERT_EQ(jump_to_script("MAIN", 0), 0);
    ASSERT_EQ(jump_to_script("SUB", 1), 0);
    story().string_pool.items[0] = "GONE";
    story().position = 9;
    EXPECT_EQ(run(9, run_go_record), RECORD_NORMAL);
    EXPECT_EQ(script_state.running_pc, 15);  // label missing: the next record
    EXPECT_EQ(reports.size(), 1u);

    // A failed call drops its frame; a failed jump has dropped the stack already.
    EXPECT_EQ(jump_to_script("GONE:X", 1), 1);
    EXPECT_EQ(call_stack.call_depth, 1);
    EXPECT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[2], "\x83X\x83N\x83\x8a\x83v\x83g(GONE)\x82\xaa\x82\xc8\x82\xa2");
    ASSERT_EQ(jump_to_script("JUMPER", 1), 0);
    EXPECT_EQ(call_stack.call_depth, 2);
    EXPECT_EQ(run(0, run_jump_record), RECORD_NORMAL);
    EXPECT_EQ(call_stack.call_depth, 0);
    EXPECT_EQ(story().name, "JUMPER");
    EXPECT_EQ(script_state.running_pc, 7);
    // CHAIN jumps like JMP.
    EXPECT_EQ(run(7, run_jump_record), RECORD_NORMAL);
    EXPECT_EQ(story().name, "MAIN");
    EXPECT_EQ(script_state.running_pc, 19);

    // An operand missing from its record is an empty target, not the next record's bytes.
    ASSERT_EQ(jump_to_script("SHORT", 0), 0);
    EXPECT_EQ(run(0, run_call_record), RECORD_NORMAL);
    EXPECT_EQ(story().name, "SHORT");
    EXPECT_EQ(call_stack.call_depth, 0);
    EXPECT_EQ(script_state.running_pc, 4);
}

TEST_F(CallTest, CallsNestTenDeep) {
    ASSERT_EQ(jump_to_script("MAIN", 0), 0);
    for (int i = 0; i < MAX_CALL_DEPTH; ++i)
        ASSERT_EQ(jump_to_script("SUB", 1), 0);
    EXPECT_EQ(jump_to_script("SUB", 1), 1);
    EXPECT_EQ(call_stack.call_depth, MAX_CALL_DEPTH);
    EXPECT_EQ(reports.size(), 1u);
    for (int i = 0; i < MAX_CALL_DEPTH; ++i) {
        EXPECT_EQ(run(15, run_return_record), RECORD_YIELD);
    }
    EXPECT_EQ(story().name, "MAIN");
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
}

TEST_F(CallTest, PositionsOutsideTheCodeStopTheInterpreter) {
    ASSERT_EQ(jump_to_script("MAIN:BAD", 0), 0);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);
    EXPECT_EQ(story().position, 0);

    // A return position restored from a save that does not fit the caller.
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    ASSERT_EQ(jump_to_script("SUB", 1), 0);
    call_stack.call_return_pcs[0] = 5000;
    EXPECT_EQ(run(15, run_return_record), RECORD_YIELD);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);

    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    ASSERT_EQ(jump_to_script("SUB", 1), 0);
    call_stack.call_block_depths[1] = -1;
    EXPECT_EQ(run(15, run_return_record), RECORD_YIELD);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);

    EXPECT_EQ(jump_to_script("MAIN", 0), 0);
    EXPECT_EQ(jump_to_label("BAD"), 1);
}

TEST_F(CallTest, RecollectionEndsOnJumpButNotOnCall) {
    ASSERT_EQ(jump_to_script("MAIN", 0), 0);
    system_word(S_SAVING_MODE) = 2;
    // The CALL record of MAIN jumps even now.
    EXPECT_EQ(run(4, run_call_record), RECORD_NORMAL);
    EXPECT_EQ(story().name, "SUB");
    // END at depth 1 leaves the recollection instead of returning: the story kept when the
    // viewer opened comes back.
    viewer.view = 3;
    viewer.story_script = "MAIN";
    viewer.story_position = 19;
    EXPECT_EQ(run(15, run_return_record), RECORD_YIELD);
    EXPECT_EQ(story().name, "MAIN");
    EXPECT_EQ(story().position, 19);
    EXPECT_EQ(call_stack.call_depth, 0);
    EXPECT_EQ(system_word(S_SAVING_MODE), 0);
    // So does a JMP, which then does not jump.
    ASSERT_EQ(jump_to_script("JUMPER", 0), 0);
    system_word(S_SAVING_MODE) = 2;
    viewer.story_script = "SUB";
    viewer.story_position = 9;
    EXPECT_EQ(run(7, run_jump_record), RECORD_YIELD);
    EXPECT_EQ(story().name, "SUB");
    EXPECT_EQ(story().position, 9);
}

TEST_F(CallTest, SeekFindsTheFirstRecordAtOrPastALine) {
    ASSERT_EQ(jump_to_script("MAIN", 0), 0);
    const std::pair<int, int> cases[] = {{-5, 0}, {0, 0}, {2, 10}, {3, 14}, {5, 23}, {100, 27}};
    for (auto [line, position] : cases) {
        seek_script_line(line);
        EXPECT_EQ(story().position, position) << line;
    }
}

}  // namespace
}  // namespace vesk
