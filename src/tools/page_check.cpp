#include "tools/page_check.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string_view>
#include <utility>

#include "platform/sjis.h"
#include "scene/message_window.h"
#include "script/records.h"
#include "script/slots.h"
#include "shell/config.h"

namespace vesk {

namespace {

constexpr int32_t kUnknownLines = -1;
constexpr int32_t kLineCountWord = CODE_S + 191;  // the page's line count, S191

// One script as the engine loads its compiled file: code and string pool.
struct Code {
    std::unique_ptr<ScriptSlot> slot = std::make_unique<ScriptSlot>();

    std::span<const uint8_t> code() const {
        return {slot->code, static_cast<size_t>(slot->code_size)};
    }
    const StringList& pool() const { return slot->string_pool; }
};

struct Record {
    int32_t line = 0;
    uint8_t kind = 0;
    std::span<const uint8_t> operands;
};

// Every record of the code in order; stops at the closing 0 byte or a damaged record.
template <typename F>
void for_each_record(const Code& c, F&& f) {
    const std::span<const uint8_t> code = c.code();
    for (size_t pos = 0; pos + 4 <= code.size();) {
        const size_t length = code[pos + 2];
        if (length == 0 || pos + 3 + length > code.size()) return;
        f(Record{code[pos] | code[pos + 1] << 8, code[pos + 3], code.subspan(pos + 4, length - 1)});
        pos += 3 + length;
    }
}

uint32_t u16_at(std::span<const uint8_t> b, size_t at) {
    return at + 2 <= b.size() ? b[at] | uint32_t{b[at + 1]} << 8 : 0xFFFF;
}

// Whether typing the text moves to a new line at its end: its last typed character is a
// double-byte one (a text that ends with a tag or a single byte leaves the next text on
// the same line). A name placeholder could end it otherwise, so such a text is not counted.
bool text_ends_its_line(std::string_view t) {
    constexpr std::string_view kPlaceholders[] = {"$0", "$1", "$2", "$3"};
    for (std::string_view p : kPlaceholders)
        if (t.find(p) != std::string_view::npos) return false;
    for (char digit = '\x4f'; digit <= '\x52'; ++digit)  // full-width dollar, zero to three
        if (find_text(t, std::string("\x81\x90\x82") + digit) != std::string_view::npos)
            return false;
    bool double_byte = false;
    for (size_t i = 0; i < t.size();) {
        if (is_lead_byte(static_cast<unsigned char>(t[i])) && i + 1 < t.size()) {
            double_byte = true;
            i += 2;
            continue;
        }
        double_byte = false;
        if (t[i] != '[') {
            ++i;
            continue;
        }
        // A tag runs to its "]"; without one the byte after the "[" goes with it.
        size_t j = i + 2;
        while (j < t.size() && t[j] != ']')
            j += is_lead_byte(static_cast<unsigned char>(t[j])) ? 2 : 1;
        i = j < t.size() ? j + 1 : i + 2;
    }
    return double_byte;
}

// What the whole game allows the check to assume.
struct GameFacts {
    bool full_text_layout = false;    // some script selects the full-screen text layout
    bool line_count_written = false;  // a statement may write the line count itself
    bool roll_escapes = false;        // the staff roll may run on into code the check cannot see
};

bool leaves_straight_code(uint8_t kind) {
    switch (kind) {
        case OP_JUMP:
        case OP_CALL:
        case OP_GO:
        case OP_RETURN:
        case OP_SELECT:
        case OP_CLICKMAP:
        case OP_SWITCH:
        case OP_CJMP:
        case OP_BREAK:
        case OP_LOAD:
        case OP_VIEWER:
        case OP_MAP:
        case KIND_LABEL:
        case KIND_CHOICE_ITEM:
            return true;
        default:
            return false;
    }
}

bool is_condition(uint8_t kind) {
    return kind == OP_IF || kind == OP_ELSE || kind == OP_LOOP;
}

GameFacts game_facts(std::span<const Code> codes) {
    GameFacts g;
    for (const Code& c : codes) {
        bool roll = false;
        bool conditional = false;
        for_each_record(c, [&](const Record& r) {
            const auto& b = r.operands;
            if (r.kind == OP_TW_MODE && !b.empty() && b[0] == WINDOW_LAYOUT_FULL_TEXT)
                g.full_text_layout = true;
            if (r.kind == KIND_STATEMENT && !b.empty() && b[0] != EXPR_END) {
                // The first operand is the target; a literal first makes any word one.
                if (b[0] > EXPR_LAST_CODE_BYTE || b.size() < 3) {
                    g.line_count_written = true;
                } else {
                    const int32_t code = b[0] << 8 | b[1];
                    const bool s_word = code >= CODE_S && code < CODE_S + 1000;
                    if (code == kLineCountWord || (s_word && b[2] == EXPR_OPEN_BRACKET))
                        g.line_count_written = true;
                }
            }
            if (r.kind == OP_ROLLMODE) {
                if (conditional) g.roll_escapes = true;
                roll = !b.empty() && b[0] != 0;
            } else if (roll && leaves_straight_code(r.kind)) {
                g.roll_escapes = true;
            }
            conditional = is_condition(r.kind);
        });
        if (roll) g.roll_escapes = true;
    }
    return g;
}

// The text lines of the page so far, each surely on a line of its own (source lines).
using Page = std::vector<int32_t>;

// A '{' met on the way: what its '}' needs to join the ways through and around it.
struct OpenBlock {
    bool conditional = false;  // an IF, ELSE or LOOP may pass over it
    bool choice = false;       // the block of SELECT, CLICKMAP, SWITCH or CJMP
    bool loop = false;
    Page page_at_open;
    int32_t lines_at_open = kUnknownLines;
    bool lines_changed = false;  // the line count changed somewhere inside
};

class ScriptWalk {
  public:
    ScriptWalk(const Code& code, const std::string& name, const WindowLines& window,
               const GameFacts& facts, std::vector<BuildReport>& out)
        : code_(code), name_(name), window_(window), facts_(facts), out_(out) {
        lines_ = unknown_lines();
    }

    void run() {
        for_each_record(code_, [&](const Record& r) { step(r); });
        end_page();
    }

  private:
    const Code& code_;
    const std::string& name_;
    const WindowLines& window_;
    const GameFacts& facts_;
    std::vector<BuildReport>& out_;
    std::set<int32_t> warned_;

    Page page_;
    int32_t lines_ = kUnknownLines;
    std::vector<OpenBlock> blocks_;
    bool roll_ = false;
    bool conditional_ = false;   // the next record may be passed over
    bool after_choice_ = false;  // the next '{' opens a choice block

    // Where the check cannot know the layout: the normal window's count while the game has
    // no other; else the larger of the two, which any warning must exceed.
    int32_t unknown_lines() const {
        return facts_.full_text_layout ? kUnknownLines : window_.normal;
    }

    int32_t window_lines() const {
        if (lines_ != kUnknownLines) return lines_;
        if (window_.normal < 1 || window_.full_text < 1) return 0;
        return std::max(window_.normal, window_.full_text);
    }

    void set_lines(int32_t lines) {
        if (lines == lines_) return;
        lines_ = lines;
        for (OpenBlock& b : blocks_)
            b.lines_changed = true;
    }

    void end_page() {
        const int32_t window = window_lines();
        const auto count = static_cast<int32_t>(page_.size());
        if (window >= 1 && count > window) {
            const int32_t below = page_[static_cast<size_t>(window)];
            if (warned_.insert(below).second) {
                out_.push_back(BuildReport{
                    name_, below,
                    "page of " + std::to_string(count) + " text lines (from line " +
                        std::to_string(page_.front() + 1) + ") in a window of " +
                        std::to_string(window) +
                        " lines: this line and those after it draw below the window's last line"});
            }
        }
        page_.clear();
    }

    void forget_lines() { set_lines(unknown_lines()); }

    // Where the way the script came cannot be followed.
    void lose_track() {
        end_page();
        forget_lines();
    }

    void step(const Record& r) {
        const bool conditional = conditional_;
        conditional_ = false;
        if (r.kind == KIND_BLOCK_OPEN) {
            open_block(r, conditional);
        } else if (conditional && r.kind == KIND_BLOCK_CLOSE) {
            close_block(true);
        } else if (conditional) {
            // Run or passed over: the fewer lines, and the layout both ways agree on.
            Page before = page_;
            const int32_t lines_before = lines_;
            run(r);
            if (before.size() < page_.size()) page_ = std::move(before);
            if (lines_before != lines_) forget_lines();
        } else {
            run(r);
        }
        if (r.kind != KIND_BLANK) after_choice_ = is_choice_command(r.kind);
    }

    static bool is_choice_command(uint8_t kind) {
        return kind == OP_SELECT || kind == OP_CLICKMAP || kind == OP_SWITCH || kind == OP_CJMP;
    }

    void open_block(const Record& r, bool conditional) {
        OpenBlock b;
        b.conditional = conditional;
        b.choice = after_choice_;
        b.loop = !r.operands.empty() && r.operands[0] == BLOCK_LOOP;
        b.page_at_open = page_;
        b.lines_at_open = lines_;
        blocks_.push_back(std::move(b));
    }

    void close_block(bool conditional) {
        if (blocks_.empty() || conditional) {
            // A '}' passed over, or one without its '{': the blocks no longer pair up.
            blocks_.clear();
            lose_track();
            return;
        }
        OpenBlock b = std::move(blocks_.back());
        blocks_.pop_back();
        if (b.choice || b.loop) {
            // Branches and rounds meet here from wherever they ended.
            end_page();
            if (b.lines_changed) {
                forget_lines();
            } else {
                set_lines(b.lines_at_open);
            }
        } else if (b.conditional) {
            if (b.page_at_open.size() < page_.size()) page_ = std::move(b.page_at_open);
            if (b.lines_at_open != lines_) forget_lines();
        }
    }

    void run(const Record& r) {
        const auto& b = r.operands;
        switch (r.kind) {
            case KIND_TEXT: {
                const uint32_t index = u16_at(b, 0);
                if (!roll_ && index < static_cast<uint32_t>(code_.pool().count()) &&
                    text_ends_its_line(code_.pool().at(static_cast<int>(index))))
                    page_.push_back(r.line);
                return;
            }
            case KIND_CLICK_WAIT:
            case OP_CLS:
            case OP_SELECT:
            case OP_CLICKMAP:
            case OP_SWITCH:
            case OP_CJMP:
            case OP_CONFIG:
            case OP_SETNAME:
            case OP_EXITGAME:
            case OP_GAMEINIT:
            case OP_MAINTENANCE:
            case OP_WEB:
                end_page();
                return;
            case KIND_CHOICE_ITEM:
                // A branch begins with the layout of its choice command.
                end_page();
                set_lines(!blocks_.empty() && blocks_.back().choice ? blocks_.back().lines_at_open
                                                                    : unknown_lines());
                return;
            case KIND_BLOCK_CLOSE:
                close_block(false);
                return;
            case OP_IF:
            case OP_ELSE:
                conditional_ = true;
                return;
            case OP_LOOP:
                lose_track();
                conditional_ = true;
                return;
            case KIND_LABEL:
            case OP_JUMP:
            case OP_CALL:
            case OP_GO:
            case OP_RETURN:
            case OP_BREAK:
            case OP_LOAD:
            case OP_VIEWER:
            case OP_MAP:
                lose_track();
                return;
            case OP_GAMECLR:
                end_page();
                set_lines(window_.normal);
                return;
            case OP_TW_MODE:
                // The page's lines stay where they were typed; count the new layout afresh.
                end_page();
                if (!b.empty() && b[0] == WINDOW_LAYOUT_NORMAL) set_lines(window_.normal);
                if (!b.empty() && b[0] == WINDOW_LAYOUT_FULL_TEXT) set_lines(window_.full_text);
                return;
            case OP_CHG_TW:
                end_page();
                return;
            case OP_ROLLMODE:
                end_page();
                roll_ = !b.empty() && b[0] != 0;
                return;
            case KIND_END:
            case KIND_COMMENT:
            case KIND_BLANK:
            case KIND_KEEP_PAGE_WAIT:
            case KIND_STATEMENT:
            case KIND_SPEAKER_VAR:
            case KIND_SPEAKER_NAME:
            case KIND_UNKNOWN_COMMAND:
            case OP_BG:
            case OP_BGKEEP:
            case OP_SPR:
            case OP_CLEAR:
            case OP_CV:
            case OP_SE:
            case OP_SELOOP:
            case OP_SEOFF:
            case OP_XFADE:
            case OP_MUSIC:
            case OP_STOP:
            case OP_SHAKE:
            case OP_WIN_OPEN:
            case OP_WIN_CLOSE:
            case OP_SLEEP:
            case OP_UNTIL:
            case OP_BRING:
            case OP_TITLE:
            case OP_SAVECTRL:
            case OP_MASK:
            case OP_DBG_MODE:
            case OP_OVR:
            case OP_WATCH:
            case OP_OBJ_SET:
            case OP_OBJ_DEL:
            case OP_OBJ_MOVE:
            case OP_ANIM:
            case OP_MAKE_MASK:
            case OP_TW_SET:
            case OP_FACE:
            case OP_VSYNC:
            case OP_OBJ:
            case OP_SPECIAL:
            case OP_SCROLL:
            case OP_GRA_ENTRY:
            case OP_GAME:
            case OP_UPDATE:
            case OP_IN_SPR:
            case OP_OUT_SPR:
            case OP_MOV_SPR:
            case OP_CLICK:
            case OP_POS_SPR:
            case OP_MFADE:
            case OP_CHAR:
            case OP_DEL_CHAR:
            case OP_MEMCLR:
            case OP_MULTI:
            case OP_TRANS_SPR:
            case OP_ZOOM_SPR:
            case OP_DICT:
            case OP_SAVE_THMB:
            case OP_LPSEFO:
            case OP_BGZOOM:
            case OP_LPSEFI:
            case OP_LPSEXF:
            case OP_READFLAG:
            case OP_SEENFLAG:
                return;  // the page goes on
            default:
                lose_track();
                return;
        }
    }
};

}  // namespace

WindowLines window_lines_from_config() {
    const ConfigSlots& s = config.config_slots;
    auto lines = [&](ConfigSlot count, ConfigSlot text_height, ConfigSlot line_height) {
        if (s[SLOT_DERIVE_LINE_COUNTS] != 0 && s[line_height] >= 1)
            return (s[text_height] - 10) / s[line_height];
        return s[count];
    };
    return {lines(SLOT_WINDOW0_LINES, SLOT_WINDOW0_TEXT_HEIGHT, SLOT_WINDOW0_LINE_HEIGHT),
            lines(SLOT_WINDOW1_LINES, SLOT_WINDOW1_TEXT_HEIGHT, SLOT_WINDOW1_LINE_HEIGHT)};
}

std::vector<BuildReport> check_page_lengths(std::span<const CompiledScriptFile> scripts,
                                            std::span<const std::string> report_for,
                                            const WindowLines& window) {
    std::vector<BuildReport> out;
    std::vector<Code> codes(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i)
        if (!load_compiled_entry(scripts[i].entry.data(), scripts[i].entry.size(), *codes[i].slot))
            return out;  // nothing sure to say
    const GameFacts facts = game_facts(codes);
    if (facts.line_count_written || facts.roll_escapes || window.normal < 1) return out;
    for (size_t i = 0; i < scripts.size(); ++i) {
        if (std::find(report_for.begin(), report_for.end(), scripts[i].name) == report_for.end())
            continue;
        ScriptWalk(codes[i], scripts[i].name, window, facts, out).run();
    }
    return out;
}

}  // namespace vesk
