/*
 * Holds the compiler's shared state and the byte writer that every encoder goes through. Bytes go
 * into compiler_state.code at code_position. open_record starts a record with its source line and
 * a length placeholder. finish_record closes it, filling in the length or replacing the body with
 * a single KIND_END. Strings go into a pool that maps an upper-cased key to the first index
 * holding it. The first error sets failed, after which nothing more is written or reported.
 * compile_script_source reads the global macro file once per run, clears the per-script tables,
 * and hands the split source lines on for compiling.
 */
#include "script/compiler/compiler.h"

#include <algorithm>
#include <utility>

#include "platform/errors.h"
#include "platform/files.h"
#include "script/compiler/source_encoding.h"
#include "shell/diagnostics.h"

namespace vesk {

SourceTable source_table;
CompilerState compiler_state;

namespace {

// "コードサイズが60000超"
constexpr const char* kCodeTooLarge =
    "\x83R\x81[\x83h\x83T\x83\x43\x83Y\x82\xaa\x36\x30\x30\x30\x30\x92\xb4";
// "文字列数が65535超"
constexpr const char* kPoolFull =
    "\x95\xb6\x8e\x9a\x97\xf1\x90\x94\x82\xaa\x36\x35\x35\x33\x35\x92\xb4";
// "選択肢の数が100超"
constexpr const char* kTooManyPending =
    "\x91I\x91\xf0\x8e\x88\x82\xcc\x90\x94\x82\xaa\x31\x30\x30\x92\xb4";
// "コマンドが長すぎる"
constexpr const char* kRecordTooLong =
    "\x83R\x83}\x83\x93\x83h\x82\xaa\x92\xb7\x82\xb7\x82\xac\x82\xe9";

void fail(const char* message) {
    // Only the first failure is reported; later ones are silent because failed stays set.
    if (!compiler_state.failed) report_compile_error(message);
    compiler_state.failed = true;
}

// Room for n more bytes, the closing 0 byte kept free.
bool reserve(int32_t n) {
    CompilerState& c = compiler_state;
    if (c.failed) return false;
    // The last byte of the code stays 0 as the closing byte the interpreter stops on.
    if (c.code_position + n > MAX_SCRIPT_CODE - 1) {
        fail(kCodeTooLarge);
        return false;
    }
    return true;
}

// The upper-cased form is the key under which case-insensitive look-ups meet.
std::string& pool_key(std::string_view text) {
    // The key is a static buffer that is reused, so it is valid only until the next call.
    static std::string key;
    key.assign(text);
    upper_sjis_in_place(key);
    return key;
}

}  // namespace

int StringPool::find(std::string_view text) const {
    auto it = first_index.find(pool_key(text));
    return it == first_index.end() ? -1 : it->second;
}

int StringPool::find_or_add(std::string_view text) {
    int found = find(text);
    return found >= 0 ? found : append(text);
}

int StringPool::append(std::string_view text) {
    if (entries.count() >= MAX_POOL_ENTRIES) {
        fail(kPoolFull);
        return -1;
    }
    int index = entries.count();
    entries.add(std::string(text));
    // emplace leaves an existing key untouched, so texts equal apart from case keep the index of
    // the first one added.
    first_index.emplace(pool_key(text), index);
    return index;
}

void StringPool::clear() {
    entries.clear();
    first_index.clear();
}

void reset_compiler() {
    compiler_state = CompilerState{};
}

void emit_u8(uint32_t value) {
    if (!reserve(1)) return;
    CompilerState& c = compiler_state;
    c.code[static_cast<size_t>(c.code_position++)] = static_cast<uint8_t>(value);
}

void emit_u16(uint32_t value) {
    if (!reserve(2)) return;
    CompilerState& c = compiler_state;
    store_u16(c.code.data() + c.code_position, value);
    c.code_position += 2;
}

void emit_i32(int32_t value) {
    if (!reserve(4)) return;
    CompilerState& c = compiler_state;
    store_u32(c.code.data() + c.code_position, static_cast<uint32_t>(value));
    c.code_position += 4;
}

void patch_u16(int32_t position, uint32_t value) {
    CompilerState& c = compiler_state;
    // A position not fully inside the bytes written so far is ignored.
    if (position < 0 || position + 2 > c.code_position) return;
    store_u16(c.code.data() + position, value);
}

void emit_string_operand(std::string_view text) {
    if (text.empty()) {
        emit_u16(0xFFFF);
        return;
    }
    // Case is folded before lookup, so operands differ only by content. Empty text and a full pool
    // both give 0xFFFF.
    int index = compiler_state.string_pool.find_or_add(to_upper_sjis(text));
    emit_u16(index < 0 ? 0xFFFF : static_cast<uint32_t>(index));
}

void emit_pool_text(std::string_view text) {
    // Unlike emit_string_operand, case is kept and empty text is pooled as well.
    int index = compiler_state.string_pool.find_or_add(text);
    emit_u16(index < 0 ? 0xFFFF : static_cast<uint32_t>(index));
}

void open_record(int32_t line) {
    CompilerState& c = compiler_state;
    c.previous_kind_position = c.kind_position;
    // Record layout: 16-bit source line, one length byte, then the kind byte and operands. The
    // length byte is filled in by finish_record.
    emit_u16(static_cast<uint32_t>(line));
    c.length_position = c.code_position;
    emit_u8(0);
    c.kind_position = c.code_position;
}

void finish_record() {
    CompilerState& c = compiler_state;
    if (c.failed) return;
    int32_t body = c.code_position - c.kind_position;
    // The length byte cannot hold 256 or more. A body of 0 has no kind byte at all. Both cases
    // become a one-byte KIND_END record.
    if (body >= 256 || body == 0) {
        if (body >= 256) report_compile_error(kRecordTooLong);
        // Slots inside the dropped body would later be written over the code that follows.
        int32_t kept = 0;
        for (int32_t k = 0; k < c.pending_count; ++k) {
            if (c.pending_slots[k].position < c.kind_position)
                c.pending_slots[kept++] = c.pending_slots[k];
        }
        c.pending_count = kept;
        c.code_position = c.kind_position;
        emit_u8(KIND_END);
        body = 1;
    }
    // The length counts the kind byte and operands, not the header.
    c.code[static_cast<size_t>(c.length_position)] = static_cast<uint8_t>(body);
}

bool add_pending_slot(int32_t line, int32_t position) {
    CompilerState& c = compiler_state;
    if (c.pending_count >= MAX_PENDING_SLOTS) {
        fail(kTooManyPending);
        return false;
    }
    c.pending_slots[c.pending_count++] = PendingSlot{line, position};
    return true;
}

void set_block_type(int type) {
    CompilerState& c = compiler_state;
    // Depths outside the table are ignored, not stored.
    if (c.block_depth >= 0 && c.block_depth < BLOCK_TABLE_SIZE) c.block_type[c.block_depth] = type;
}

void set_loop_start(int32_t position) {
    CompilerState& c = compiler_state;
    if (c.block_depth >= 0 && c.block_depth < BLOCK_TABLE_SIZE)
        c.loop_start[c.block_depth] = position;
}

namespace {

std::string read_source_text(const std::string& path) {
    std::string text;
    if (!read_whole_file(path, text)) throw FileOpenError("cannot read " + path);
    return text;
}

void start_run() {
    CompilerState& c = compiler_state;
    if (c.run_started) return;
    c.run_started = true;
    // The code starts zeroed, which provides the closing 0 byte that reserve keeps free.
    c.code.assign(MAX_SCRIPT_CODE, 0);
}

}  // namespace

void define_global_macros(const std::vector<std::string>& def_lines) {
    CompilerState& c = compiler_state;
    // The first line of the macro file is skipped. Only lines starting with '#' and holding a tab
    // count: "#NAME\tvalue" defines "#NAME" as "value", keeping any later tabs in the value.
    for (size_t i = 1; i < def_lines.size(); ++i) {
        const std::string& line = def_lines[i];
        if (line.empty() || line[0] != '#') continue;
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        c.global_macro_names.add(line.substr(0, tab));
        c.global_macro_values.add(line.substr(tab + 1));
    }
}

int32_t compile_script_source(std::string_view name, const CompileOptions& options) {
    CompilerState& c = compiler_state;
    if (!c.run_started) {
        start_run();
        // run_started is already set, so when _DEF is missing later calls do not look for it
        // again.
        int def = source_table.names.index_of("_DEF");
        if (def < 0) return 1;
        define_global_macros(split_lines(read_source_text(source_table.paths.at(def))));
    }
    // Local macros, the string pool and labels belong to one script and are cleared for each.
    c.local_macro_names.clear();
    c.local_macro_values.clear();
    c.string_pool.clear();
    c.label_names.clear();
    c.label_index.clear();
    std::string upper = to_upper_sjis(name);
    int index = source_table.names.index_of(upper);
    if (index < 0) return 1;
    std::vector<std::string> lines;
    const SourceEncodingFault fault =
        split_source_lines(read_source_text(source_table.paths.at(index)), lines);
    // Reported before compiling, under the script's name and the line found.
    if (fault.line >= 0) {
        c.script_name = upper;
        c.current_line = fault.line;
        report_compile_warning(describe_encoding_fault(fault));
    }
    return compile_source_lines(upper, std::move(lines), options, fault.line < 0);
}

}  // namespace vesk
