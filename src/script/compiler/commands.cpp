/*
 * Turns one command line into the kind byte and operands of the open record. compile_command_line
 * trims the text, finds the first matching row of command_keywords and writes that row's opcode.
 * encode_operands then writes the command's operands through the compiler's emit functions. The
 * parameter text is kept in three forms (raw, cased, plain) so each encoder can choose whether
 * case and blanks matter. Numeric operands are truncated or clamped into their byte or word, and a
 * warning gives the value the engine will read. When encoding gives up, the opcode is taken back,
 * so finish_record finds an empty body.
 */
#include "script/compiler/commands.h"

#include "platform/sjis.h"
#include "script/compiler/compiler.h"
#include "script/compiler/operands.h"
#include "script/fields.h"
#include "script/records.h"
#include "shell/diagnostics.h"

namespace vesk {

namespace {

// "パラメータ不正"
constexpr const char* kBadParameter = "\x83p\x83\x89\x83\x81\x81[\x83^\x95s\x90\xb3";

// Rows in matching order. Row 81 is a gap: no keyword, and opcode 98 is never written.
// "EOC" ends the table and matches nothing.
constexpr CommandKeyword command_keywords[COMMAND_KEYWORD_ROWS] = {
    {"BG ", OP_BG},                   // 0
    {"GRA ", OP_BG},                  // 1
    {"BGKEEP ", OP_BGKEEP},           // 2
    {"SPR", OP_SPR},                  // 3
    {"CLRS", OP_CLEAR},               // 4
    {"CLRB", OP_CLEAR},               // 5
    {"CV ", OP_CV},                   // 6
    {"SE ", OP_SE},                   // 7
    {"SELOOP", OP_SELOOP},            // 8
    {"SEOFF", OP_SEOFF},              // 9
    {"XFADE ", OP_XFADE},             // 10
    {"MUSIC ", OP_MUSIC},             // 11
    {"JMP ", OP_JUMP},                // 12
    {"CHAIN ", OP_JUMP},              // 13
    {"CALL ", OP_CALL},               // 14
    {"GO ", OP_GO},                   // 15
    {"IF ", OP_IF},                   // 16
    {"ELSE", OP_ELSE},                // 17
    {"END", OP_RETURN},               // 18
    {"RETURN", OP_RETURN},            // 19
    {"STOP", OP_STOP},                // 20
    {"SHAKE ", OP_SHAKE},             // 21
    {"WIN_OPEN", OP_WIN_OPEN},        // 22
    {"WIN_CLOSE", OP_WIN_CLOSE},      // 23
    {"SLEEP ", OP_SLEEP},             // 24
    {"UNTIL", OP_UNTIL},              // 25
    {"GAMEINIT", OP_GAMEINIT},        // 26
    {"LOOP", OP_LOOP},                // 27
    {"BRING ", OP_BRING},             // 28
    {"TITLE ", OP_TITLE},             // 29
    {"SAVECTRL ", OP_SAVECTRL},       // 30
    {"MASK", OP_MASK},                // 31
    {"MAP", OP_MAP},                  // 32
    {"DBG_MODE", OP_DBG_MODE},        // 33
    {"GAMECLR", OP_GAMECLR},          // 34
    {"EXITGAME", OP_EXITGAME},        // 35
    {"LOAD", OP_LOAD},                // 36
    {"CJMP", OP_CJMP},                // 37
    {"SETNAME", OP_SETNAME},          // 38
    {"CONFIG", OP_CONFIG},            // 39
    {"VIEWER ", OP_VIEWER},           // 40
    {"OVR ", OP_OVR},                 // 41
    {"WATCH ", OP_WATCH},             // 42
    {"OBJ_SET ", OP_OBJ_SET},         // 43
    {"OBJ_DEL ", OP_OBJ_DEL},         // 44
    {"OBJ_IN ", OP_OBJ_MOVE},         // 45
    {"OBJ_OUT ", OP_OBJ_MOVE},        // 46
    {"OBJ_MOV ", OP_OBJ_MOVE},        // 47
    {"ANIM ", OP_ANIM},               // 48
    {"MAINTENANCE", OP_MAINTENANCE},  // 49
    {"BREAK", OP_BREAK},              // 50
    {"MAKE_MASK ", OP_MAKE_MASK},     // 51
    {"TW_SET", OP_TW_SET},            // 52
    {"WEB ", OP_WEB},                 // 53
    {"FACE", OP_FACE},                // 54
    {"VSYNC", OP_VSYNC},              // 55
    {"OBJ ", OP_OBJ},                 // 56
    {"SPECIAL", OP_SPECIAL},          // 57
    {"SCROLL ", OP_SCROLL},           // 58
    {"ROLLMODE ", OP_ROLLMODE},       // 59
    {"GRA_ENTRY ", OP_GRA_ENTRY},     // 60
    {"GAME", OP_GAME},                // 61
    {"UPDATE", OP_UPDATE},            // 62
    {"IN_SPR ", OP_IN_SPR},           // 63
    {"OUT_SPR ", OP_OUT_SPR},         // 64
    {"MOV_SPR", OP_MOV_SPR},          // 65
    {"CLICK", OP_CLICK},              // 66
    {"CLS", OP_CLS},                  // 67
    {"POS_SPR ", OP_POS_SPR},         // 68
    {"MFADE", OP_MFADE},              // 69
    {"CHAR", OP_CHAR},                // 70
    {"DEL_CHAR", OP_DEL_CHAR},        // 71
    {"MEMCLR", OP_MEMCLR},            // 72
    {"MULTI ", OP_MULTI},             // 73
    {"CHG_TW ", OP_CHG_TW},           // 74
    {"TW_MODE", OP_TW_MODE},          // 75
    {"TRANS_SPR", OP_TRANS_SPR},      // 76
    {"ZOOM_SPR", OP_ZOOM_SPR},        // 77
    {"DICT", OP_DICT},                // 78
    {"SAVE_THMB", OP_SAVE_THMB},      // 79
    {"LPSEFO", OP_LPSEFO},            // 80
    {"", KIND_END},                   // 81: gap
    {"BGZOOM", OP_BGZOOM},            // 82
    {"LPSEFI", OP_LPSEFI},            // 83
    {"LPSEXF", OP_LPSEXF},            // 84
    {"READFLAG", OP_READFLAG},        // 85
    {"SEENFLAG", OP_SEENFLAG},        // 86
    {"EOC", KIND_END},                // 87
};

// Fields come from the blank-free, upper-cased form, so text operands read this way are already
// upper-case.
std::string field(const CommandParameters& p, int n) {
    return get_list_field(p.plain, n);
}

// A number its operand cannot hold is written as it always was (its low bits, or held at
// the limit), so stored sources build to the same bytes; the maker is warned, since the
// engine then reads another value (SLEEP 60000 reads as -5536 and ends the wait at once).
void warn_unless_fits(const CommandParameters& p, std::string_view text, int64_t value, int64_t low,
                      int64_t high, int64_t read_as) {
    // The keyword's trailing blank is trimmed only for the message, e.g. "SLEEP: 60000 does not
    // fit ...".
    if (value >= low && value <= high) return;
    std::string_view keyword = p.keyword;
    while (!keyword.empty() && keyword.back() == ' ')
        keyword.remove_suffix(1);
    report_compile_warning(std::string(keyword) + ": " + std::string(text) +
                           " does not fit its operand (" + std::to_string(low) + " to " +
                           std::to_string(high) + ") and reads as " + std::to_string(read_as));
}
void warn_unless_fits(const CommandParameters& p, const std::string& text, int64_t low,
                      int64_t high, int64_t read_as) {
    // The wide parse lets text beyond 32 bits be seen as out of range even though the operand
    // holds the narrower parse.
    warn_unless_fits(p, text, parse_script_int_wide(text), low, high, read_as);
}

// A transition number or a duration in one byte: up to 128 as it is, larger values in
// hundreds of milliseconds above 127.
uint32_t transition_code(int32_t n) {
    // Negative numbers keep their low byte, so -1 is written as 255.
    if (n <= 128) return static_cast<uint32_t>(n) & 0xFF;
    // For example, 1500 gives 15 + 127 = 142, and 12899 gives 128 + 127 = 255. From 12900 the
    // result is capped at 255. Values 129 to 199 all give 128.
    int32_t v = n / 100 + 127;
    return v > 255 ? 255 : static_cast<uint32_t>(v);
}

// The transition code of a field that holds a number; 12899 is the longest duration.
uint32_t checked_transition(const CommandParameters& p, const std::string& text) {
    const uint32_t code = transition_code(parse_script_int(text));
    // The value read back undoes the code: 142 reads as (142 - 127) * 100 = 1500. A source value
    // of 1550 is written as 142 too and silently loses its last digits.
    warn_unless_fits(p, text, 0, 12899, code <= 128 ? code : (code - 127) * 100);
    return code;
}

void emit_transition(const CommandParameters& p, int n, int32_t when_empty) {
    std::string f = field(p, n);
    // An empty field takes the given default without a warning.
    emit_u8(f.empty() ? transition_code(when_empty) : checked_transition(p, f));
}

void emit_byte_field(const CommandParameters& p, int n) {
    const std::string f = field(p, n);
    // Truncated to the low byte: 300 is written as 44 and the warning reports 44.
    const uint8_t b = static_cast<uint8_t>(parse_script_int(f));
    warn_unless_fits(p, f, 0, 255, b);
    emit_u8(b);
}
void emit_word_field(const CommandParameters& p, int n) {
    const std::string f = field(p, n);
    const int16_t w = static_cast<int16_t>(parse_script_int(f));
    warn_unless_fits(p, f, INT16_MIN, INT16_MAX, w);
    emit_u16(static_cast<uint16_t>(w));
}
void emit_dword_field(const CommandParameters& p, int n) {
    const std::string f = field(p, n);
    const int32_t d = parse_script_int(f);
    warn_unless_fits(p, f, INT32_MIN, INT32_MAX, d);
    emit_i32(d);
}
// Object and character numbers: a negative one means none.
void emit_index_field(const CommandParameters& p, int n) {
    const std::string f = field(p, n);
    const int32_t v = parse_script_int(f);
    // Negatives become 255 without a warning because the allowed range starts at INT32_MIN. 256
    // becomes 0 and is warned about.
    const uint8_t b = v < 0 ? 255 : static_cast<uint8_t>(v);
    warn_unless_fits(p, f, INT32_MIN, 255, b);
    emit_u8(b);
}
void emit_pool_field_or_none(const std::string& text) {
    if (text.empty()) {
        emit_u16(0xFFFF);
    } else {
        emit_pool_text(text);
    }
}

bool starts_with_digit(const std::string& s) {
    return !s.empty() && s[0] >= '0' && s[0] <= '9';
}

// Layout: transition byte, name count, then one pool index per name. Fields starting with a digit
// set the transition, the last one wins, and the default is 1. Every other field is a name, up to
// five.
void encode_spr(const CommandParameters& p) {
    uint32_t transition = transition_code(1);
    std::string names[5];
    int count = 0;
    for (int n = 0; n < 5; ++n) {
        std::string f = get_list_field_or_eol(p.plain, n);
        if (f == "_EOL_") break;
        if (starts_with_digit(f)) {
            transition = checked_transition(p, f);
        } else {
            names[count++] = std::move(f);
        }
    }
    emit_u8(transition);
    emit_u8(static_cast<uint32_t>(count));
    for (int k = 0; k < count; ++k)
        emit_string_operand(names[k]);
}

// Layout: mode byte (FAST 0, default 1, SLOW 2), place count, then one byte per place. Reading
// stops at the first empty field of the four.
void encode_bring(const CommandParameters& p) {
    uint32_t mode = 1;
    uint8_t places[4];
    int count = 0;
    for (int n = 0; n < 4; ++n) {
        std::string f = field(p, n);
        if (f.empty()) break;
        if (f == "FAST") {
            mode = 0;
        } else if (f == "SLOW") {
            mode = 2;
        } else {
            const uint8_t place = static_cast<uint8_t>(parse_script_int(f));
            warn_unless_fits(p, f, 0, 255, place);
            places[count++] = place;
        }
    }
    emit_u8(mode);
    emit_u8(static_cast<uint32_t>(count));
    for (int k = 0; k < count; ++k)
        emit_u8(places[k]);
}

void encode_obj(const CommandParameters& p) {
    // The first three fields are always written, even when empty. Fields 3 to 5 are added only
    // while each is non-empty, giving 3 to 6 variable operands.
    int count = 3;
    while (count < 6 && !field(p, count).empty())
        ++count;
    emit_u8(static_cast<uint32_t>(count));
    for (int n = 0; n < count; ++n)
        emit_u16(static_cast<uint32_t>(encode_variable_operand(field(p, n))));
}

// Writes the operands of a row after its opcode. False when the record must keep no body
// at all (nothing after the length byte).
bool encode_operands(int row, const CommandParameters& p) {
    const std::string& whole = p.plain;
    // The row, not just the opcode, is passed because rows sharing an opcode differ: CHAIN's flag
    // and the three OBJ movement kinds.
    switch (command_keywords[row].opcode) {
        case OP_BG:
        case OP_BGKEEP:
            if (field(p, 0).empty()) {
                report_compile_error(kBadParameter);
                // Returning false drops the opcode as well, so the record ends up as a bare
                // KIND_END.
                return false;
            }
            emit_transition(p, 1, 1);
            emit_string_operand(field(p, 0));
            break;
        case OP_SPR:
            encode_spr(p);
            break;
        case OP_CLEAR:
            emit_transition(p, 0, 1);
            break;
        case OP_CV:
        case OP_CALL:
        case OP_GO:
        case OP_TITLE:
        case OP_MASK:
        case OP_MAP:
        case OP_ANIM:
        case OP_GRA_ENTRY:
            // These commands take the whole blank-free parameter text, commas included, as one
            // upper-cased string.
            emit_string_operand(whole);
            break;
        case OP_SE:
        case OP_MULTI:
        case OP_SAVE_THMB:
            emit_string_operand(field(p, 0));
            break;
        case OP_SELOOP:
            emit_string_operand(field(p, 0));
            emit_byte_field(p, 1);
            break;
        case OP_SEOFF:
        case OP_SAVECTRL:
        case OP_DBG_MODE:
        case OP_LOAD:
        case OP_VIEWER:
        case OP_MAINTENANCE:
        case OP_MAKE_MASK:
        case OP_TW_SET:
        case OP_SPECIAL:
        case OP_TW_MODE:
            emit_byte_field(p, 0);
            break;
        case OP_MUSIC:
        case OP_WIN_OPEN:
        case OP_WIN_CLOSE:
        case OP_SLEEP:
        case OP_DICT:
            emit_word_field(p, 0);
            break;
        case OP_JUMP:
            // This is the flag run_jump_record reads before the target string.
            emit_u8(row == 13 ? 1 : 0);  // CHAIN
            emit_string_operand(whole);
            break;
        case OP_IF:
            set_block_type(BLOCK_IF);
            compile_condition(p.plain, p.raw, "IF", false);
            compile_if_inline_part(p.raw, p.plain);
            break;
        case OP_ELSE:
            set_block_type(BLOCK_IF);
            break;
        case OP_SHAKE:
            emit_byte_field(p, 0);
            emit_word_field(p, 1);
            emit_word_field(p, 2);
            break;
        case OP_UNTIL:
            // A single byte: 1 for CV, 2 for SE, and 0 for anything else, including no text.
            emit_u8(whole == "CV" ? 1 : whole == "SE" ? 2 : 0);
            break;
        case OP_LOOP:
            set_block_type(BLOCK_LOOP);
            // The loop's start is recorded at its block depth before the condition is written, so
            // the loop can later be closed back to this record.
            set_loop_start(current_record_start());
            if (p.plain.empty()) {
                emit_always_true_condition();
            } else {
                compile_condition(p.plain, p.raw, "LOOP", false);
            }
            break;
        case OP_BRING:
            encode_bring(p);
            break;
        case OP_CJMP:
            // Only an IF's inline part gets here; the block form is compiled with its items.
            return false;
        case OP_SETNAME: {
            // append is used, not find_or_add, so each SETNAME gets its own pool entry even when
            // the same text is already there. A full pool gives 0xFFFF.
            int index = compiler_state.string_pool.append(field(p, 0));
            emit_u16(index < 0 ? 0xFFFF : static_cast<uint32_t>(index));
            emit_byte_field(p, 1);
            break;
        }
        case OP_OVR:
            emit_transition(p, 1, 1);
            emit_string_operand(field(p, 0));
            break;
        case OP_WATCH:
            // 255 and 254 are the ON and OFF markers; any other text is a number followed by a
            // variable operand.
            if (whole == "ON") {
                emit_u8(255);
            } else if (whole == "OFF") {
                emit_u8(254);
            } else {
                emit_byte_field(p, 0);
                emit_u16(static_cast<uint32_t>(encode_variable_operand(field(p, 1))));
            }
            break;
        case OP_OBJ_SET:
            emit_byte_field(p, 0);
            emit_string_operand(field(p, 1));
            emit_word_field(p, 2);
            emit_word_field(p, 3);
            emit_byte_field(p, 4);
            break;
        case OP_OBJ_DEL:
        case OP_DEL_CHAR:
            emit_index_field(p, 0);
            break;
        case OP_OBJ_MOVE:
            emit_u8(static_cast<uint32_t>(row - 45));  // OBJ_IN 0, OBJ_OUT 1, OBJ_MOV 2
            emit_byte_field(p, 0);
            for (int n = 1; n <= 4; ++n)
                emit_word_field(p, n);
            break;
        case OP_WEB:
            if (whole.empty()) {
                emit_u16(0xFFFF);
            } else {
                // The cased form keeps the text's letter case in the pool. Because pool look-ups
                // ignore case, an earlier entry differing only in case is reused.
                emit_pool_text(p.cased);
            }
            break;
        case OP_FACE: {
            // Field 1 is parsed as a byte only when it starts with a digit; otherwise the byte is
            // 1. Field 0 follows as a pool index, or 0xFFFF when empty.
            if (starts_with_digit(field(p, 1))) {
                emit_byte_field(p, 1);
            } else {
                emit_u8(1);
            }
            emit_pool_field_or_none(field(p, 0));
            break;
        }
        case OP_OBJ:
            encode_obj(p);
            break;
        case OP_SCROLL: {
            emit_pool_text(field(p, 0));
            emit_byte_field(p, 1);
            std::string f2 = field(p, 2);
            // An empty speed field means 1. This field uses parse_int, not the script parser used
            // by the other byte fields.
            const int32_t speed = f2.empty() ? 1 : parse_int(f2);
            warn_unless_fits(p, f2, speed, 0, 255, static_cast<uint8_t>(speed));
            emit_u8(static_cast<uint8_t>(speed));
            break;
        }
        case OP_ROLLMODE: {
            emit_byte_field(p, 0);
            // Records whether the byte as written is non-zero, so 256 (written as 0) leaves
            // staff_roll false.
            compiler_state.staff_roll = static_cast<uint8_t>(parse_script_int(field(p, 0))) != 0;
            emit_word_field(p, 1);
            emit_word_field(p, 2);
            const std::string f3 = field(p, 3);
            const int32_t speed = parse_script_int(f3);
            // A speed of 0 is written as 40.
            const uint8_t b = speed == 0 ? 40 : static_cast<uint8_t>(speed);
            warn_unless_fits(p, f3, 0, 255, b);
            emit_u8(b);
            break;
        }
        case OP_UPDATE:
            emit_transition(p, 0, 0);
            break;
        case OP_IN_SPR:
        case OP_OUT_SPR:
        case OP_MOV_SPR:
        case OP_POS_SPR:
            emit_byte_field(p, 0);
            for (int n = 1; n <= 3; ++n)
                emit_word_field(p, n);
            break;
        case OP_MFADE:
            emit_word_field(p, 0);
            emit_string_operand(field(p, 1));
            break;
        case OP_CHAR:
            emit_byte_field(p, 0);
            emit_string_operand(field(p, 1));
            emit_word_field(p, 2);
            emit_word_field(p, 3);
            break;
        case OP_CHG_TW:
            emit_pool_text(field(p, 0));
            for (int n = 1; n <= 10; ++n)
                emit_word_field(p, n);
            break;
        case OP_TRANS_SPR:
            emit_byte_field(p, 0);
            emit_byte_field(p, 1);
            break;
        case OP_ZOOM_SPR:
            emit_byte_field(p, 0);
            emit_word_field(p, 1);
            emit_word_field(p, 2);
            break;
        case OP_LPSEFO:
            emit_word_field(p, 0);
            emit_byte_field(p, 1);
            break;
        case OP_BGZOOM:
            for (int n = 0; n <= 3; ++n)
                emit_word_field(p, n);
            break;
        case OP_LPSEFI:
            emit_string_operand(field(p, 0));
            emit_word_field(p, 1);
            emit_byte_field(p, 2);
            break;
        case OP_LPSEXF:
            emit_string_operand(field(p, 0));
            emit_word_field(p, 1);
            break;
        case OP_READFLAG:
            emit_byte_field(p, 0);
            emit_dword_field(p, 1);
            emit_dword_field(p, 2);
            break;
        case OP_SEENFLAG:
            emit_byte_field(p, 0);
            emit_string_operand(field(p, 1));
            emit_string_operand(field(p, 2));
            break;
        default:  // commands without operands
            break;
    }
    return true;
}

}  // namespace

std::span<const CommandKeyword> command_keyword_table() {
    return command_keywords;
}

// The first keyword that prefixes the text wins, so order matters. "GAMEINIT" is caught by row 26
// before "GAME" at row 61 could match. Trailing blanks keep "SE " from matching "SEENFLAG".
int find_command_keyword(std::string_view command_text) {
    for (int row = 0; row < COMMAND_KEYWORD_ROWS; ++row) {
        const CommandKeyword& k = command_keywords[row];
        // The gap row's empty keyword would prefix any text, so it must be skipped rather than
        // compared.
        if (k.opcode == KIND_END) {
            if (k.keyword == "EOC") return -1;
            continue;  // the gap row
        }
        if (command_text.substr(0, k.keyword.size()) == k.keyword) return row;
    }
    return -1;
}

void compile_command_line(std::string_view line) {
    // The first byte is the '@' or '*' marker and is not part of the command.
    std::string_view body = line.empty() ? line : line.substr(1);
    std::string work;
    work.reserve(body.size());
    for (char ch : body) {
        if (ch != '\t') work += ch;
    }
    // ";;" is cut before "//", so whichever comes first in the text ends the command.
    if (size_t cut = work.find(";;"); cut != std::string::npos) work.resize(cut);
    if (size_t cut = work.find("//"); cut != std::string::npos) work.resize(cut);
    std::string command_text = to_upper_sjis(work);

    int row = find_command_keyword(command_text);
    if (row < 0) {
        report_compile_error("Syntax: " + command_text);
        // The unknown record keeps the pool index the untouched body (tabs included) is appended
        // at, so the original text stays with the code.
        emit_u8(KIND_UNKNOWN_COMMAND);
        emit_u16(static_cast<uint32_t>(compiler_state.string_pool.count()));
        compiler_state.string_pool.append(body);
        return;
    }
    const CommandKeyword& k = command_keywords[row];
    CommandParameters p;
    p.keyword = k.keyword;
    // The keyword's length includes its trailing blank, so raw starts after it.
    p.raw = work.substr(k.keyword.size());
    for (char ch : p.raw) {
        if (ch != ' ') p.cased += ch;
    }
    p.plain = to_upper_sjis(p.cased);
    const int32_t kind_position = compiler_state.code_position;
    emit_u8(k.opcode);
    // kind_position is taken before the opcode, so rewinding drops the opcode too.
    if (!encode_operands(row, p)) compiler_state.code_position = kind_position;
}

}  // namespace vesk
