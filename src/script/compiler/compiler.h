// The script compiler: turns NAME.S sources (Shift-JIS lines) into compiled records, a
// string pool and a label table, in the layout of script/records.h. One global state is
// reused for every script of a build run; the compile driver writes each result out before
// the next compile starts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/sjis.h"
#include "script/records.h"

namespace vesk {

constexpr int MAX_BLOCK_DEPTH = 9;    // open blocks; one more '{' is refused
constexpr int BLOCK_TABLE_SIZE = 10;  // per-depth tables
constexpr int MAX_PENDING_SLOTS = 100;
constexpr int MAX_POOL_ENTRIES = 0xFFFF;  // the index 0xFFFF stands for "no text"

// The sources a compile can reach: script names and the paths of their NAME.S files, in
// parallel. Filled by whoever drives the compiler; the compiler only reads it.
struct SourceTable {
    StringList names;
    StringList paths;
};
extern SourceTable source_table;

// The bytes of the configuration record that change compiling.
struct CompileOptions {
    // SLOT_CLICK_WAIT_MODE: 0 a click wait after every text line.
    int click_wait_mode = 0;
    // SLOT_BRACKET_NAME_MODE: how a line beginning with the lenticular bracket reads.
    int bracket_name_mode = 0;
};

// The string pool: entries in the order added; look-ups ignore ASCII case and find the first
// match, as the string list's IndexOf does, through an index kept beside the list.
struct StringPool {
    StringList entries;
    std::unordered_map<std::string, int> first_index;  // upper-cased text -> first entry

    int count() const { return entries.count(); }
    // -1 when absent.
    int find(std::string_view text) const;
    // The first entry equal to the text, appended when absent; -1 when the pool is full.
    int find_or_add(std::string_view text);
    // Always a new entry; -1 when the pool is full.
    int append(std::string_view text);
    void clear();
};

// A uint16 slot of the code that receives the start of a later line's record.
struct PendingSlot {
    int32_t line = 0;
    int32_t position = 0;
};

enum AutoWaitState { AUTO_WAIT_NONE, AUTO_WAIT_PENDING, AUTO_WAIT_WRITTEN };

enum RuleSectionKind {
    RULE_SECTION_NONE,
    RULE_SECTION_SPRITE_BG,
    RULE_SECTION_MAP_OLD,
    RULE_SECTION_ETC,
    RULE_SECTION_VIEWER,
    RULE_SECTION_DIC,
};

// An IF's inline part met while another one is being compiled (an IF inside an IF's
// inline command) waits here for the outer one, so a long chain never deepens the stack.
struct InlinePart {
    bool active = false;
    bool deferred = false;
    std::string raw;
    std::string plain;
};

struct CompilerState {
    bool run_started = false;   // set up by the first compile of a run
    std::vector<uint8_t> code;  // MAX_SCRIPT_CODE bytes once the run has started
    int32_t code_position = 0;
    StringPool string_pool;
    StringList label_names;
    std::unordered_map<std::string, int> label_index;  // upper-cased name -> label number
    int32_t label_positions[MAX_LABELS] = {};
    StringList global_macro_names;
    StringList global_macro_values;
    StringList local_macro_names;
    StringList local_macro_values;
    int32_t block_depth = 0;
    int32_t block_body_position[BLOCK_TABLE_SIZE] = {};
    int32_t loop_start[BLOCK_TABLE_SIZE] = {};
    int32_t block_type[BLOCK_TABLE_SIZE] = {};
    PendingSlot pending_slots[MAX_PENDING_SLOTS];
    int32_t pending_count = 0;
    int32_t length_position = 0;
    int32_t kind_position = 0;
    int32_t current_line = 0;

    // The record opened before the current one (a SELECT may cancel its click wait).
    int32_t previous_kind_position = -1;
    // Upper-cased name of the script being compiled, with current_line for reports.
    std::string script_name;
    CompileOptions options;
    // The code, the pool or a table of the layout overflowed: the compile stops, refused.
    bool failed = false;

    // Working values of one compile.
    AutoWaitState auto_wait = AUTO_WAIT_NONE;
    bool previous_was_text = false;
    RuleSectionKind rule_section = RULE_SECTION_NONE;
    InlinePart inline_part;
    // Text lines are checked for characters the message window does not draw: not in `_DEF`,
    // which the game never runs, nor in a source already warned of as not Shift-JIS.
    bool check_text = true;
    // A ROLLMODE that starts the staff roll stands above this line, and none that ends it:
    // text lines are roll lines, which are drawn whole, half-width characters included.
    bool staff_roll = false;
};
extern CompilerState compiler_state;

// Forgets everything, as at the start of a new run (global macros included).
void reset_compiler();

// Compiles the script `name` of source_table. 0 when it was compiled (also when errors were
// reported on the way): compiler_state then holds the code with its closing 0 byte
// (code_position is the code size), the pool, the label names and positions. 1 when it was
// not: the name is not in source_table, `_DEF` is missing on the first compile of a run, or
// the code, pool or a table of the layout overflowed (reported). A source that cannot be
// read throws FileOpenError. A source that is not Shift-JIS is compiled all the same, after
// a compile warning at its first line that is not.
int32_t compile_script_source(std::string_view name, const CompileOptions& options);

// As compile_script_source for lines already read, with the global macros of the run so far.
// The "@end" line is appended here. `shift_jis` false: the lines were warned of as not
// Shift-JIS, so their text is not checked further.
int32_t compile_source_lines(std::string_view name, std::vector<std::string> lines,
                             const CompileOptions& options, bool shift_jis = true);

// Defines the global macros from the lines of `_DEF` (line 0 is never read).
void define_global_macros(const std::vector<std::string>& def_lines);

// ---- Writing into the code buffer at the code position ----
// A write that does not fit (one byte stays free for the closing 0) is reported once and
// stops the compile.
void emit_u8(uint32_t value);
void emit_u16(uint32_t value);
void emit_i32(int32_t value);
void patch_u16(int32_t position, uint32_t value);

// Appends the uint16 pool index of the upper-cased text (0xFFFF for an empty text).
void emit_string_operand(std::string_view text);
// Appends the uint16 index of the text as it stands, looked up and added when absent.
void emit_pool_text(std::string_view text);

// Records: open writes the source line and reserves the length byte (the kind comes next);
// finish writes the length byte of the open record. A body of 256 bytes or more is reported
// and the record becomes KIND_END; a record left without a kind byte becomes KIND_END too.
void open_record(int32_t line);
void finish_record();

// Adds a slot that receives the start of line `line`'s record (end of the code when that
// line is never reached). False (reported, compile stopped) when the table is full.
bool add_pending_slot(int32_t line, int32_t position);

// For the command encoders: the block type the next '{' at this depth takes, and the start
// of the LOOP record that owns it.
void set_block_type(int type);
void set_loop_start(int32_t position);
// Start of the open record (its source-line bytes).
inline int32_t current_record_start() {
    return compiler_state.length_position - 2;
}

// After the IF record: an '@' in the plain parameters adds the inline command (taken from
// the raw parameters, blanks kept) as a second record of the same source line; else a '!'
// adds an inline statement.
void compile_if_inline_part(std::string_view raw_parameters, std::string_view plain_parameters);

}  // namespace vesk
