/*
 * Turns operand text into codes, and expression text into byte code appended at the code position
 * through the emit functions. encode_variable_operand maps one command operand to a single code.
 * compile_expression and compile_condition both upper-case the text and cut off its notes, then
 * make one left-to-right walk that writes literals, operator bytes and big-endian variable codes,
 * and always closes with EXPR_END. compile_condition then rereads the bytes it just wrote, through
 * condition_shape, to decide whether to warn, so nothing may be appended between the walk and that
 * check.
 */
#include "script/compiler/operands.h"

#include <algorithm>
#include <string>

#include "platform/sjis.h"
#include "script/compiler/compiler.h"
#include "script/fields.h"
#include "script/records.h"
#include "shell/diagnostics.h"

namespace vesk {

namespace {

bool is_digit(unsigned char c) {
    return c >= '0' && c <= '9';
}

int hex_digit(unsigned char c) {
    // Only upper-case hex letters count, because every expression text is upper-cased before it is
    // walked.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Base code of a variable letter, or -1.
int32_t letter_base(unsigned char c) {
    switch (c) {
        case 'V':
            return CODE_V;
        case 'B':
            return CODE_B;
        case 'F':
            return CODE_F;
        case 'E':
            return CODE_E;
        case 'D':
            return CODE_D;
        case 'R':
            return CODE_R;
        case 'S':
            return CODE_S;
        case 'L':
            return CODE_L;
        case 'G':
            return CODE_G;
        default:
            return -1;
    }
}

// Numbers an expression may name after each letter: [low, high).
struct ExpressionRange {
    // Letters are compared with the upper-cased text, so each one is given in upper case.
    unsigned char letter;
    int32_t base;
    int32_t low;
    int32_t high;
};

// The random codes end where the run time stops reading them as random, so Q stops at 1899.
constexpr ExpressionRange expression_ranges[] = {
    {'V', CODE_V, 0, 10000}, {'B', CODE_B, 0, 30000},
    {'F', CODE_F, 0, 10000}, {'E', CODE_E, 0, 1000},
    {'G', CODE_G, 0, 100},   {'D', CODE_D, 0, 1000},
    {'R', CODE_R, 0, 1000},  {'S', CODE_S, 0, 1000},
    {'L', CODE_L, 0, 100},   {'Q', CODE_RANDOM, 1, CODE_RANDOM_END - CODE_RANDOM},
};

const ExpressionRange* expression_range(unsigned char c) {
    for (const auto& r : expression_ranges) {
        if (r.letter == c) return &r;
    }
    return nullptr;
}

void emit_code_big_endian(int32_t code) {
    emit_u8(static_cast<uint32_t>(code) >> 8);
    emit_u8(static_cast<uint32_t>(code) & 0xFF);
}

// "変数範囲外 " followed by the letter and the number.
void report_out_of_range(unsigned char letter, int32_t n) {
    // Shift-JIS bytes, followed by one blank before the letter.
    std::string message = "\x95\xcf\x90\x94\x94\xcd\x88\xcd\x8a\x4f ";
    message += static_cast<char>(letter);
    message += std::to_string(n);
    // The caller still writes a code in its place, so the byte code keeps its token count.
    report_compile_error(message);
}

}  // namespace

int32_t encode_variable_operand(std::string_view text) {
    // The digit walk stops at the first byte that is not a digit, so "V12X" gives the same code as
    // "V12".
    if (text.empty()) return CODE_NONE;
    // Digits wrap in 32 bits; only the low 16 bits of the code are written.
    auto digits_from = [&](size_t i) {
        uint32_t n = 0;
        for (; i < text.size() && is_digit(static_cast<unsigned char>(text[i])); ++i) {
            n = n * 10 + static_cast<uint32_t>(text[i] - '0');
        }
        return n;
    };
    unsigned char first = static_cast<unsigned char>(text[0]);
    if (is_digit(first)) {
        // Past 9999 the code leaves the constants: the value read is another one.
        if (parse_script_int_wide(text) >= CODE_CONSTANT_END - CODE_CONSTANT)
            report_compile_warning(std::string(text) + " does not fit a number operand (0 to " +
                                   std::to_string(CODE_CONSTANT_END - CODE_CONSTANT - 1) + ")");
        // "12" gives CODE_CONSTANT + 12; a number past the range is only warned of, and its
        // wrapped value is still added.
        return static_cast<int32_t>(CODE_CONSTANT + digits_from(0));
    }
    int32_t base = letter_base(first);
    if (base < 0) return CODE_NONE;
    // "V12" gives CODE_V + 12, and a bare "V" gives CODE_V + 0; no range is checked here, unlike
    // in expressions.
    return static_cast<int32_t>(static_cast<uint32_t>(base) + digits_from(1));
}

void emit_expression_literal(uint32_t value) {
    // 200 takes 2 bytes (tag and value), 1000 takes 3, 40000 takes 5; token_size relies on these
    // sizes when it walks the code back.
    if (value <= 255) {
        emit_u8(EXPR_LITERAL8);
        emit_u8(value);
    } else if (value <= 32767) {
        emit_u8(EXPR_LITERAL16);
        emit_u16(value);
    } else {
        emit_u8(EXPR_LITERAL32);
        emit_i32(static_cast<int32_t>(value));
    }
}

void emit_always_true_condition() {
    // The two 0 bytes are a variable code written high byte first, which is the same order the
    // expression walk uses.
    constexpr uint8_t bytes[] = {0x00, 0x00, EXPR_EQ, 0x00, 0x00, EXPR_END};
    for (uint8_t b : bytes)
        emit_u8(b);
}

namespace {

// The text as the expression walk reads it: upper-cased, notes cut off.
std::string prepared_expression(std::string_view input) {
    std::string s = to_upper_sjis(input);
    // The ";;" cut is made before the "//" cut, so a "//" inside a note that has already been cut
    // off no longer matters.
    if (size_t cut = s.find(";;"); cut != std::string::npos) s.resize(cut);
    if (size_t cut = s.find("//"); cut != std::string::npos) s.resize(cut);
    return s;
}

// Appends the byte code of a prepared text and returns the position where it stopped.
size_t compile_prepared_expression(std::string_view s) {
    // i is a 0-based byte index into the prepared text; the caller either converts it or uses it
    // directly.
    size_t i = 0;
    bool hex = false;
    auto next_is = [&](char c) {
        if (i < s.size() && s[i] == c) {
            ++i;
            return true;
        }
        return false;
    };
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        // Each of these three bytes ends the expression without being consumed. The IF inline part
        // and the "!=" check read what follows it.
        if (c == '@' || c == '!' || c == ')') break;
        if (c == ' ' || c == '(') {
            ++i;
            continue;
        }
        // '$' marks only the next token as hex: "$1F" gives the literal 31.
        if (c == '$') {
            hex = true;
            ++i;
            continue;
        }
        if (hex) {
            // An empty run still writes 0 and leaves the byte to the walk.
            uint32_t v = 0;
            for (int d; i < s.size() && (d = hex_digit(static_cast<unsigned char>(s[i]))) >= 0;
                 ++i) {
                v = v * 16 + static_cast<uint32_t>(d);
            }
            // A '$' followed by no hex digit still writes literal 0; the byte that stopped the run
            // is then handled as a token on its own.
            emit_expression_literal(v);
            hex = false;
            continue;
        }
        if (is_digit(c)) {
            uint32_t v = 0;
            for (; i < s.size() && is_digit(static_cast<unsigned char>(s[i])); ++i) {
                v = v * 10 + static_cast<uint32_t>(s[i] - '0');
            }
            emit_expression_literal(v);
            continue;
        }
        size_t n = char_length(s, i);
        i += n;
        // char_length has already moved past both bytes of a double-byte character, which adds
        // nothing to the code.
        if (n == 2) continue;  // double-byte characters carry no token
        switch (c) {
            case '+':
                emit_u8(EXPR_ADD);
                break;
            case '-':
                emit_u8(EXPR_SUB);
                break;
            case '*':
                emit_u8(EXPR_MUL);
                break;
            case '/':
                emit_u8(EXPR_DIV);
                break;
            case '%':
                emit_u8(EXPR_MOD);
                break;
            case '[':
                emit_u8(EXPR_OPEN_BRACKET);
                break;
            case ']':
                emit_u8(EXPR_CLOSE_BRACKET);
                break;
            case '&':
                // A single '&' and a doubled "&&" both give one EXPR_AND; the same holds for '|'.
                next_is('&');
                emit_u8(EXPR_AND);
                break;
            case '|':
                next_is('|');
                emit_u8(EXPR_OR);
                break;
            case '=':
                // "=<" and "=>" are read as "<=" and ">=".
                if (next_is('<')) {
                    emit_u8(EXPR_LE);
                } else if (next_is('>')) {
                    emit_u8(EXPR_GE);
                } else {
                    emit_u8(EXPR_EQ);
                }
                break;
            case '>':
                emit_u8(next_is('=') ? EXPR_GE : EXPR_GT);
                break;
            case '<':
                if (next_is('=')) {
                    emit_u8(EXPR_LE);
                } else if (next_is('>')) {
                    // "<>" is the only not-equal form; "!=" stops the walk at '!' instead.
                    emit_u8(EXPR_NE);
                } else {
                    emit_u8(EXPR_LT);
                }
                break;
            default: {
                const ExpressionRange* range = expression_range(c);
                if (range == nullptr) break;  // other bytes are passed over
                int32_t n = 0;
                // At most five digits are read, so "V123456" gives V12345 and then a separate
                // literal 6.
                for (int k = 0; k < 5 && i < s.size() && is_digit(static_cast<unsigned char>(s[i]));
                     ++k, ++i) {
                    n = n * 10 + (s[i] - '0');
                }
                // A range is half-open: "Q0" is out of range because Q starts at 1, and "G100" is
                // out of range because G stops at 99.
                if (n < range->low || n >= range->high) {
                    report_out_of_range(c, n);
                    emit_code_big_endian(EXPR_REJECTED_CODE);
                } else {
                    emit_code_big_endian(range->base + n);
                }
                break;
            }
        }
    }
    emit_u8(EXPR_END);
    return i;
}

// Bytes of the token that begins with `t`.
int32_t token_size(uint8_t t) {
    // A byte up to EXPR_LAST_CODE_BYTE is the high byte of a 2-byte variable code.
    if (t <= EXPR_LAST_CODE_BYTE || t == EXPR_LITERAL8) return 2;
    if (t == EXPR_LITERAL16) return 3;
    if (t == EXPR_LITERAL32) return 5;
    return 1;
}

// The byte code from `from` to its end byte, in parts split at && and ||.
struct ConditionShape {
    int tokens = 0;
    int joins = 0;  // && and ||
    bool every_part_compares = true;
};

ConditionShape condition_shape(int32_t from) {
    const CompilerState& c = compiler_state;
    ConditionShape shape;
    bool compares = false;
    // A literal counts as one token whatever its size; the walk stops at the first EXPR_END, so it
    // reads only the condition that was just written.
    for (int32_t i = from; i < c.code_position;) {
        const uint8_t t = c.code[static_cast<size_t>(i)];
        if (t == EXPR_END) break;
        ++shape.tokens;
        if (t == EXPR_AND || t == EXPR_OR) {
            ++shape.joins;
            // A part ends at each join. For "V1=3&&V2" the first part compares and the second does
            // not, so every_part_compares becomes false.
            if (!compares) shape.every_part_compares = false;
            compares = false;
        } else if (t >= EXPR_EQ && t <= EXPR_LE) {
            compares = true;
        }
        i += token_size(t);
    }
    // Covers the last part and the empty case: with no tokens, compares stays false.
    if (!compares) shape.every_part_compares = false;
    return shape;
}

}  // namespace

void compile_condition(std::string_view text, std::string_view written, std::string_view what,
                       bool empty_is_none) {
    // The start of this condition's bytes, so that condition_shape can reread exactly what the
    // walk writes.
    const int32_t from = compiler_state.code_position;
    const std::string s = prepared_expression(text);
    const size_t stop = compile_prepared_expression(s);
    // After an overflow the bytes may be cut short, so they are not inspected.
    if (compiler_state.failed) return;
    bool not_equal = false;
    if (stop < s.size() && s[stop] == '!') {
        const size_t next = s.find_first_not_of(' ', stop + 1);
        // A '!' counts as a not-equal mistake only when the next byte that is not a blank is '='.
        // A lone '!' introduces the IF inline statement.
        not_equal = next != std::string::npos && s[next] == '=';
    }
    const ConditionShape shape = condition_shape(from);
    // No warning is given when every part compares. A choice's "()" compiles to just EXPR_END and
    // is also left alone.
    if (!not_equal && (shape.every_part_compares || (shape.tokens == 0 && empty_is_none))) return;
    const auto trimmed = [](std::string_view t) {
        while (!t.empty() && t.front() == ' ')
            t.remove_prefix(1);
        while (!t.empty() && t.back() == ' ')
            t.remove_suffix(1);
        return std::string(t);
    };
    const std::string shown = trimmed(written);
    std::string m = std::string(what) + (shown.empty() ? "" : " ") + shown + ": ";
    // Only a condition without && or || is false whatever the values.
    const bool whole = shape.joins == 0;
    if (not_equal) {
        // The echoed left side comes from the written text, cut at its first '!' character.
        const std::string left = trimmed(written.substr(0, find_char(written, '!')));
        m += "a condition ends at \"!\", which leaves ";
        // For "V1!=3" the code holds only V1: one token, no comparison, no joins. The message then
        // says V1 compares nothing and is always false, then points to <>.
        if (shape.tokens == 0)
            m += "nothing: it is always false";
        else if (shape.every_part_compares)
            m += left;
        else
            m += left + (whole ? ": it compares nothing and is always false"
                               : ": a part of it compares nothing and counts as false");
        m += "; not equal is written <>";
    } else {
        m += std::string(whole ? "the condition" : "a part of the condition") +
             " compares nothing (=, <>, <, >, <=, >=) and " +
             (whole ? "is always false" : "counts as false");
    }
    report_compile_warning(m);
}

int32_t compile_expression(std::string_view input) {
    // Converts the 0-based stop index into the 1-based position promised to callers; a text that
    // runs to the end gives its length + 1.
    return static_cast<int32_t>(compile_prepared_expression(prepared_expression(input))) + 1;
}

}  // namespace vesk
