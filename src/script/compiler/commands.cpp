#include "script/compiler/commands.h"

#include "platform/sjis.h"
#include "script/compiler/compiler.h"
#include "script/compiler/operands.h"
#include "script/records.h"
#include "shell/diagnostics.h"

namespace vesk {

namespace {

// Rows in matching order. The rows of the block-forming commands and END are here; the
// other commands' rows take their places among them in the same order.
constexpr CommandKeyword command_keywords[] = {
    {"IF ", OP_IF},         //
    {"ELSE", OP_ELSE},      //
    {"END", OP_RETURN},     //
    {"RETURN", OP_RETURN},  //
    {"LOOP", OP_LOOP},      //
};

void encode_operands(const CommandKeyword& row, const CommandParameters& p) {
    switch (row.opcode) {
        case OP_IF:
            set_block_type(BLOCK_IF);
            compile_expression(p.plain);
            compile_if_inline_part(p.raw, p.plain);
            break;
        case OP_ELSE:
            set_block_type(BLOCK_IF);
            break;
        case OP_LOOP:
            set_block_type(BLOCK_LOOP);
            set_loop_start(current_record_start());
            if (p.plain.empty()) {
                emit_always_true_condition();
            } else {
                compile_expression(p.plain);
            }
            break;
        default:
            break;
    }
}

}  // namespace

int find_command_keyword(std::string_view command_text) {
    int row = 0;
    for (const CommandKeyword& k : command_keywords) {
        if (command_text.substr(0, k.keyword.size()) == k.keyword) return row;
        ++row;
    }
    return -1;
}

void compile_command_line(std::string_view line) {
    std::string_view body = line.empty() ? line : line.substr(1);
    std::string work;
    work.reserve(body.size());
    for (char ch : body) {
        if (ch != '\t') work += ch;
    }
    if (size_t cut = work.find(";;"); cut != std::string::npos) work.resize(cut);
    if (size_t cut = work.find("//"); cut != std::string::npos) work.resize(cut);
    std::string command_text = to_upper_sjis(work);

    int row = find_command_keyword(command_text);
    if (row < 0) {
        report_compile_error("Syntax: " + command_text);
        emit_u8(KIND_UNKNOWN_COMMAND);
        emit_u16(static_cast<uint32_t>(compiler_state.string_pool.count()));
        compiler_state.string_pool.append(body);
        return;
    }
    const CommandKeyword& k = command_keywords[row];
    CommandParameters p;
    p.raw = work.substr(k.keyword.size());
    for (char ch : p.raw) {
        if (ch != ' ') p.cased += ch;
    }
    p.plain = to_upper_sjis(p.cased);
    emit_u8(k.opcode);
    encode_operands(k, p);
}

}  // namespace vesk
