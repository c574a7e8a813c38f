/*
 * Builds the CG registry from the `_view` definition text. load_view_text puts `_view` into script
 * slot 1, and collect_cg_variants walks its lines and appends each CG variant name with its marks
 * removed. A name's position in the registry list is the index of its seen bit. mark_cg_seen
 * upper-cases a name, looks it up and sets that bit; cg_variant_seen looks the name up exactly as
 * given. Both only find names after load_cg_registry has filled the list; when `_view` is missing
 * the list stays empty and nothing can be marked.
 */
#include "screens/cg_registry.h"

#include "platform/errors.h"
#include "platform/sjis.h"
#include "script/fields.h"
#include "script/slots.h"
#include "script/variables.h"

namespace vesk {

CgRegistry cg_registry;

namespace {

// "↑", "↓", "→", "←", "○", "◎", "□": pan, zoom and display marks of a variant.
constexpr std::string_view kVariantMarks[] = {"\x81\xaa", "\x81\xab", "\x81\xa8", "\x81\xa9",
                                              "\x81\x9b", "\x81\x9d", "\x81\xa0"};

// Fields read from one item line: the thumbnail field and at most 499 variants.
constexpr int32_t kVariantFieldLimit = 500;

// Position of the first `mark` that starts on a character boundary, or npos.
size_t find_mark(std::string_view text, std::string_view mark) {
    // Steps by char_length so a mark only matches where a character starts, never from the second
    // byte of a two-byte character.
    for (size_t i = 0; i < text.size(); i += char_length(text, i)) {
        if (text.compare(i, mark.size(), mark) == 0) return i;
    }
    return std::string_view::npos;
}

// Turns a failed parse into false instead of letting ConvertError escape, so a bad SET or TYPE
// value leaves the earlier count or type in force.
bool read_int(std::string_view text, int32_t& out) {
    try {
        out = parse_int(text);
        return true;
    } catch (const ConvertError&) {
        return false;
    }
}

}  // namespace

std::string remove_variant_marks(std::string_view name) {
    std::string out(name);
    for (std::string_view mark : kVariantMarks) {
        // Only the first occurrence of each mark is erased; a second copy of the same mark stays
        // in the name.
        const size_t at = find_mark(out, mark);
        if (at != std::string::npos) out.erase(at, mark.size());
    }
    return out;
}

std::string_view view_line_key(std::string_view line) {
    const size_t colon = find_char(line, ':');
    return colon == std::string_view::npos ? std::string_view{} : line.substr(0, colon);
}

std::string_view view_line_value(std::string_view line) {
    const size_t colon = find_char(line, ':');
    return colon == std::string_view::npos ? std::string_view{} : line.substr(colon + 1);
}

bool load_view_text() {
    // A gallery without `_view` is simply absent: no report.
    if (load_compiled_script("_VIEW", 1) != 0) return false;
    // Rewinds slot 1 and names it so that later reads of the slot start from its first line.
    ScriptSlot& slot = slot_state.script_slots[1];
    slot.position = 0;
    slot.name = "_VIEW";
    return true;
}

void collect_cg_variants(const StringList& lines, StringList& names,
                         std::vector<CgLineSpan>* spans) {
    constexpr int32_t kNoView = -1;
    // One span per line, each starting as first -1 and count 0, so lines with no variants read as
    // none.
    if (spans) spans->assign(lines.items.size(), CgLineSpan{});
    int32_t type = kNoView;
    // A TYPE line opens a header that the next "}" closes; after that, each "}" counts pages_left
    // down, and at zero the view type is dropped. For example, SET:2 then TYPE:0 needs one "}" to
    // end the header and two more to end the view.
    bool in_header = false;
    int32_t pages_left = 0;
    int32_t first_field = 0;
    for (size_t i = 0; i < lines.items.size(); ++i) {
        const std::string& line = lines.items[i];
        if (line.empty() || line == "{") continue;
        if (line == "}") {
            if (in_header) {
                in_header = false;
            } else {
                if (pages_left > 0) --pages_left;
                if (pages_left == 0) type = kNoView;
            }
            continue;
        }
        // Lines that start with ':' or '#' hold no variants.
        if (line[0] == ':' || line[0] == '#') continue;
        const std::string_view key = view_line_key(line);
        if (key.empty()) continue;
        const std::string_view value = view_line_value(line);
        int32_t n = 0;
        if (key == "SET") {
            if (read_int(get_list_field(value, 0), n)) pages_left = n;
        } else if (key == "TYPE") {
            if (read_int(get_list_field(value, 0), n)) {
                type = n;
                in_header = true;
                first_field = 0;
            }
        } else if (key == "GRA") {
            // In a type-0 header, GRA makes item lines skip field 0, so their variants start at
            // field 1.
            if (in_header && type == 0) first_field = 1;
        } else if (key[0] >= '0' && key[0] <= '9' && type == 0 && !in_header) {
            CgLineSpan span;
            for (int32_t f = first_field; f < kVariantFieldLimit; ++f) {
                const std::string field = get_list_field(value, f);
                if (field.empty()) break;
                // Names past the last seen bit would own no bit: they stay out.
                if (names.count() >= SEEN_FLAG_COUNT) break;
                // If no field is added, span.first stays -1 and the line records no variants.
                if (span.first < 0) span.first = names.count();
                ++span.count;
                names.add(remove_variant_marks(field));
            }
            if (spans) (*spans)[i] = span;
        }
    }
}

void load_cg_registry() {
    cg_registry.names.clear();
    if (!load_view_text()) return;
    collect_cg_variants(slot_state.script_slots[1].string_pool, cg_registry.names, nullptr);
}

void mark_cg_seen(std::string_view name) {
    // Upper-cases the name before the lookup; cg_variant_seen does not, so its callers must pass
    // the stored form.
    const int index = cg_registry.names.index_of(to_upper_sjis(name));
    if (index >= 0) set_seen_flag(index);
}

bool cg_variant_seen(std::string_view name) {
    const int index = cg_registry.names.index_of(name);
    return index >= 0 && test_seen_flag(index);
}

}  // namespace vesk
