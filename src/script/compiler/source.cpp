// Source lines to records: preparing a line, its first character, labels, blocks, choice
// blocks, the automatic click wait after text, macros and rule sections.
#include <algorithm>
#include <iterator>
#include <string>

#include "scene/message_text.h"
#include "script/compiler/commands.h"
#include "script/compiler/compiler.h"
#include "script/compiler/operands.h"
#include "shell/diagnostics.h"

namespace vesk {

namespace {

// Each of these constants is one 2-byte Shift-JIS character, compared as raw bytes at the start or
// end of a line.
constexpr std::string_view kBullet = "\x81\x9c";                          // "●"
constexpr std::string_view kOpenBracket = "\x81y";                        // "【"
constexpr std::string_view kCloseBracket = "\x81z";                       // "】"
constexpr std::string_view kYen = "\x81\x8f";                             // "￥"
constexpr std::string_view kFullDollar = "\x81\x90";                      // "＄"
constexpr const char* kDuplicateLabel = "\x8f\x64\x95\xa1\x92\xe8\x8b`";  // "重複定義"
constexpr const char* kTooManyLabels =                                    // "ラベル数が256超"
    "\x83\x89\x83x\x83\x8b\x90\x94\x82\xaa\x32\x35\x36\x92\xb4";
constexpr const char* kNestTooDeep =  // "ブロックネストが10段を超えた。"
    "\x83u\x83\x8d\x83\x62\x83N\x83l\x83X\x83g\x82\xaa\x31\x30\x92i\x82\xf0\x92\xb4\x82\xa6\x82"
    "\xbd\x81\x42";
constexpr const char* kBadBlock =  // "ブロック { } がおかしい。"
    "\x83u\x83\x8d\x83\x62\x83N { } \x82\xaa\x82\xa8\x82\xa9\x82\xb5\x82\xa2\x81\x42";

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// First occurrence of a text that begins on a character boundary.
size_t find_text(std::string_view s, std::string_view needle) {
    // The index moves one character at a time, so a needle never matches across the trail byte of
    // one character and the lead byte of the next.
    for (size_t i = 0; i + needle.size() <= s.size(); i += char_length(s, i)) {
        if (s.compare(i, needle.size(), needle) == 0) return i;
    }
    return std::string_view::npos;
}

// The last character is the single byte c.
bool ends_with_single(std::string_view s, char c) {
    // A Shift-JIS trail byte can equal the backslash, so the walk to the last character boundary
    // makes sure the last byte is a character of its own.
    if (s.empty() || s.back() != c) return false;
    size_t i = 0;
    while (i + char_length(s, i) < s.size())
        i += char_length(s, i);
    return i == s.size() - 1;
}

bool ends_with_char(std::string_view s, std::string_view ch) {
    if (s.size() < ch.size()) return false;
    size_t i = 0;
    // Same boundary walk, so the last character must be exactly ch and not the tail of a wider
    // character.
    while (i + char_length(s, i) < s.size())
        i += char_length(s, i);
    return s.substr(i) == ch;
}

void report_with(const char* message, std::string_view text) {
    std::string m = message;
    m += text;
    report_compile_error(m);
}

// Rule-section headers, matched on the raw line.
bool rule_header(const std::string& raw, RuleSectionKind& kind, bool& dropped) {
    struct Header {
        std::string_view text;
        RuleSectionKind kind;
        bool dropped;
    };
    static constexpr Header headers[] = {
        {"#RULE_SPR2", RULE_SECTION_SPRITE_BG, false},
        {"#RULE_BG2", RULE_SECTION_SPRITE_BG, false},
        {"#RULE_SPR", RULE_SECTION_SPRITE_BG, true},
        {"#RULE_BG", RULE_SECTION_SPRITE_BG, true},
        {"#RULE_MAP_OLD", RULE_SECTION_MAP_OLD, false},
        {"#RULE_ETC", RULE_SECTION_ETC, false},
        {"#RULE_VIEWER", RULE_SECTION_VIEWER, false},
        {"#RULE_DIC", RULE_SECTION_DIC, false},
    };
    // Matching is exact and case-sensitive on the raw line: a trailing blank or note makes it an
    // ordinary line.
    if (raw.size() < 8 || raw[0] != '#') return false;
    for (const Header& h : headers) {
        if (raw == h.text) {
            // A header that is not dropped goes on into add_section_line, so its own text becomes
            // a pool entry. A section, once entered, lasts to the end of the script.
            kind = h.kind;
            dropped = h.dropped;
            return true;
        }
    }
    return false;
}

// A rule-section line only feeds the pool.
void add_section_line(const std::string& raw) {
    CompilerState& c = compiler_state;
    if (raw.empty()) {
        // An empty line becomes an empty entry only in a DIC section; in every other section it
        // adds nothing.
        if (c.rule_section == RULE_SECTION_DIC) c.string_pool.append("");
        return;
    }
    if (raw[0] == ';') return;
    std::string s;
    s.reserve(raw.size());
    for (char ch : to_upper_sjis(raw)) {
        if (ch != '\t') s += ch;
    }
    if (size_t cut = s.find(";;"); cut != std::string::npos) s.resize(cut);
    if (size_t cut = s.find("//"); cut != std::string::npos) s.resize(cut);
    // append never merges duplicates, so each section line keeps its own entry, in source order.
    if (!s.empty()) c.string_pool.append(s);
}

void substitute(std::string& line, const StringList& names, const StringList& values,
                bool& has_hash) {
    // Names are tried in table order, and the loop stops as soon as the line holds no '#'.
    for (int k = 0; k < names.count() && has_hash; ++k) {
        const std::string& name = names.items[static_cast<size_t>(k)];
        size_t at = line.find(name);
        if (at == std::string::npos) continue;
        // Only the first occurrence of each name is replaced, and a name also matches inside a
        // longer word ("#A" in "#AB"). A value that contains '#' keeps the loop going, so later
        // names can replace text inside it.
        line.replace(at, name.size(), values.items[static_cast<size_t>(k)]);
        has_hash = line.find('#') != std::string::npos;
    }
}

// Every macro name begins with '#', so a line without one has nothing to replace.
void substitute_macros(std::string& line) {
    const CompilerState& c = compiler_state;
    bool has_hash = line.find('#') != std::string::npos;
    // Global names are tried first, so a local macro with a global name is never reached while the
    // global one matches.
    substitute(line, c.global_macro_names, c.global_macro_values, has_hash);
    substitute(line, c.local_macro_names, c.local_macro_values, has_hash);
}

void fill_pending_slots(int32_t line) {
    CompilerState& c = compiler_state;
    int32_t kept = 0;
    for (int32_t k = 0; k < c.pending_count; ++k) {
        if (c.pending_slots[k].line == line) {
            // Called before line i's own record is opened but after its automatic click wait, so a
            // jump to this line lands past that wait.
            patch_u16(c.pending_slots[k].position, static_cast<uint32_t>(c.code_position));
        } else {
            // The slots that are still waiting are compacted to the front, in their order.
            c.pending_slots[kept++] = c.pending_slots[k];
        }
    }
    c.pending_count = kept;
}

// The message window draws double-byte characters only: it skips every single byte of a text
// as it types it, save a '[' that a ']' closes, which opens a tag, and a '[' without one takes
// the character after it along. The name placeholders $0-$3 are replaced before typing. So
// half-width letters, digits, signs and katakana vanish; the warning quotes each run of them.
void warn_of_half_width(std::string_view text) {
    std::string quoted;  // the runs so far, quoted and joined
    int runs = 0;
    size_t from = 0;  // where the run of skipped bytes began
    bool visible = false;
    // A run is quoted only if it holds a visible half-width byte, so a run of only blanks or tabs
    // gives no warning.
    const auto end_run = [&](size_t end) {
        if (visible) {
            const std::string_view run = text.substr(from, end - from);
            const size_t first = run.find_first_not_of(" \t");
            quoted += (runs++ == 0 ? "\"" : ", \"");
            // visible ensures the run has a byte that is neither a blank nor a tab, so first is
            // never npos.
            quoted += run.substr(first, run.find_last_not_of(" \t") + 1 - first);
            quoted += '"';
        }
        visible = false;
    };
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        size_t n = char_length(text, i);
        size_t drawn = 0;  // bytes that are no skipped text: a character, a name or a tag
        if (n == 2) {
            drawn = 2;
        } else if (const size_t name = name_placeholder_length(text, i)) {
            drawn = name;
        } else if (c == '[') {
            const TextTag tag = text_tag_at(text, i);
            if (tag.body.empty())
                n = tag.end - i;  // the '[' and the character it takes along
            else
                drawn = tag.end - i;
        }
        if (drawn > 0) {
            end_run(i);
            i += drawn;
            from = i;
            continue;
        }
        // Printable ASCII and the half-width katakana bytes 0xA1 to 0xDF are the bytes that would
        // have been shown.
        visible = visible || (c > ' ' && c < 0x7F) || (c >= 0xA1 && c <= 0xDF);
        i += n;
    }
    // "こんにちはABC" ends with one run, so the warning quotes "ABC" and uses "does".
    end_run(text.size());
    if (runs > 0)
        report_compile_warning(quoted + (runs == 1 ? " does" : " do") +
                               " not show: the message window draws no half-width characters; "
                               "write them full-width");
}

void compile_text(std::string& line) {
    CompilerState& c = compiler_state;
    emit_u8(KIND_TEXT);
    c.previous_was_text = true;
    // PENDING makes compile_line write a click-wait record, under the next line's number, before
    // that line's own record.
    c.auto_wait = AUTO_WAIT_PENDING;
    // A trailing single-byte backslash or full-width yen is removed from the stored text and
    // cancels that wait. A line that is only a backslash never reaches this point.
    if (line.size() > 1 && ends_with_single(line, '\\')) {
        line.pop_back();
        c.auto_wait = AUTO_WAIT_NONE;
    } else if (line.size() >= 2 && ends_with_char(line, kYen)) {
        line.resize(line.size() - 2);
        c.auto_wait = AUTO_WAIT_NONE;
    }
    emit_pool_text(line);
    // Roll lines and unchecked sources are stored without the half-width check.
    if (c.check_text && !c.staff_roll) warn_of_half_width(line);
}

void compile_label(const std::string& line) {
    CompilerState& c = compiler_state;
    // The name keeps its case for the label table; only the look-up key is upper-cased.
    std::string name = line.substr(1);
    std::string key = to_upper_sjis(name);
    auto found = c.label_index.find(key);
    int existing = found == c.label_index.end() ? -1 : found->second;
    // A duplicate is reported, and its record reuses the first number, so the label keeps its
    // first position.
    if (existing >= 0) report_with(kDuplicateLabel, name);
    bool full = c.label_names.count() >= MAX_LABELS;
    if (full) report_with(kTooManyLabels, name);
    // A duplicate is still compiled when the table is full. Only a new name has no number left.
    if (existing < 0 && full) {
        // No number is left for it; a jump to it finds no label.
        emit_u8(KIND_END);
        return;
    }
    emit_u8(KIND_LABEL);
    if (existing >= 0) {
        emit_u8(static_cast<uint32_t>(existing));
        return;
    }
    int number = c.label_names.count();
    emit_u8(static_cast<uint32_t>(number));
    // The position is taken after the number byte, which is where the next record starts, because
    // finish_record does not move the code position.
    c.label_positions[number] = c.code_position;
    c.label_names.add(std::move(name));
    c.label_index.emplace(std::move(key), number);
}

void compile_choice_item(const std::string& line) {
    emit_u8(KIND_CHOICE_ITEM);
    std::string_view rest = std::string_view(line).substr(1);
    std::string_view text = rest;
    std::string_view condition;
    // With "(" but no ')' the whole rest, '(' included, stays as the text, and the condition is
    // empty: it compiles to just EXPR_END with no warning.
    bool has_condition = !rest.empty() && rest[0] == '(';
    if (has_condition) {
        size_t close = rest.find(')');
        if (close != std::string_view::npos) {
            condition = rest.substr(1, close - 1);
            text = rest.substr(close + 1);
        }
    }
    if (text.empty()) {
        // An empty text writes the "no text" index directly instead of a pool entry.
        emit_u16(0xFFFF);
    } else {
        emit_pool_text(text);
    }
    if (has_condition) {
        compile_condition(condition, condition, "choice", true);
    } else {
        emit_always_true_condition();
    }
}

void compile_speaker(const std::string& line) {
    std::string_view rest = std::string_view(line).substr(1);
    int number = -1;
    // ">$2" gives speaker variable 2; anything else, full-width forms aside, is a name stored
    // upper-cased.
    if (rest.size() == 2 && rest[0] == '$' && rest[1] >= '0' && rest[1] <= '3') {
        number = rest[1] - '0';
    } else if (rest.size() == 4 && starts_with(rest, kFullDollar) && rest[2] == '\x82' &&
               rest[3] >= '\x4f' && rest[3] <= '\x52') {
        // The last byte, minus 0x4F, gives 0 to 3 for the four full-width digits accepted.
        number = rest[3] - '\x4f';  // "０" to "３"
    }
    if (number >= 0) {
        emit_u8(KIND_SPEAKER_VAR);
        emit_u8(static_cast<uint32_t>(number));
    } else {
        emit_u8(KIND_SPEAKER_NAME);
        emit_string_operand(rest);
    }
}

void compile_block_open(const std::string& line) {
    CompilerState& c = compiler_state;
    // With 9 blocks open, a tenth '{' becomes KIND_END and the depth stays the same, so its
    // matching '}' then closes the outer block.
    if (c.block_depth >= MAX_BLOCK_DEPTH) {
        report_with(kNestTooDeep, line);
        emit_u8(KIND_END);
        return;
    }
    emit_u8(KIND_BLOCK_OPEN);
    // The type is whatever set_block_type last left at this depth. It is not reset after use, so
    // it carries over to a later '{' at the same depth within the script.
    emit_u8(static_cast<uint32_t>(c.block_type[c.block_depth]));
    emit_u16(0);  // end, filled by the matching '}'
    // The body starts right after the 2-byte end placeholder, which is why the close patches body
    // - 2.
    c.block_body_position[c.block_depth] = c.code_position;
    c.block_depth++;
}

void compile_block_close(const std::string& line) {
    CompilerState& c = compiler_state;
    if (c.block_depth <= 0) {
        report_with(kBadBlock, line);
        emit_u8(KIND_END);
        return;
    }
    int32_t d = --c.block_depth;
    int32_t type = c.block_type[d];
    emit_u8(KIND_BLOCK_CLOSE);
    emit_u8(static_cast<uint32_t>(type));
    // A LOOP block points back at its LOOP record, so control goes back through the condition; any
    // other block points at its own body.
    emit_u16(
        static_cast<uint32_t>(type == BLOCK_LOOP ? c.loop_start[d] : c.block_body_position[d]));
    // The open record's end field becomes the position just past this close record.
    patch_u16(c.block_body_position[d] - 2, static_cast<uint32_t>(c.code_position));
}

// Finds the items of a choice block: lines taken raw, tabs removed, '<' lines at the depth
// just inside the block's '{'. Returns the line where the scan stopped.
int32_t scan_choice_items(const std::vector<std::string>& lines, int32_t from,
                          std::vector<int32_t>& items) {
    // The block command is compiled before its '{' line, so the items sit one deeper than the
    // current depth.
    const int32_t target = compiler_state.block_depth + 1;
    int32_t depth = compiler_state.block_depth;
    std::string s;
    for (int32_t j = from; j < static_cast<int32_t>(lines.size()); ++j) {
        s.clear();
        // Lines are read raw: macros are not substituted, notes are not cut, and only tabs are
        // removed, so a line starting with a blank before '<' is not an item.
        for (char ch : lines[static_cast<size_t>(j)]) {
            if (ch != '\t') s += ch;
        }
        if (s.empty()) continue;
        char first = starts_with(s, kBullet) ? '<' : s[0];
        if (first == '<' && depth == target) {
            items.push_back(j);
        } else if (first == '{') {
            depth++;
        } else if (first == '}') {
            depth--;
        }
        // The first line that is not empty must be the '{'. Otherwise depth is already below
        // target and the scan stops there with no items; with a '{' it stops at the matching '}'.
        if (depth < target) return j;
    }
    return static_cast<int32_t>(lines.size());
}

// SELECT, CLICKMAP, SWITCH and CJMP with their item and end positions; false when the line
// is another command.
bool compile_block_command(const std::string& line, const std::vector<std::string>& lines,
                           int32_t i) {
    CompilerState& c = compiler_state;
    auto begins_block_keyword = [&](std::string_view k) {
        if (line.size() < 1 + k.size()) return false;
        for (size_t n = 0; n < k.size(); ++n) {
            char ch = line[1 + n];
            // The keyword test ignores ASCII case, so "@select" also becomes a block command.
            if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
            if (ch != k[n]) return false;
        }
        return true;
    };
    if (!begins_block_keyword("SELECT") && !begins_block_keyword("CLICKMAP") &&
        !begins_block_keyword("SWITCH") && !begins_block_keyword("CJMP")) {
        return false;
    }
    std::string upper = to_upper_sjis(line);
    std::string_view u = upper;
    auto keyword_at_1 = [&](std::string_view k) {
        return u.size() > 1 && starts_with(u.substr(1), k);
    };
    auto after = [&](size_t n) { return n < u.size() ? u.substr(n) : std::string_view(); };
    if (keyword_at_1("SELECT")) {
        set_block_type(BLOCK_PLAIN);
        // WRITTEN means this very line began with the automatic click wait after text. Its kind
        // byte becomes KIND_END, so the text runs straight into the choice.
        if (c.auto_wait == AUTO_WAIT_WRITTEN) {
            // No click wait right in front of a choice.
            if (c.previous_kind_position >= 0)
                c.code[static_cast<size_t>(c.previous_kind_position)] = KIND_END;
            c.auto_wait = AUTO_WAIT_NONE;
        }
        emit_u8(OP_SELECT);
        // after(8) skips the '@' or '*', the keyword and one separator; the rest is taken
        // untrimmed as the operand.
        emit_u16(static_cast<uint32_t>(encode_variable_operand(after(8))));
    } else if (keyword_at_1("CLICKMAP")) {
        set_block_type(BLOCK_PLAIN);
        emit_u8(OP_CLICKMAP);
        emit_pool_text(after(10));
    } else if (keyword_at_1("SWITCH")) {
        set_block_type(BLOCK_PLAIN);
        emit_u8(OP_SWITCH);
    } else if (keyword_at_1("CJMP")) {
        set_block_type(BLOCK_PLAIN);
        emit_u8(OP_CJMP);
        std::string_view operand = after(6);
        // A CJMP with no operand reads S6.
        emit_u16(static_cast<uint32_t>(encode_variable_operand(operand.empty() ? "S6" : operand)));
    } else {
        return false;
    }
    // Layout after the operands: an item-count byte, one 2-byte slot per item, and one end slot,
    // each filled when its line is compiled.
    int32_t count_position = c.code_position;
    emit_u8(0);
    std::vector<int32_t> items;
    int32_t stop = scan_choice_items(lines, i + 1, items);
    for (int32_t item : items) {
        // When the slot table is full, the compile is already stopped; true keeps the line from
        // being compiled a second time as a command.
        if (!add_pending_slot(item, c.code_position)) return true;
        emit_u16(0);
    }
    if (!add_pending_slot(stop, c.code_position)) return true;
    emit_u16(0);
    // The count is written only when its byte was actually emitted; after an overflow the position
    // may hold nothing.
    if (count_position < c.code_position)
        c.code[static_cast<size_t>(count_position)] = static_cast<uint8_t>(items.size());
    return true;
}

void compile_line(const std::vector<std::string>& lines, int32_t i) {
    CompilerState& c = compiler_state;
    const std::string& raw = lines[static_cast<size_t>(i)];
    c.current_line = i;

    RuleSectionKind kind;
    bool dropped;
    // Headers are checked before macros, so a macro cannot form a header, and a header is matched
    // on its unsubstituted text.
    if (rule_header(raw, kind, dropped)) {
        c.rule_section = kind;
        if (dropped) return;
    }
    if (c.rule_section != RULE_SECTION_NONE) {
        add_section_line(raw);
        return;
    }

    std::string line = raw;
    substitute_macros(line);

    // This record carries line i's number but stands for the wait after line i-1's text. In modes
    // other than 0 it becomes KIND_END, which SELECT can still find and cancel.
    if (c.auto_wait == AUTO_WAIT_PENDING) {
        open_record(i);
        emit_u8(c.options.click_wait_mode == 0 ? KIND_CLICK_WAIT : KIND_END);
        finish_record();
        c.auto_wait = AUTO_WAIT_WRITTEN;
    }
    if (c.pending_count > 0) fill_pending_slots(i);

    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) start = line.size();
    // Blanks and then tabs are removed, in that order; blanks after a tab stay.
    while (start < line.size() && line[start] == '\t')
        ++start;
    line.erase(0, start);
    if (starts_with(line, "//")) line.clear();

    open_record(i);
    if (line.empty()) {
        // In mode 2 a blank line right after text becomes the click wait.
        bool wait = c.options.click_wait_mode == 2 && c.previous_was_text;
        emit_u8(wait ? KIND_CLICK_WAIT : KIND_BLANK);
        c.previous_was_text = false;
        finish_record();
        return;
    }
    c.previous_was_text = false;
    // A note at position 0 is kept, so a line starting with ";;" compiles as a comment record.
    if (size_t cut = line.find(";;"); cut != std::string::npos && cut > 0) line.resize(cut);
    if (size_t cut = line.find("//"); cut != std::string::npos && cut > 0) line.resize(cut);
    if (starts_with(line, kBullet)) line.replace(0, kBullet.size(), "<");
    if (c.options.bracket_name_mode != 0 && starts_with(line, kOpenBracket)) {
        if (c.options.bracket_name_mode == 1) {
            // Mode 1 turns a bracketed name into a speaker line "> name" and drops everything from
            // the closing bracket on; mode 2 keeps the brackets in the name.
            line.replace(0, kOpenBracket.size(), ">");
            if (size_t close = find_text(line, kCloseBracket); close != std::string::npos) {
                line.resize(close);
            }
        } else if (c.options.bracket_name_mode == 2) {
            line.insert(0, ">");
        }
    }
    if (line.empty()) {
        emit_u8(KIND_BLANK);
        finish_record();
        return;
    }

    switch (line[0]) {
        case '!':
            emit_u8(KIND_STATEMENT);
            compile_expression(std::string_view(line).substr(1));
            break;
        case '#':
            emit_u8(KIND_COMMENT);
            emit_string_operand(line);
            if (size_t tab = line.find('\t'); tab != std::string::npos) {
                // A tab inside a '#' line defines a local macro, which takes effect only from the
                // next line; the name is the text before the first tab and the value is all after
                // it.
                c.local_macro_names.add(line.substr(0, tab));
                c.local_macro_values.add(line.substr(tab + 1));
            }
            break;
        case '*':
        case '@':
            // Block commands need the following lines to find their items; every other command
            // sees only its own line.
            if (!compile_block_command(line, lines, i)) compile_command_line(line);
            break;
        case '/':
        case ';':
            emit_u8(KIND_COMMENT);
            emit_string_operand(line);
            break;
        case ':':
            compile_label(line);
            break;
        case '<':
            compile_choice_item(line);
            break;
        case '=':
            emit_u8(KIND_KEEP_PAGE_WAIT);
            break;
        case '>':
            compile_speaker(line);
            break;
        case '\\':
            emit_u8(KIND_CLICK_WAIT);
            break;
        case '{':
            compile_block_open(line);
            break;
        case '}':
            compile_block_close(line);
            break;
        default:
            compile_text(line);
            break;
    }
    finish_record();
    // The automatic wait applies only to the line right after the text; the blank-line path
    // returns before this reset.
    if (c.auto_wait == AUTO_WAIT_WRITTEN) c.auto_wait = AUTO_WAIT_NONE;
}

}  // namespace

namespace {

void compile_one_inline_part(std::string_view raw, std::string_view plain) {
    CompilerState& c = compiler_state;
    // The IF record is closed, and a second record with the same source line is opened, so the
    // inline command or statement follows the IF in the code.
    if (find_char(plain, '@') != std::string_view::npos) {
        // A stray lead byte before a blank can pair differently once blanks are gone; the
        // byte is in the raw text either way.
        size_t at = find_char(raw, '@');
        // find_char may miss an '@' that would be read as the trail byte of a stray lead byte; the
        // plain byte search then finds it.
        if (at == std::string_view::npos) at = raw.find('@');
        finish_record();
        open_record(c.current_line);
        compile_command_line(raw.substr(at));
    } else if (size_t bang = find_char(plain, '!'); bang != std::string_view::npos) {
        finish_record();
        open_record(c.current_line);
        emit_u8(KIND_STATEMENT);
        compile_expression(plain.substr(bang + 1));
    }
}

}  // namespace

void compile_if_inline_part(std::string_view raw_parameters, std::string_view plain_parameters) {
    InlinePart& p = compiler_state.inline_part;
    if (p.active) {
        // Nothing follows this call in the IF record, so it can run once the caller is done.
        p.raw.assign(raw_parameters);
        p.plain.assign(plain_parameters);
        p.deferred = true;
        return;
    }
    p.active = true;
    std::string raw(raw_parameters);
    std::string plain(plain_parameters);
    while (!compiler_state.failed) {
        p.deferred = false;
        compile_one_inline_part(raw, plain);
        if (!p.deferred) break;
        // Swapping into local strings keeps the part being compiled separate from p.raw, which the
        // next nested call overwrites.
        raw.swap(p.raw);
        plain.swap(p.plain);
    }
    p.active = false;
    p.deferred = false;
}

int32_t compile_source_lines(std::string_view name, std::vector<std::string> lines,
                             const CompileOptions& options, bool shift_jis) {
    CompilerState& c = compiler_state;
    // The code buffer is allocated once per run. Global macros are not cleared here, so they carry
    // over from script to script.
    if (!c.run_started) {
        c.run_started = true;
        c.code.assign(MAX_SCRIPT_CODE, 0);
    }
    c.local_macro_names.clear();
    c.local_macro_values.clear();
    c.string_pool.clear();
    c.label_names.clear();
    c.label_index.clear();
    c.script_name = to_upper_sjis(name);
    c.options = options;
    c.code_position = 0;
    c.pending_count = 0;
    c.block_depth = 0;
    // Block types and loop starts carry over only within one script: another script's loop
    // start would be a position in other code.
    std::fill(std::begin(c.block_type), std::end(c.block_type), BLOCK_PLAIN);
    std::fill(std::begin(c.loop_start), std::end(c.loop_start), 0);
    std::fill(std::begin(c.block_body_position), std::end(c.block_body_position), 0);
    c.rule_section = RULE_SECTION_NONE;
    c.auto_wait = AUTO_WAIT_NONE;
    c.previous_was_text = false;
    c.previous_kind_position = -1;
    c.kind_position = -1;
    c.length_position = 0;
    c.current_line = 0;
    c.failed = false;
    c.inline_part = InlinePart{};
    // The sources not checked are `_DEF` and text warned of as not Shift-JIS.
    c.check_text = shift_jis && c.script_name != "_DEF";
    c.staff_roll = false;

    if (lines.empty() || !starts_with(lines[0], "#RULE")) lines.emplace_back("@end");

    const int32_t count = static_cast<int32_t>(lines.size());
    // The loop stops at the first line that overflows, and the result is refused.
    for (int32_t i = 0; i < count && !c.failed; ++i)
        compile_line(lines, i);
    if (c.failed) return 1;

    // The open blocks are reported once, quoting the last line, which is usually the appended
    // "@end".
    if (c.block_depth != 0) report_with(kBadBlock, lines.back());
    // Slots whose line was never reached point at the closing 0 byte.
    const uint32_t end = static_cast<uint32_t>(c.code_position);
    for (int32_t d = 0; d < c.block_depth && d < BLOCK_TABLE_SIZE; ++d) {
        // The end of each block still open points at the closing 0 byte.
        patch_u16(c.block_body_position[d] - 2, end);
    }
    for (int32_t k = 0; k < c.pending_count; ++k)
        patch_u16(c.pending_slots[k].position, end);
    c.pending_count = 0;
    // emit_* always leaves one byte free, so the closing 0 fits. code_position then counts it in
    // the code size.
    c.code[static_cast<size_t>(c.code_position++)] = 0;
    return 0;
}

}  // namespace vesk
