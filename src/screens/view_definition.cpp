/*
 * Reads one view of the `_view` text held in script slot 1 into the shared view_definition.
 * read_view_definition first takes the tab rectangles from the common :VIEW_0 block. It then
 * resets the per-view fields and passes each keyed line of the view's header to read_header_line,
 * and hands the lines of each following page block to read_page_line with the page's index. Item
 * lines get their seen states from global flags (recollections) or from the seen-flag span the CG
 * registry gave that line (CG gallery), and add to the view's totals. Header keys are read in file
 * order, so some keys depend on earlier ones such as TYPE, AXIS_BTN and SABUN_TYPE.
 */
#include "screens/view_definition.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/sjis.h"
#include "screens/cg_registry.h"
#include "script/fields.h"
#include "script/slots.h"
#include "script/variables.h"

namespace vesk {

// Each read_view_definition call overwrites it; fields its reset step leaves alone, such as plate,
// pictures, box size and music, carry over until a view sets them.
ViewDefinition view_definition;

namespace {

// Caps the field scan in read_cg_item at 500 fields.
constexpr int32_t kVariantFieldLimit = 500;
// Label and name of the entry appended for an empty position in three-position mode.
constexpr std::string_view kNobody = "\x82\xc8\x82\xb5";           // "なし"
// Shown in place of a character whose CONDITION flag is not set; that character's bodies and faces
// are cleared.
constexpr std::string_view kUnknown = "\x81\x48\x81\x48\x81\x48";  // "？？？"

// Indexed as ViewButton: a key's position here is the slot in v.buttons it fills, e.g. "HIDE" at 5
// fills buttons[VIEW_HIDE].
constexpr std::string_view kButtonKeys[] = {"NEXT", "PREV",    "EXIT",    "PAUSE",  "PLAY",
                                            "HIDE", "BTN_SP1", "BTN_SP2", "BTN_SP3"};

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// On a ConvertError `out` is not assigned, since parse_int throws before the store; callers then
// skip the line or field.
bool read_int(std::string_view text, int32_t& out) {
    try {
        out = parse_int(text);
        return true;
    } catch (const ConvertError&) {
        return false;
    }
}

// The first `count` fields as numbers; false (the line is skipped) when one is missing or
// not a number.
bool read_numbers(std::string_view value, int32_t* out, int count) {
    for (int i = 0; i < count; ++i) {
        if (!read_int(get_list_field(value, i), out[i])) return false;
    }
    return true;
}

// As read_numbers, for positions and sizes: held within the far bound, so that the hit
// tests' and the drawing's sums of them stay within 32 bits.
bool read_pixels(std::string_view value, int32_t* out, int count) {
    if (!read_numbers(value, out, count)) return false;
    for (int i = 0; i < count; ++i)
        out[i] = bound_pixels(out[i]);
    return true;
}

bool read_rect(std::string_view value, ViewRect& rect) {
    int32_t n[4];
    if (!read_pixels(value, n, 4)) return false;
    rect = ViewRect{n[0], n[1], n[2], n[3]};
    return true;
}

bool read_point(std::string_view value, ViewPoint& point) {
    int32_t n[2];
    if (!read_pixels(value, n, 2)) return false;
    point = ViewPoint{n[0], n[1]};
    return true;
}

// Label and name pairs up to the first empty label; the count read.
int32_t read_choices(std::string_view value, ViewChoice* out, int32_t limit) {
    int32_t count = 0;
    // Fields are read in pairs, 2*count and 2*count+1; a name may be empty but an empty label ends
    // the list, and at most `limit` pairs are kept. Example: fields A, a, B, b, then an empty one
    // give 2.
    while (count < limit) {
        std::string label = get_list_field(value, 2 * count);
        if (label.empty()) break;
        out[count] = ViewChoice{std::move(label), get_list_field(value, 2 * count + 1)};
        ++count;
    }
    return count;
}

// Matches a whole line exactly, with no trimming or case folding; the first match wins.
size_t find_line(const StringList& lines, std::string_view text) {
    for (size_t i = 0; i < lines.items.size(); ++i) {
        if (lines.items[i] == text) return i;
    }
    return std::string_view::npos;
}

// Tab key: 'M' and one digit.
bool read_tab(std::string_view key, std::string_view value, ViewDefinition& v) {
    // Keys M0 to M9 map to tabs[0] to tabs[9]; the key counts as taken even when its rectangle
    // fails to read, which leaves the tab as it was.
    if (key.size() != 2 || key[0] != 'M' || !is_digit(key[1])) return false;
    read_rect(value, v.tabs[key[1] - '0']);
    return true;
}

void read_header_line(std::string_view key, std::string_view value, ViewDefinition& v) {
    int32_t n[6];
    // Button keys are tried first, so PREV, PAUSE and PLAY never reach the 'P' branch below.
    for (int b = 0; b < 9; ++b) {
        if (key == kButtonKeys[b]) {
            read_rect(value, v.buttons[b]);
            return;
        }
    }
    if (key == "TYPE") {
        if (read_numbers(value, n, 1)) v.type = n[0];
    } else if (key == "GRA") {
        if (v.type == VIEWER_CHARACTERS) {
            v.background_count = read_choices(value, v.backgrounds, VIEW_BACKGROUND_COUNT);
        } else {
            v.pictures = std::string(value);
            if (v.type >= VIEWER_CG_GALLERY && v.type <= VIEWER_LIST) v.header_has_pictures = true;
        }
    } else if (key == "CHARA") {
        ViewChoice who[VIEW_CHARACTER_COUNT];
        const int32_t count = read_choices(value, who, VIEW_CHARACTER_COUNT);
        for (int32_t c = 0; c < count; ++c)
            v.characters[c].who = who[c];
        v.character_count = count;
        // Only when three_positions is set at this point, as an earlier AXIS_BTN sets it: an extra
        // entry follows the read characters, positions 1 and 3 start on it and position 2 on
        // character 0. Example: 3 characters read give 4 entries, with positions 1 and 3 on index
        // 3.
        if (v.three_positions) {
            ViewCharacter& none = v.characters[count];
            none.who = ViewChoice{std::string(kNobody), std::string(kNobody)};
            none.body_count = none.face_count = 0;
            v.character_count = count + 1;
            v.position_characters[1] = v.position_characters[3] = count;
            v.position_characters[2] = 0;
        }
    } else if (key == "CHR_PANEL") {
        read_point(value, v.panel_position);
    } else if (key == "CHR_TXT_OFS") {
        if (read_pixels(value, n, 1)) v.selector_text_offset = n[0];
    } else if (key == "CHR_DARK") {
        // Any CHR_DARK line turns the layer on, whatever its fields hold.
        for (int c = 0; c < 4; ++c)
            v.dark_colour[c] = get_list_field_int(value, c);
        v.has_dark_layer = true;
    } else if (key == "AXIS_BTN") {
        // Six pixel values: three x positions, then the shared y, width and height; reading them
        // turns on three-position mode, which a later CHARA relies on.
        if (!read_pixels(value, n, 6)) return;
        std::copy(n, n + 3, v.axis_x);
        v.axis_y = n[3];
        v.axis_width = n[4];
        v.axis_height = n[5];
        v.three_positions = true;
        v.selected_position = 2;
    } else if (key == "SEL_Y") {
        if (!read_pixels(value, n, 2)) return;
        v.selector_y = n[0];
        v.selector_pitch = n[1];
    } else if (key == "SEL_X") {
        if (!read_pixels(value, n, 4)) return;
        v.selector_left_x = n[0];
        v.selector_label_x = n[1];
        v.selector_right_x = n[2];
        v.arrow_width = n[3];
    } else if (key == "PLATE2") {
        std::string picture = get_list_field(value, 0);
        if (!picture.empty()) v.plate2 = std::move(picture);
    } else if (key == "PLATE") {
        v.plate = get_list_field(value, 0);
    } else if (key == "SET") {
        // Clamped so the page loop stays within pages[]; SET 55 gives 40, a negative value 0.
        if (read_numbers(value, n, 1)) v.page_count = std::clamp(n[0], 0, VIEW_PAGE_COUNT);
    } else if (key == "MUSIC") {
        if (read_numbers(value, n, 1)) v.music = n[0];
    } else if (key == "THM_SIZE") {
        if (!read_pixels(value, n, 2)) return;
        v.box_width = n[0];
        v.box_height = n[1];
    } else if (key == "CAPTION") {
        read_point(value, v.caption_position);
    } else if (key == "PER_NUM") {
        v.digit_strip = get_list_field(value, 0);
    } else if (key == "PER_POS") {
        read_point(value, v.percent_position);
    } else if (key == "PER_MPOS") {
        read_point(value, v.total_position);
    } else if (key == "SABUN_TYPE") {
        // Resets the font size, so a SABUN_FONTSIZE line only holds when it follows SABUN_TYPE.
        if (!read_numbers(value, n, 1)) return;
        v.count_style = n[0];
        v.count_font_size = 0;
    } else if (key == "SABUN_FONTSIZE") {
        if (read_numbers(value, n, 1)) v.count_font_size = n[0];
    } else if (key == "SABUN_FONT") {
        v.count_glyph_strip = get_list_field(value, 0);
    } else if (key == "SABUN_POS") {
        read_point(value, v.count_offset);
    } else if (key == "LOOP") {
        if (read_numbers(value, n, 1)) v.loop = n[0] != 0;
    } else if (key == "FADETYPE") {
        if (read_numbers(value, n, 1)) v.fade_type = n[0];
    } else if (key[0] == 'P') {
        if (key.size() > 3 || !read_int(key.substr(1), n[0])) return;
        if (n[0] >= 1 && n[0] <= VIEW_PAGE_COUNT) read_rect(value, v.page_buttons[n[0] - 1]);
    } else if (read_tab(key, value, v)) {
    } else if (is_digit(key[0])) {
        if (!read_int(key, n[0]) || n[0] < 1 || n[0] > VIEW_ITEM_COUNT) return;
        if (!read_point(value, v.item_positions[n[0] - 1])) return;
        v.item_count = std::max(v.item_count, n[0]);
    }
}

// Item state from its counts.
int32_t seen_state(int32_t seen, int32_t total) {
    // Locked whenever nothing is seen, even with total 0; 2 of 5 gives partly seen, 5 of 5 all
    // seen.
    if (seen == 0) return ITEM_LOCKED;
    return seen == total ? ITEM_ALL_SEEN : ITEM_PARTLY_SEEN;
}

void read_cg_item(std::string_view value, const CgLineSpan& span, ViewDefinition& v,
                  ViewItem& item) {
    // When the header gives pictures, field 0 is not counted as a variant; otherwise it is.
    // Example: 4 non-empty fields give total 3 or 4.
    const int32_t first = v.header_has_pictures ? 1 : 0;
    int32_t fields = 0;
    // Counts fields up to the first empty one.
    while (fields < kVariantFieldLimit && !get_list_field(value, fields).empty())
        ++fields;
    item.text = std::string(value);
    item.thumbnail = remove_variant_marks(get_list_field(value, 0));
    item.total = std::max(fields - first, 0);
    // Variant k owns the bit the registry gave it; one the registry did not take has none.
    const int32_t with_bits = std::min(item.total, span.count);
    item.seen = 0;
    for (int32_t k = 0; k < with_bits; ++k) {
        if (test_seen_flag(span.first + k)) ++item.seen;
    }
    // Without PLATE2 there is no partly seen look: one seen variant sets every variant bit the
    // span covers and counts the item as fully seen, so 1 of 3 becomes 3 of 3.
    if (v.plate2.empty() && item.seen > 0) {
        for (int32_t k = 0; k < with_bits; ++k)
            set_seen_flag(span.first + k);
        item.seen = item.total;
    }
    item.state = seen_state(item.seen, item.total);
    // View-wide counts summed across every page read.
    v.total += item.total;
    v.seen += item.seen;
}

void read_page_line(std::string_view key, std::string_view value, const CgLineSpan& span, int32_t r,
                    ViewDefinition& v) {
    ViewPage& page = v.pages[r];
    // The character viewer uses the page index as the character index: page block r holds
    // CONDITION, BODY and FACE for characters[r].
    if (v.type == VIEWER_CHARACTERS) {
        ViewCharacter& c = v.characters[r];
        int32_t flag = 0;
        if (key == "CONDITION") {
            // An unreadable flag number or a set flag keeps the character as read; only an unset
            // flag hides it behind kUnknown.
            if (!read_int(get_list_field(value, 0), flag) || test_global_flag(flag)) return;
            c.who = ViewChoice{std::string(kUnknown), std::string(kUnknown)};
            c.body_count = c.face_count = 0;
        } else if (key == "BODY") {
            c.body_count = read_choices(value, c.bodies, VIEW_BODY_COUNT);
        } else if (key == "FACE") {
            c.face_count = read_choices(value, c.faces, VIEW_BODY_COUNT);
        }
        return;
    }
    // Other types take no page lines; a page's GRA is stored for that page only.
    if (v.type < VIEWER_CG_GALLERY || v.type > VIEWER_LIST) return;
    if (key == "GRA") {
        page.pictures = std::string(value);
        return;
    }
    int32_t n = 0;
    if (!is_digit(key[0]) || !read_int(key, n) || n < 1 || n > VIEW_ITEM_COUNT) return;
    ViewItem& item = page.items[n - 1];
    switch (v.type) {
        case VIEWER_CG_GALLERY:
            read_cg_item(value, span, v, item);
            break;
        case VIEWER_RECOLLECTION: {
            int32_t flag = 0;
            // Fields: 0 the global flag, 1 text, 2 caption, 3 thumbnail; an unreadable flag leaves
            // the item absent.
            if (!read_int(get_list_field(value, 0), flag)) return;
            item.text = get_list_field(value, 1);
            item.caption = get_list_field(value, 2);
            item.thumbnail = get_list_field(value, 3);
            item.total = 1;
            item.seen = test_global_flag(flag) ? 1 : 0;
            item.state = item.seen ? ITEM_ALL_SEEN : ITEM_LOCKED;
            v.total += 1;
            v.seen += item.seen;
            break;
        }
        // List items have no seen tracking: always partly seen and left out of the totals.
        default:  // list
            item.text = std::string(value);
            item.state = ITEM_PARTLY_SEEN;
            break;
    }
}

}  // namespace

bool read_view_definition(int32_t view) {
    const StringList& lines = slot_state.script_slots[1].string_pool;
    const size_t line_count = lines.items.size();
    ViewDefinition& v = view_definition;

    // Cleared before the :VIEW_0 check, so a failed read leaves them absent; the view's own M keys
    // can then override the common tabs.
    for (ViewRect& r : v.tabs)
        r = ViewRect{};
    for (ViewRect& r : v.page_buttons)
        r = ViewRect{};
    const size_t common = find_line(lines, ":VIEW_0");
    if (common == std::string_view::npos) return false;
    for (size_t i = common + 1; i < line_count && lines.items[i] != "}"; ++i)
        read_tab(view_line_key(lines.items[i]), view_line_value(lines.items[i]), v);

    // Per-view fields reset before the header; TYPE defaults to the CG gallery when the header
    // gives none.
    v.type = VIEWER_CG_GALLERY;
    v.page_count = 0;
    v.item_count = 0;
    v.count_style = 0;
    v.plate2.clear();
    v.percent_position = ViewPoint{};
    v.digit_strip.clear();
    v.total_position = ViewPoint{-1, 0};
    v.count_glyph_strip.clear();
    v.has_dark_layer = false;
    for (ViewRect& r : v.buttons)
        r = ViewRect{};
    for (ViewPoint& p : v.item_positions)
        p = ViewPoint{-1, -1};
    v.header_has_pictures = false;
    std::fill(std::begin(v.position_characters), std::end(v.position_characters), -1);
    v.total = v.seen = 0;
    for (ViewPage& p : v.pages)
        p = ViewPage{};

    char label[32];
    // Example: view 3 looks for the line ":VIEW_3".
    std::snprintf(label, sizeof label, ":VIEW_%d", static_cast<int>(view));
    size_t i = find_line(lines, label);
    if (i == std::string_view::npos) return false;

    for (++i; i < line_count;) {
        const std::string& line = lines.items[i++];
        if (line == "}") break;
        const std::string_view key = view_line_key(line);
        if (key.empty()) continue;  // "{" and lines without a key
        read_header_line(key, view_line_value(line), v);
    }

    // The music room has no page blocks to read; `i` otherwise stays on the line after the
    // header's closing brace, where the page blocks begin.
    if (v.type == VIEWER_MUSIC_ROOM) return true;
    std::vector<CgLineSpan> spans;
    // Only the CG gallery needs seen-flag spans; spans is indexed by pool line, and other types
    // get an empty span.
    if (v.type == VIEWER_CG_GALLERY) {
        StringList names;
        collect_cg_variants(lines, names, &spans);
    }
    // Page r takes the lines up to the next '}', skipping '{'; pages with no block keep the empty
    // state from the reset.
    for (int32_t r = 0; r < v.page_count; ++r) {
        v.pages[r].pictures.clear();
        while (i < line_count) {
            const size_t at = i++;
            const std::string& line = lines.items[at];
            if (line == "{") continue;
            if (line == "}") break;
            const std::string_view key = view_line_key(line);
            if (key.empty()) return true;  // ends every page block; the pages read stay
            const CgLineSpan span = at < spans.size() ? spans[at] : CgLineSpan{};
            read_page_line(key, view_line_value(line), span, r, v);
        }
    }
    return true;
}

}  // namespace vesk
