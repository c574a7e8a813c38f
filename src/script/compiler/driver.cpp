/*
 * Decides whether a script source needs compiling, runs the compiler on it, and writes what
 * compiler_state then holds as the NAME.CMP file beside the source. compile_script_to_cmp looks
 * the upper-cased name up in source_table, skips a file that is already fresh in
 * COMPILE_WHEN_STALE, and compiles with options taken from two configuration slots. It then reads
 * the source again only to count its lines for the header, has build_compiled_entry lay out the
 * bytes, and writes the file atomically. build_compiled_entry reads the shared compiler state, so
 * it has to run right after a compile that returned 0, before another compile starts.
 */
#include "script/compiler/driver.h"

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "script/compiler/compiler.h"
#include "script/records.h"
#include "shell/config.h"

namespace vesk {

namespace {

// Source times are compared in the 2-second steps of packed file times, so a source saved
// in the same step as its compiled file counts as newer and compiles again.
int64_t packed_time(int64_t seconds) {
    // Negative times pass through unchanged; otherwise 100 and 101 seconds both give step 50.
    return seconds < 0 ? seconds : seconds / 2;
}

bool is_up_to_date(const std::string& source, const std::string& compiled) {
    if (!file_exists(compiled)) return false;
    // Strict less-than: equal steps count as stale, so a source saved in the same step as its
    // compiled file is compiled again.
    return packed_time(file_time(source)) < packed_time(file_time(compiled));
}

uint16_t source_line_count(const std::string& path) {
    std::string text;
    if (!read_whole_file(path, text)) throw FileOpenError("cannot read " + path);
    // The count is cut to 16 bits to fit the header field; a file that cannot be read throws
    // instead of giving 0.
    return static_cast<uint16_t>(split_lines(text).size());
}

void put_text(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(0);
}

}  // namespace

std::string compiled_path_of(std::string_view source_path) {
    std::string path(source_path);
    // Drops only the last byte, so "A.S" becomes "A.CMP"; an empty path gives just "CMP".
    if (!path.empty()) path.pop_back();
    return path + "CMP";
}

std::vector<uint8_t> build_compiled_entry(uint16_t source_line_count) {
    const CompilerState& c = compiler_state;
    const int labels = c.label_names.count();
    // Size of everything after the header: 2 bytes per label offset, the code with its closing 0,
    // and each pool text and label name with its 0 terminator.
    uint64_t rest = 2ull * static_cast<uint64_t>(labels) + static_cast<uint64_t>(c.code_position);
    for (const std::string& s : c.string_pool.entries.items)
        rest += s.size() + 1;
    for (const std::string& s : c.label_names.items)
        rest += s.size() + 1;

    CompiledScriptHeader h;
    h.rest_size = static_cast<uint32_t>(rest);
    h.code_size = static_cast<uint32_t>(c.code_position);
    h.string_count = static_cast<uint16_t>(c.string_pool.count());
    h.label_count = static_cast<uint16_t>(labels);
    h.source_line_count = source_line_count;

    std::vector<uint8_t> out(COMPILED_HEADER_SIZE);
    out.reserve(COMPILED_HEADER_SIZE + rest);
    write_compiled_header(h, out.data());
    // Only the bytes up to code_position are copied; the rest of the fixed-size buffer is left
    // out.
    out.insert(out.end(), c.code.begin(), c.code.begin() + c.code_position);
    for (int k = 0; k < labels && k < MAX_LABELS; ++k) {
        // Label offsets are written low byte first and keep only their low 16 bits.
        out.push_back(static_cast<uint8_t>(c.label_positions[k]));
        out.push_back(static_cast<uint8_t>(c.label_positions[k] >> 8));
    }
    for (const std::string& s : c.string_pool.entries.items)
        put_text(out, s);
    for (const std::string& s : c.label_names.items)
        put_text(out, s);
    return out;
}

int32_t compile_script_to_cmp(std::string_view name, int32_t mode) {
    const std::string upper = to_upper_sjis(name);
    const int index = source_table.names.index_of(upper);
    if (index < 0) return 1;
    const std::string& source = source_table.paths.at(index);
    const std::string compiled = compiled_path_of(source);
    if (mode == COMPILE_WHEN_STALE && is_up_to_date(source, compiled)) return 1;

    CompileOptions options;
    options.click_wait_mode = config.config_slots[SLOT_CLICK_WAIT_MODE];
    options.bracket_name_mode = config.config_slots[SLOT_BRACKET_NAME_MODE];
    if (compile_script_source(upper, options) != 0) return 1;

    const std::vector<uint8_t> entry = build_compiled_entry(source_line_count(source));
    if (!write_file_atomic(compiled, entry.data(), entry.size()))
        throw FileOpenError("cannot write " + compiled + ": " + last_file_error());
    return 0;
}

}  // namespace vesk
