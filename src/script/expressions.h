// Evaluation of the expression byte code of conditions and statements: strictly left to
// right without precedence; a comparison switches to the right-hand accumulator, && and ||
// settle the result of the comparisons made so far, and a statement's first operand names
// the variable it assigns.
#pragma once

#include <cstdint>

namespace vesk {

enum ExpressionMode : int32_t {
    EXPRESSION_STATEMENT = 0,
    EXPRESSION_CONDITION = 1,
};

// Comparison codes: 0 none, 1 equal, 2 not equal, 3 greater, 4 greater or equal, 5 less,
// 6 less or equal, 7 assignment (compared as equal).
bool compare_values(int32_t a, int32_t b, int32_t comparison);

// Runs the byte code of the slot from the interpreter's `running_pc` and leaves
// `running_pc` just past its end byte. A statement assigns and gives false; a condition
// gives its truth.
bool evaluate_expression(int32_t mode, int32_t slot);

}  // namespace vesk
