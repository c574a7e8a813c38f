/*
 * Evaluates a compiled script expression read from a script slot's code at the interpreter's
 * running position. It either returns a condition's truth or, in statement mode, assigns to a
 * variable. Tokens fold left to right into two accumulators with no precedence: values go into the
 * left side until a comparison token arrives, then into the right. AND and OR tokens close the
 * current comparison and can settle the result early. The read position is stored back when
 * evaluation ends.
 */
#include "script/expressions.h"

#include "script/interpreter.h"
#include "script/records.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/diagnostics.h"

namespace vesk {

namespace {

// Caps the tokens read, so code without an end byte stops after 256 tokens; a two-byte variable
// code counts as one token.
constexpr int kMaxTokens = 256;

enum PendingOperator : int32_t {
    OPERATOR_ADD = 1,
    OPERATOR_SUB = 2,
    OPERATOR_MUL = 3,
    OPERATOR_DIV = 4,
    OPERATOR_BIT_AND = 5,
    OPERATOR_BIT_OR = 6,
    OPERATOR_MOD = 7,
};

// Statement mode turns an equals token into this code, which compare_values treats as equality but
// evaluate_expression treats as an assignment.
constexpr int32_t COMPARE_ASSIGN = 7;

void report_bad_expression() {
    report_script_error(report_runtime, "\x8e\xae\x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2");
}

// Wrap-around arithmetic of 32-bit integers.
int32_t wrap(int64_t v) {
    // Truncating through uint32_t keeps the low 32 bits: 2147483647 + 1 gives 2147483648, which
    // becomes -2147483648.
    return static_cast<int32_t>(static_cast<uint32_t>(v));
}

int32_t apply(int32_t acc, int32_t op, int32_t value) {
    switch (op) {
        case OPERATOR_ADD:
            return wrap(static_cast<int64_t>(acc) + value);
        case OPERATOR_SUB:
            return wrap(static_cast<int64_t>(acc) - value);
        case OPERATOR_MUL:
            return wrap(static_cast<int64_t>(acc) * value);
        case OPERATOR_DIV:
        case OPERATOR_MOD:
            if (value == 0) {
                report_script_error(report_runtime, "\x83[\x83\x8d\x8f\x9c\x8eZ\x83G\x83\x89\x81[");
                return 0;
            }
            // Computed in 64 bits, so INT32_MIN / -1 gives 2147483648 and wraps to INT32_MIN, and
            // INT32_MIN % -1 gives 0, rather than overflowing.
            if (op == OPERATOR_DIV) return wrap(static_cast<int64_t>(acc) / value);
            return static_cast<int32_t>(static_cast<int64_t>(acc) % value);
        case OPERATOR_BIT_AND:
            return acc & value;
        case OPERATOR_BIT_OR:
            return acc | value;
        default:
            return acc;
    }
}

}  // namespace

// A comparison of 0, meaning no comparison token was read, falls to the default and is reported as
// a bad expression.
bool compare_values(int32_t a, int32_t b, int32_t comparison) {
    switch (comparison) {
        case 1:
        case COMPARE_ASSIGN:
            return a == b;
        case 2:
            return a != b;
        case 3:
            return a > b;
        case 4:
            return a >= b;
        case 5:
            return a < b;
        case 6:
            return a <= b;
        default:
            report_bad_expression();
            return false;
    }
}

bool evaluate_expression(int32_t mode, int32_t slot) {
    const ScriptSlot* s = script_slot(slot);
    if (s == nullptr) return false;
    const bool statement = mode == EXPRESSION_STATEMENT;
    CodeReader in{s->code, s->code_size, script_state.running_pc};

    // A statement's left side starts as "no target yet".
    int32_t left = statement ? -1 : 0;
    int32_t right = 0;
    int32_t op = 0;
    int32_t comparison = 0;
    int32_t settled = 0;

    for (int count = 0; count < kMaxTokens; ++count) {
        // An operator stays in force after its value is applied; only a comparison, AND, OR or
        // bracket token resets it to addition.
        if (op == 0) op = OPERATOR_ADD;
        const uint8_t token = in.u8();
        if (in.overrun) break;  // no end byte inside the code
        bool has_value = false;
        int32_t value = 0;
        if (token <= EXPR_LAST_CODE_BYTE) {
            const int32_t code = (token << 8) | in.u8();
            // In a statement, the first variable code names the assignment target and its value is
            // not read.
            if (statement && left == -1) {
                left = code;
                continue;
            }
            value = read_variable_or_random(code);
            has_value = true;
        } else {
            switch (token) {
                case EXPR_LITERAL8:
                    value = in.u8();
                    has_value = true;
                    break;
                case EXPR_LITERAL16:
                    value = in.i16();
                    has_value = true;
                    break;
                case EXPR_LITERAL32:
                    value = in.i32();
                    has_value = true;
                    break;
                case EXPR_ADD:
                case EXPR_SUB:
                case EXPR_MUL:
                case EXPR_DIV:
                case EXPR_BIT_AND:
                case EXPR_BIT_OR:
                case EXPR_MOD:
                    // Relies on EXPR_ADD through EXPR_MOD being consecutive, in the same order as
                    // PendingOperator.
                    op = token - EXPR_ADD + OPERATOR_ADD;
                    break;
                case EXPR_EQ:
                    comparison = statement ? COMPARE_ASSIGN : 1;
                    op = OPERATOR_ADD;
                    break;
                case EXPR_NE:
                case EXPR_GT:
                case EXPR_GE:
                case EXPR_LT:
                case EXPR_LE:
                    // Maps EXPR_NE through EXPR_LE, taken as consecutive, to comparison codes 2 to
                    // 6.
                    comparison = token - EXPR_NE + 2;
                    op = OPERATOR_ADD;
                    break;
                case EXPR_AND:
                case EXPR_OR: {
                    const bool result = compare_values(left, right, comparison);
                    // A later AND or OR that fires overwrites settled, so the last one to fire
                    // decides the result.
                    if (token == EXPR_AND && !result) settled = 2;
                    if (token == EXPR_OR && result) settled = 1;
                    left = right = comparison = 0;
                    op = OPERATOR_ADD;
                    break;
                }
                case EXPR_OPEN_BRACKET:
                case EXPR_CLOSE_BRACKET:
                    op = OPERATOR_ADD;
                    break;
                // Any unrecognised byte also ends the loop here.
                default:  // EXPR_END
                    count = kMaxTokens;
                    break;
            }
        }
        if (has_value) {
            if (comparison == 0) {
                left = apply(left, op, value);
            } else {
                right = apply(right, op, value);
            }
        }
    }
    // Stores where reading stopped, so the interpreter continues after the expression.
    script_state.running_pc = in.pos;

    // The assignment writes the right side's value to the target code and yields false.
    if (statement && comparison == COMPARE_ASSIGN) {
        write_variable(left, right);
        return false;
    }
    if (settled == 1) return true;
    if (settled == 2) return false;
    return compare_values(left, right, comparison);
}

}  // namespace vesk
