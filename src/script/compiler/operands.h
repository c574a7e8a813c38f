// Variable operands and the expression byte code: how script text names a value (V12,
// F300, a number) and how conditions and statements become tokens for the evaluator.
#pragma once

#include <cstdint>
#include <string_view>

namespace vesk {

// Written in place of a variable reference whose number is out of the range of its letter:
// a code the run time reads as out of range (0, and no assignment).
constexpr int32_t EXPR_REJECTED_CODE = 0xEAFF;

// The operand code of a variable name or a number of a command operand (upper-cased
// text): 0xFFFF for an empty text or an unknown letter. Constants are not range-checked.
int32_t encode_variable_operand(std::string_view text);

// Appends the byte code of the text (end byte included) at the code position and returns
// the 1-based position in the prepared text where it stopped ('@', '!', ')' or the end).
int32_t compile_expression(std::string_view text);

// As compile_expression for a condition (IF, LOOP, a choice's), then a warning where it tests
// otherwise than it reads: a '!' ends it, so "V1!=3" leaves only V1, and a part without a
// comparison counts as false (a condition without any is always false). The warning names
// it by `what` and echoes `written`, the text as the line has it; with `empty_is_none` a
// condition of no tokens at all is not warned of (a choice's "()" means no condition).
void compile_condition(std::string_view text, std::string_view written, std::string_view what,
                       bool empty_is_none);

// Appends a literal in the smallest of its three forms.
void emit_expression_literal(uint32_t value);

// Appends V0 = V0 and the end byte: the condition that always holds.
void emit_always_true_condition();

}  // namespace vesk
