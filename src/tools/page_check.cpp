#include "tools/page_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "platform/sjis.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "script/records.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"

namespace vesk {

namespace {

// One script as the engine loads its compiled file: code, string pool and labels.
struct Code {
    std::unique_ptr<ScriptSlot> slot = std::make_unique<ScriptSlot>();

    std::span<const uint8_t> code() const {
        return {slot->code, static_cast<size_t>(slot->code_size)};
    }
    const StringList& pool() const { return slot->string_pool; }
    std::string text(std::span<const uint8_t> operands, size_t at) const {
        const uint32_t index =
            operands.size() >= at + 2 ? operands[at] | uint32_t{operands[at + 1]} << 8 : 0xFFFF;
        return pool().at(static_cast<int>(index));
    }
};

struct Record {
    int32_t pos = 0;
    int32_t line = 0;
    uint8_t kind = 0;
    std::span<const uint8_t> operands;
};

// Every record of the code in order; stops at the closing 0 byte or a damaged record.
template <typename F>
void for_each_record(const Code& c, F&& f) {
    const std::span<const uint8_t> code = c.code();
    ScriptRecord r;
    for (int32_t pos = 0; read_script_record(code.data(), c.slot->code_size, pos, r);
         pos = r.next())
        f(Record{r.position, r.source_line, r.kind,
                 code.subspan(static_cast<size_t>(r.operands()),
                              static_cast<size_t>(r.next() - r.operands()))});
}

int16_t i16_at(std::span<const uint8_t> b, size_t at) {
    return at + 2 <= b.size() ? static_cast<int16_t>(b[at] | b[at + 1] << 8) : 0;
}

// Whether only placeholders follow `from`: the names may be empty, leaving a character the
// last of its text.
bool only_placeholders_from(std::string_view t, size_t from) {
    for (size_t i = from; i < t.size();) {
        const size_t n = name_placeholder_length(t, i);
        if (n == 0) return false;
        i += n;
    }
    return true;
}

// The text of a page so far: the source line of each row that holds a character, and the
// column (in half-width units) where the next character goes.
struct PageState {
    std::vector<int32_t> rows;
    int32_t column = 0;
};

// Where two ways meet, `page` becomes the one that has typed less: the least it holds.
void keep_fewer(PageState& page, PageState&& other) {
    if (other.rows.size() < page.rows.size() ||
        (other.rows.size() == page.rows.size() && other.column < page.column))
        page = std::move(other);
}

// Types a text onto the page as the engine does, in lines of `chars` characters (below 1:
// not known, no wrap counted). A full-width character takes two columns and goes to a new
// row past the line's end, unless it is the text's last and may not begin a line; a text
// whose last character is full-width ends its row. The names of placeholders are left
// out, and so are the push-out of a character before a forbidden one and the indent: all
// of them only move text further on, so the rows counted are the fewest the text takes.
void type_text(std::string_view t, int32_t line, int32_t chars, PageState& page) {
    const int64_t width = 2 * int64_t{chars};
    bool ends_row = false;
    for (size_t i = 0; i < t.size();) {
        if (const size_t n = name_placeholder_length(t, i)) {
            // Whether a name ends the row depends on the name: count that it does not.
            ends_row = false;
            i += n;
            continue;
        }
        const auto b = static_cast<unsigned char>(t[i]);
        if (is_lead_byte(b) && i + 1 < t.size()) {
            const int32_t code = b << 8 | static_cast<unsigned char>(t[i + 1]);
            i += 2;
            const int64_t hang =
                is_line_start_forbidden(code) && only_placeholders_from(t, i) ? 2 : 0;
            if (chars >= 1 && page.column >= width + hang) page.column = 0;
            if (page.column == 0) page.rows.push_back(line);
            page.column += 2;
            ends_row = true;
            continue;
        }
        ends_row = false;
        i = b == '[' ? text_tag_at(t, i).end : i + 1;
    }
    if (ends_row) page.column = 0;
}

// The window layout in force, as far as the check can tell.
struct Layout {
    enum State : uint8_t { unreached, known, unknown };
    State state = unknown;
    int32_t mode = 0;    // WINDOW_LAYOUT_NORMAL, _FULL_TEXT or _ALT_PICTURE
    int32_t room = 0;    // text lines its text area holds; below 1 not known
    int32_t chars = 0;   // characters a line (S190); below 1 not known
    std::string window;  // the picture of @CHG_TW shown; empty when not known

    bool operator==(const Layout&) const = default;
};

const Layout kUnreached{Layout::unreached, 0, 0, 0, ""};

// Where two ways meet: the layout both bring, else one not known.
Layout join(const Layout& a, const Layout& b) {
    if (a.state == Layout::unreached) return b;
    if (b.state == Layout::unreached) return a;
    return a == b ? a : Layout{};
}

// What the whole game allows the check to assume.
struct GameFacts {
    bool full_text_layout = false;      // some script selects the full-screen text layout
    bool other_layout = false;          // some script gives @TW_MODE another value
    bool window_words_written = false;  // a statement may write the window's layout words
    bool roll_escapes = false;          // the staff roll may run on into code the check cannot see
    std::vector<int16_t> changed_heights;  // text heights of every @CHG_TW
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

// A word of the window's layout, which the check takes from the record and the commands.
bool is_window_word(int32_t code) {
    const int32_t s = code - CODE_S;
    return (s >= S_WINDOW_X && s <= S_NAME_PLATE_Y) || s == S_WINDOW_LAYOUT;
}

constexpr size_t kChangedHeightAt = 2 + 5 * 2;  // @CHG_TW: name, then th is the sixth word

GameFacts game_facts(std::span<const Code> codes) {
    GameFacts g;
    for (const Code& c : codes) {
        bool roll = false;
        bool conditional = false;
        for_each_record(c, [&](const Record& r) {
            const auto& b = r.operands;
            if (r.kind == OP_TW_MODE && !b.empty() && b[0] == WINDOW_LAYOUT_FULL_TEXT)
                g.full_text_layout = true;
            if (r.kind == OP_TW_MODE && !b.empty() && b[0] != WINDOW_LAYOUT_FULL_TEXT &&
                b[0] != WINDOW_LAYOUT_NORMAL)
                g.other_layout = true;
            if (r.kind == OP_CHG_TW) g.changed_heights.push_back(i16_at(b, kChangedHeightAt));
            if (r.kind == KIND_STATEMENT && !b.empty() && b[0] != EXPR_END) {
                // The first operand is the target; a literal first makes any word one.
                if (b[0] > EXPR_LAST_CODE_BYTE || b.size() < 3) {
                    g.window_words_written = true;
                } else {
                    const int32_t code = b[0] << 8 | b[1];
                    const bool s_word = code >= CODE_S && code < CODE_S + 1000;
                    if (is_window_word(code) || (s_word && b[2] == EXPR_OPEN_BRACKET))
                        g.window_words_written = true;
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

// The game's scripts and what the walks of them learn.
struct Game {
    std::span<const CompiledScriptFile> files;
    std::vector<Code> codes;
    WindowLines window;
    GameFacts facts;
    int32_t largest_room = 0;   // the most lines any layout holds; below 1 not known
    int32_t largest_chars = 0;  // the longest line any layout has; below 1 not known

    // The layouts the ways into a place bring (script, code position: its start or a label).
    std::map<std::pair<size_t, int32_t>, Layout> entries;
    std::vector<Layout> returns;  // per script: the layouts its returns run in
    Layout viewer = kUnreached;   // the layouts the viewer opens in: a scene replay's start

    Layout normal() const {
        return {Layout::known, WINDOW_LAYOUT_NORMAL, window.normal, window.normal_chars, ""};
    }
    Layout full_text() const {
        return {Layout::known, WINDOW_LAYOUT_FULL_TEXT, window.full_text, window.full_text_chars,
                ""};
    }
    // The lines a text area of height `th` holds in the layout of @CHG_TW.
    int32_t changed_room(int32_t th) const {
        return window.line_height >= 1 ? std::max((th - 10) / window.line_height, 0) : 0;
    }

    std::optional<size_t> script_index(std::string_view name) const {
        for (size_t i = 0; i < files.size(); ++i)
            if (files[i].name == name) return i;
        return std::nullopt;
    }

    // Where a jump or call to `target` ("SCRIPT" or "SCRIPT:LABEL") goes on; none when the
    // script is missing and the script goes on after the command.
    std::optional<std::pair<size_t, int32_t>> target(const std::string& text) const {
        const std::string upper = to_upper_sjis(text);
        const size_t colon = find_char(upper, ':');
        const auto script = script_index(std::string_view(upper).substr(0, colon));
        if (!script) return std::nullopt;
        int32_t pos = 0;  // a missing label leaves the script at its start
        if (colon != std::string::npos) {
            const ScriptSlot& slot = *codes[*script].slot;
            const int k = slot.label_names.index_of(std::string_view(upper).substr(colon + 1));
            if (k >= 0 && k < MAX_LABELS) pos = slot.label_offsets[k];
        }
        return std::pair{*script, pos};
    }

    void arrive(std::pair<size_t, int32_t> place, const Layout& layout) {
        if (layout.state == Layout::unreached) return;
        auto [it, fresh] = entries.try_emplace(place, kUnreached);
        it->second = join(it->second, layout);
    }

    // A scene replay may start at any script or label in the layout the viewer opened in.
    void arrive_from_viewer() {
        if (viewer.state == Layout::unreached) return;
        for (size_t i = 0; i < codes.size(); ++i) {
            arrive({i, 0}, viewer);
            const ScriptSlot& slot = *codes[i].slot;
            for (int k = 0; k < slot.label_names.count() && k < MAX_LABELS; ++k)
                arrive({i, slot.label_offsets[k]}, viewer);
        }
    }
};

// The ways out of an IF block: its block passed over, and its block run.
struct IfWays {
    PageState passed, ran;
    Layout passed_layout, ran_layout;
};

// A '{' met on the way: what its '}' needs to join the ways through and around it.
struct OpenBlock {
    bool conditional = false;  // an IF, ELSE or LOOP may pass over it
    bool after_if = false;     // the block of an IF, which an ELSE may follow
    bool choice = false;       // the block of SELECT, CLICKMAP, SWITCH or CJMP
    bool loop = false;
    PageState page_at_open;
    Layout layout_at_open;
    bool layout_changed = false;      // the layout changed somewhere inside
    std::optional<IfWays> other_way;  // an ELSE block: the way its IF block ran
};

class ScriptWalk {
  public:
    // Reports go to `out` when given; without, the walk only learns the layouts.
    ScriptWalk(Game& game, size_t script, std::vector<BuildReport>* out)
        : game_(game), script_(script), code_(game.codes[script]), out_(out) {}

    void run() {
        for_each_record(code_, [&](const Record& r) { step(r); });
        end_page();
    }

  private:
    Game& game_;
    const size_t script_;
    const Code& code_;
    std::vector<BuildReport>* out_;
    std::set<int32_t> warned_;

    PageState page_;
    Layout layout_ = kUnreached;
    std::vector<OpenBlock> blocks_;
    bool roll_ = false;
    bool conditional_ = false;         // the next record may be passed over
    uint8_t condition_ = 0;            // the kind of the last IF or ELSE
    bool after_choice_ = false;        // the next '{' opens a choice block
    std::optional<IfWays> if_ways_;    // an IF block has just closed
    std::optional<IfWays> else_ways_;  // the next record is an ELSE's

    bool layout_known() const { return layout_.state == Layout::known; }

    // Characters a line as far as the check knows: a face may lengthen the line again.
    int32_t line_chars() const {
        if (!layout_known() || layout_.chars < 1) return game_.largest_chars;
        return std::max(layout_.chars, game_.window.face_chars);
    }

    void set_layout(const Layout& layout) {
        if (layout == layout_) return;
        layout_ = layout;
        for (OpenBlock& b : blocks_)
            b.layout_changed = true;
    }

    // A command changes the layout: the lines typed move into the new window and the page
    // goes on below them.
    void change_layout(const Layout& layout) {
        if (layout == layout_) return;
        check_page();
        set_layout(layout);
    }

    static std::string lines(int32_t n) {
        return std::to_string(n) + (n == 1 ? " line" : " lines");
    }

    static std::string window_name(const Layout& l) {
        switch (l.mode) {
            case WINDOW_LAYOUT_NORMAL:
                return "the message window of " + lines(l.room);
            case WINDOW_LAYOUT_FULL_TEXT:
                return "the full-screen text of " + lines(l.room);
            default:
                return "the @CHG_TW window " + (l.window.empty() ? "" : l.window + " ") + "of " +
                       lines(l.room);
        }
    }

    // Warns of the rows of a page below the text area of the layout it shows in.
    void check_page(const PageState& page, const Layout& layout) {
        const bool known = layout.state == Layout::known;
        const int32_t room = known ? layout.room : game_.largest_room;
        if (out_ == nullptr || room < 1 || page.rows.size() <= static_cast<size_t>(room)) return;
        const int32_t below = page.rows[static_cast<size_t>(room)];
        if (!warned_.insert(below).second) return;
        const std::string from = "the page from line " + std::to_string(page.rows.front() + 1);
        out_->push_back(BuildReport{
            game_.files[script_].name, below,
            known
                ? from + " has more text lines than " + window_name(layout) +
                      ": this line and those after it draw below its last line"
                : from + " has more text lines than any window of the game holds (" + lines(room) +
                      " at most): this line and those after it draw below the last line of "
                      "whichever window shows"});
    }
    void check_page() { check_page(page_, layout_); }

    // Where two ways meet: the page keeps what both have typed. What either way typed
    // below the window stays there until its page ends.
    void meet(PageState&& other, const Layout& other_layout) {
        check_page();
        check_page(other, other_layout);
        keep_fewer(page_, std::move(other));
        set_layout(join(layout_, other_layout));
    }

    void end_page() {
        check_page();
        page_ = {};
    }

    // Where the way the script came cannot be followed.
    void lose_track() {
        end_page();
        set_layout(Layout{});
    }

    void step(const Record& r) {
        if (const auto it = game_.entries.find({script_, r.pos}); it != game_.entries.end())
            set_layout(join(layout_, it->second));
        const bool conditional = conditional_;
        conditional_ = false;
        std::optional<IfWays> else_ways = std::exchange(else_ways_, std::nullopt);
        if (r.kind != KIND_BLANK && r.kind != KIND_COMMENT) {
            // An ELSE takes the other way of the IF block right before it.
            std::optional<IfWays> if_ways = std::exchange(if_ways_, std::nullopt);
            if (r.kind == OP_ELSE && !conditional) else_ways_ = std::move(if_ways);
        }
        if (r.kind == KIND_BLOCK_OPEN) {
            open_block(r, conditional, std::move(else_ways));
        } else if (conditional && r.kind == KIND_BLOCK_CLOSE) {
            close_block(true);
        } else if (conditional) {
            // Run or passed over (for an ELSE: run where its IF block was passed over, and
            // passed over where it ran): the fewer lines, and the layout both ways agree on.
            PageState other = else_ways ? else_ways->ran : page_;
            const Layout other_layout = else_ways ? else_ways->ran_layout : layout_;
            if (else_ways) {
                page_ = else_ways->passed;
                set_layout(else_ways->passed_layout);
            }
            run(r);
            meet(std::move(other), other_layout);
        } else {
            run(r);
        }
        if (r.kind != KIND_BLANK) after_choice_ = is_choice_command(r.kind);
    }

    static bool is_choice_command(uint8_t kind) {
        return kind == OP_SELECT || kind == OP_CLICKMAP || kind == OP_SWITCH || kind == OP_CJMP;
    }

    void open_block(const Record& r, bool conditional, std::optional<IfWays> else_ways) {
        OpenBlock b;
        b.conditional = conditional;
        b.after_if = conditional && condition_ == OP_IF && !else_ways;
        b.choice = after_choice_;
        b.loop = !r.operands.empty() && r.operands[0] == BLOCK_LOOP;
        if (else_ways) {
            // The ELSE block runs where the IF block was passed over.
            page_ = else_ways->passed;
            set_layout(else_ways->passed_layout);
            b.other_way = std::move(else_ways);
        }
        b.page_at_open = page_;
        b.layout_at_open = layout_;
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
            set_layout(b.layout_changed ? Layout{} : b.layout_at_open);
        } else if (b.other_way) {
            meet(std::move(b.other_way->ran), b.other_way->ran_layout);
        } else if (b.conditional) {
            if (b.after_if) if_ways_ = IfWays{b.page_at_open, page_, b.layout_at_open, layout_};
            meet(std::move(b.page_at_open), b.layout_at_open);
        }
    }

    // A jump or call leaves for `target` in the layout in force.
    void leave_for(std::optional<std::pair<size_t, int32_t>> target) {
        end_page();
        if (target) game_.arrive(*target, layout_);
    }

    void run(const Record& r) {
        const auto& b = r.operands;
        switch (r.kind) {
            case KIND_TEXT:
                if (!roll_) type_text(code_.text(b, 0), r.line, line_chars(), page_);
                return;
            case KIND_CLICK_WAIT:
            case OP_CLS:
            case OP_SELECT:
            case OP_CLICKMAP:
            case OP_SWITCH:
            case OP_CJMP:
            case OP_CONFIG:
            case OP_SETNAME:
            case OP_EXITGAME:
            case OP_MAINTENANCE:
            case OP_WEB:
                end_page();
                return;
            case KIND_CHOICE_ITEM:
                // A branch begins with the layout of its choice command.
                end_page();
                set_layout(!blocks_.empty() && blocks_.back().choice ? blocks_.back().layout_at_open
                                                                     : Layout{});
                return;
            case KIND_BLOCK_CLOSE:
                close_block(false);
                return;
            case OP_IF:
            case OP_ELSE:
                conditional_ = true;
                condition_ = r.kind;
                return;
            case OP_LOOP:
                lose_track();
                conditional_ = true;
                condition_ = r.kind;
                return;
            case KIND_LABEL:
                // The ways that jump here join at the label's position.
                end_page();
                return;
            case OP_JUMP: {
                const auto target = game_.target(code_.text(b, 1));
                leave_for(target);
                if (target) set_layout(kUnreached);
                return;
            }
            case OP_CALL: {
                const auto target = game_.target(code_.text(b, 0));
                leave_for(target);
                // The call comes back through a return of the script called.
                if (target) set_layout(game_.returns[target->first]);
                return;
            }
            case OP_GO: {
                const int k = code_.slot->label_names.index_of(code_.text(b, 0));
                const bool found = k >= 0 && k < MAX_LABELS;
                leave_for(found ? std::optional(std::pair{script_, code_.slot->label_offsets[k]})
                                : std::nullopt);
                if (found) set_layout(kUnreached);
                return;
            }
            case OP_RETURN:
                end_page();
                game_.returns[script_] = join(game_.returns[script_], layout_);
                set_layout(kUnreached);
                return;
            case OP_VIEWER:
                game_.viewer = join(game_.viewer, layout_);
                lose_track();
                return;
            case OP_BREAK:
            case OP_LOAD:
            case OP_MAP:
                lose_track();
                return;
            case OP_GAMECLR:
                end_page();
                set_layout(game_.normal());
                return;
            case OP_GAMEINIT:
                // The layout's words become the normal window's; its picture stays.
                end_page();
                if (!(layout_known() && layout_.mode == WINDOW_LAYOUT_NORMAL)) set_layout(Layout{});
                return;
            case OP_TW_MODE: {
                const int32_t mode = b.empty() ? -1 : b[0];
                if (layout_known() && layout_.mode == mode) return;  // nothing changes
                if (mode == WINDOW_LAYOUT_NORMAL) {
                    change_layout(game_.normal());
                } else if (mode == WINDOW_LAYOUT_FULL_TEXT) {
                    change_layout(game_.full_text());
                } else {
                    change_layout(Layout{});
                }
                return;
            }
            case OP_CHG_TW: {
                // A new text area; the line length stays that of the layout before, and a
                // window already of this command keeps its picture.
                Layout changed{Layout::known, WINDOW_LAYOUT_ALT_PICTURE,
                               game_.changed_room(i16_at(b, kChangedHeightAt)), 0, ""};
                if (layout_known()) {
                    changed.chars = layout_.chars;
                    changed.window = layout_.mode == WINDOW_LAYOUT_ALT_PICTURE ? layout_.window
                                                                               : code_.text(b, 0);
                }
                change_layout(changed);
                return;
            }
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

// The most lines, and the longest line, of any layout the game may show: what a page
// must exceed to run below the window whichever layout is in force.
void set_largest_window(Game& g) {
    const WindowLines& w = g.window;
    g.largest_room = w.normal;
    g.largest_chars = std::max(w.normal_chars, w.face_chars);
    if (w.normal_chars < 1) g.largest_chars = 0;
    if (g.facts.full_text_layout) {
        g.largest_room = w.full_text < 1 ? 0 : std::max(g.largest_room, w.full_text);
        g.largest_chars = w.full_text_chars < 1 ? 0 : std::max(g.largest_chars, w.full_text_chars);
    }
    for (const int16_t th : g.facts.changed_heights)
        g.largest_room = w.line_height < 1 ? 0 : std::max(g.largest_room, g.changed_room(th));
    if (g.facts.other_layout) g.largest_room = g.largest_chars = 0;
}

}  // namespace

WindowLines window_lines_from_config() {
    const ConfigSlots& s = config.config_slots;
    const bool derive = s[SLOT_DERIVE_LINE_COUNTS] != 0;
    auto lines = [&](ConfigSlot count, ConfigSlot text_height, ConfigSlot line_height) {
        if (derive && s[line_height] >= 1) return (s[text_height] - 10) / s[line_height];
        return s[count];
    };
    auto chars = [&](ConfigSlot count, ConfigSlot text_width, ConfigSlot char_width) {
        if (derive && s[char_width] >= 1) return s[text_width] / s[char_width] - 1;
        return s[count];
    };
    // A face sets the line from the normal window's text width, whichever layout shows.
    const int32_t face_chars = config.face_text_shift != 0 && s[SLOT_WINDOW0_CHAR_WIDTH] >= 1
                                   ? s[SLOT_WINDOW0_TEXT_WIDTH] / s[SLOT_WINDOW0_CHAR_WIDTH] - 1
                                   : 0;
    return {lines(SLOT_WINDOW0_LINES, SLOT_WINDOW0_TEXT_HEIGHT, SLOT_WINDOW0_LINE_HEIGHT),
            lines(SLOT_WINDOW1_LINES, SLOT_WINDOW1_TEXT_HEIGHT, SLOT_WINDOW1_LINE_HEIGHT),
            chars(SLOT_WINDOW0_CHARS_PER_LINE, SLOT_WINDOW0_TEXT_WIDTH, SLOT_WINDOW0_CHAR_WIDTH),
            chars(SLOT_WINDOW1_CHARS_PER_LINE, SLOT_WINDOW1_TEXT_WIDTH, SLOT_WINDOW1_CHAR_WIDTH),
            s[SLOT_WINDOW0_LINE_HEIGHT],
            face_chars};
}

std::vector<BuildReport> check_page_lengths(std::span<const CompiledScriptFile> scripts,
                                            std::span<const std::string> report_for,
                                            const WindowLines& window) {
    std::vector<BuildReport> out;
    Game g;
    g.files = scripts;
    g.window = window;
    g.codes.resize(scripts.size());
    for (size_t i = 0; i < scripts.size(); ++i)
        if (!load_compiled_entry(scripts[i].entry.data(), scripts[i].entry.size(),
                                 *g.codes[i].slot))
            return out;  // nothing sure to say
    g.facts = game_facts(g.codes);
    if (g.facts.window_words_written || g.facts.roll_escapes || window.normal < 1) return out;
    set_largest_window(g);

    // The game starts in the normal window, and the title of the system menu goes back to
    // it; the ways between scripts are followed until they bring nothing new.
    g.returns.assign(scripts.size(), kUnreached);
    for (const char* first : {"_START", "STITLE"})
        if (const auto i = g.script_index(first)) g.arrive({*i, 0}, g.normal());
    for (;;) {
        const auto entries = g.entries;
        const auto returns = g.returns;
        const Layout viewer = g.viewer;
        for (size_t i = 0; i < scripts.size(); ++i)
            ScriptWalk(g, i, nullptr).run();
        g.arrive_from_viewer();
        if (entries == g.entries && returns == g.returns && viewer == g.viewer) break;
    }

    for (size_t i = 0; i < scripts.size(); ++i) {
        if (std::find(report_for.begin(), report_for.end(), scripts[i].name) == report_for.end())
            continue;
        ScriptWalk(g, i, &out).run();
    }
    return out;
}

}  // namespace vesk
