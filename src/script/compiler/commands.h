// Command lines ('@' or '*'): the keyword table that gives each command its opcode, and the
// operand encoders that write each command's layout.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

// Rows of the keyword table, the closing "EOC" row included.
constexpr int COMMAND_KEYWORD_ROWS = 88;

// One row of the keyword table. The order decides matching: the first keyword the command
// text begins with wins, and a keyword's trailing blank is part of it.
struct CommandKeyword {
    std::string_view keyword;
    uint8_t opcode;
};

// The three forms of a command's parameter text (the text after its keyword).
struct CommandParameters {
    std::string raw;           // tabs removed, comments cut; case and blanks kept
    std::string cased;         // every blank removed, case kept
    std::string plain;         // every blank removed, upper-cased
    std::string_view keyword;  // the row's keyword, for warnings
};

// Compiles a command line into the open record (kind byte and operands): leading blanks
// and tabs stripped, comments cut, macros substituted, first byte '@' or '*'. A line that
// matches no keyword is reported and kept as KIND_UNKNOWN_COMMAND.
void compile_command_line(std::string_view line);

// The whole table in matching order (the gap row has an empty keyword), for tools and tests.
std::span<const CommandKeyword> command_keyword_table();

// The keyword row the command text (upper-cased, blanks kept) begins with; -1 for none.
int find_command_keyword(std::string_view command_text);

}  // namespace vesk
