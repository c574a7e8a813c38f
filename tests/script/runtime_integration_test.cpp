// Scripts compiled from source, packed into an archive, loaded, jumped through and
// evaluated.
#include <gtest/gtest.h>

#include "data/archives.h"
#include "script/calls.h"
#include "script/compiler/compiler.h"
#include "script/expressions.h"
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

// The compiled entry of what compiler_state holds after a compile.
Bytes entry_of_compile() {
    // Builds the archive entry for the last compile: it takes the code up to code_position, pairs
    // each label name with the position stored at the same index, and passes these with the string
    // pool to compiled(), so the result has the same layout as a hand-built entry.
    const CompilerState& c = compiler_state;
    Bytes code(c.code.begin(), c.code.begin() + c.code_position);
    // compiled() appends a 0 closing byte, and the compiler's code already ends with one; dropping
    // it here keeps a single closing byte.
    code.pop_back();  // compiled() adds the closing byte again
    std::vector<std::pair<std::string, int>> labels;
    for (int k = 0; k < c.label_names.count(); ++k) {
        labels.emplace_back(c.label_names.at(k), c.label_positions[k]);
    }
    return compiled(code, labels, c.string_pool.entries.items);
}

Bytes compile(const std::string& name, std::vector<std::string> lines) {
    // A failed compile is recorded as a test failure, but an entry is still built from whatever
    // compiler_state holds.
    EXPECT_EQ(compile_source_lines(name, std::move(lines), CompileOptions{}), 0);
    return entry_of_compile();
}

// Runs slot 0 until END: statements, conditions, labels; counts the records run.
int run_until_end() {
    // Steps slot 0 without run_script_step, so no waits or frames are involved. A false @IF sets
    // skip_flag, which passes over exactly the next record, the inline command, and then clears.
    ScriptSlot& s = slot_state.script_slots[0];
    ScriptRecord r;
    int records = 0;
    while (read_script_record(s.code, s.code_size, s.position, r) && r.kind != OP_RETURN) {
        ++records;
        // Points the evaluator at this record's operands, which hold the expression.
        script_state.running_pc = r.operands();
        if (script_state.skip_flag == 1) {
            script_state.skip_flag = 0;
        } else if (r.kind == KIND_STATEMENT) {
            evaluate_expression(EXPRESSION_STATEMENT, 0);
        } else if (r.kind == OP_IF) {
            script_state.skip_flag = evaluate_expression(EXPRESSION_CONDITION, 0) ? 0 : 1;
        }
        s.position = r.next();
    }
    return records;
}

TEST(RuntimeIntegration, CompiledScriptsFromAnArchiveRunThroughLabels) {
    TempDir dir{true};
    reset_engine_state();
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    int reports = 0;
    set_report_observer([&](int, std::string_view) { ++reports; });

    // From :Entry with V1 = 3: V2 = 3*2+1 = 7, so the first @IF adds 1 to V3 and the second is
    // false, leaving V3 at 1.
    const Bytes main_entry = compile("MAIN", {"!V1=3", ":Entry", "!V2=V1*2+1", "@IF V2=7 !V3=V3+1",
                                              "@IF V2=8 !V3=V3+10", "@END"});
    const Bytes sub_entry = compile("SUB", {"!V5=Q3", ":BACK", "!F2=V5+1", "@END"});
    ASSERT_TRUE(
        write_archive("vk_scr.vsk", ArchiveFamily::script,
                      {script_entry("MAIN", main_entry, 50), script_entry("SUB", sub_entry, 60)}));
    ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, {}));
    ASSERT_EQ(open_archives(), 0);

    // From the label: V1 is not set by the script.
    vars.v_vars[1] = 3;
    // The lowercase "main:entry" reaches MAIN and its label Entry. The position is past 0 because
    // the label follows the first record, so "!V1=3" never runs.
    ASSERT_EQ(jump_to_script("main:entry", 0), 0);
    EXPECT_GT(slot_state.script_slots[0].position, 0);
    EXPECT_GT(run_until_end(), 0);
    EXPECT_EQ(vars.v_vars[2], 7);
    EXPECT_EQ(vars.v_vars[3], 1);
    // Loading MAIN into slot 0 takes the read-flag base 50 from its archive entry.
    EXPECT_EQ(slot_state.read_flag_base, 50);

    // A call into the other script and back by label.
    slot_state.script_slots[0].position = 0;
    ASSERT_EQ(jump_to_script("SUB", 1), 0);
    run_until_end();
    // The test accepts any value of Q3 from 0 to 2.
    EXPECT_GE(vars.v_vars[5], 0);
    EXPECT_LT(vars.v_vars[5], 3);
    EXPECT_TRUE(read_variable(40002));
    // The call stack still holds the single frame pushed when SUB was entered from MAIN.
    EXPECT_EQ(jump_to_label("BACK"), 0);
    EXPECT_EQ(call_stack.call_depth, 1);
    EXPECT_EQ(call_stack.call_script_names[0], "MAIN");
    EXPECT_EQ(reports, 0);
    set_report_observer(nullptr);
}

}  // namespace
}  // namespace vesk
