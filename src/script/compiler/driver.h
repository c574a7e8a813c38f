// The compile driver: decides whether a script source needs compiling and writes what the
// compiler made of it as NAME.CMP beside the source.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

enum CompileMode : int32_t {
    COMPILE_WHEN_STALE = 1,  // only when NAME.CMP is missing or not newer than NAME.S
    COMPILE_ALWAYS = 2,
};

// NAME.S -> NAME.CMP: the last character of the path replaced.
std::string compiled_path_of(std::string_view source_path);

// The compiled entry of the script compiler_state holds: header (with `source_line_count`),
// code, label offsets, pool texts and label names.
std::vector<uint8_t> build_compiled_entry(uint16_t source_line_count);

// Compiles the script `name` of source_table into its NAME.CMP, with the compile options
// of the configuration slots. 0 when the file was written; 1 when nothing was written (the
// name is unknown, the file is up to date in COMPILE_WHEN_STALE, or the compile was
// refused). A source that cannot be read or a file that cannot be written throws
// FileOpenError.
int32_t compile_script_to_cmp(std::string_view name, int32_t mode);

}  // namespace vesk
