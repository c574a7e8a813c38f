/*
 * Expands block-structured rule-set scripts into flat lists of definitions, and reads definitions
 * back out of those lists. expand_sprite_sets reads the script one upper-cased line at a time. It
 * gathers PREFIX, BODY, FACE, PARTS and PARTS2 entries into one RuleBlock between braces. At each
 * closing brace, expand_block multiplies the entries out into "#name" lines, each followed by its
 * layer lines. Lines outside braces are copied as they stand. The result replaces the global
 * sprite or background set, which build_rule_set_names and find_rule_definition then read.
 */
#include "scene/rule_sets.h"

#include <initializer_list>

#include "script/fields.h"

namespace vesk {

RuleSets rule_sets;

namespace {

// One entry line's list fields 1 to 4: a suffix added to the definition name, a picture added to
// the block's picture prefix, and that layer's offset.
struct RuleEntry {
    std::string name;
    std::string picture;
    int32_t x = 0;
    int32_t y = 0;
};

struct RuleBlock {
    std::string prefix_name;
    std::string picture_prefix;
    std::vector<RuleEntry> bodies, faces, parts, second_parts;
};

bool contains(std::string_view line, std::string_view what) {
    return find_text(line, what) != std::string_view::npos;
}

// Q + picture, with ",x,y" only when an offset is not 0.
std::string layer_line(const RuleBlock& b, const RuleEntry& e) {
    std::string line = b.picture_prefix + e.picture;
    // With picture prefix "CH_", picture "A01" and x 10, y 0, this gives "CH_A01,10,0"; with both
    // offsets 0 it gives just "CH_A01".
    if (e.x != 0 || e.y != 0) line += "," + std::to_string(e.x) + "," + std::to_string(e.y);
    return line;
}

// One definition and its layer lines (nullptr: left out); false when it no longer fits.
bool add_definition(StringList& out, std::string name,
                    std::initializer_list<const std::string*> layers) {
    // n counts the name line plus each non-null layer; {&body, &face, nullptr} gives 3. The limit
    // is checked before anything is added, so a definition goes in whole or not at all.
    int32_t n = 1;
    for (const std::string* l : layers)
        n += l != nullptr;
    if (out.count() + n > RULE_SET_MAX_LINES) return false;
    out.add(std::move(name));
    for (const std::string* l : layers)
        if (l != nullptr) out.add(*l);
    return true;
}

// Multiplies bodies × faces × parts × second parts. An empty list ends the product one level
// earlier, and a body with neither faces nor parts yields nothing. Names concatenate, so prefix
// "A", body "1", face "F" and part "P" give "#A1FP".
void expand_block(const RuleBlock& b, StringList& out) {
    for (const RuleEntry& body : b.bodies) {
        const std::string def = "#" + b.prefix_name + body.name;
        const std::string l_body = layer_line(b, body);
        if (b.faces.empty()) {
            for (const RuleEntry& p : b.parts) {
                const std::string l_part = layer_line(b, p);
                // Once one definition does not fit, the rest of this block is dropped.
                if (!add_definition(out, def + p.name, {&l_body, &l_part})) return;
            }
            continue;
        }
        for (const RuleEntry& f : b.faces) {
            const std::string l_face = layer_line(b, f);
            if (b.parts.empty()) {
                if (!add_definition(out, def + f.name, {&l_body, &l_face})) return;
                continue;
            }
            for (const RuleEntry& p : b.parts) {
                const std::string l_part = layer_line(b, p);
                // A part with an empty picture still adds its name suffix but contributes no layer
                // line.
                const std::string* part = p.picture.empty() ? nullptr : &l_part;
                if (b.second_parts.empty()) {
                    if (!add_definition(out, def + f.name + p.name, {&l_body, &l_face, part}))
                        return;
                    continue;
                }
                for (const RuleEntry& q : b.second_parts) {
                    const std::string l_part2 = layer_line(b, q);
                    const std::string* part2 = q.picture.empty() ? nullptr : &l_part2;
                    if (!add_definition(out, def + f.name + p.name + q.name,
                                        {&l_body, &l_face, part, part2}))
                        return;
                }
            }
        }
    }
}

void add_entry(std::vector<RuleEntry>& list, const std::string& line) {
    // Entries past RULE_BLOCK_ENTRIES of one kind are silently dropped.
    if (static_cast<int32_t>(list.size()) >= RULE_BLOCK_ENTRIES) return;
    list.push_back({get_list_field(line, 1), get_list_field(line, 2), get_list_field_int(line, 3),
                    get_list_field_int(line, 4)});
}

// Keeps each '#' line in order up to the first line equal to kRuleSetEnd, skipping the two section
// headers; lines not starting with '#' never count.
void build_names(const StringList& rules, std::string_view header, std::string_view header2,
                 StringList& names) {
    names.clear();
    for (const std::string& line : rules.items) {
        if (line.empty() || line[0] != '#') continue;
        if (line == kRuleSetEnd) break;
        if (line == header || line == header2) continue;
        names.add(line);
    }
}

}  // namespace

void expand_sprite_sets(const StringList& lines, int32_t which) {
    StringList out;
    RuleBlock block;
    bool inside = false;
    for (int i = 1; i < lines.count(); ++i) {
        // Upper-casing first lets keywords match in any case, and makes every stored line upper
        // case.
        const std::string line = to_upper_sjis(lines.items[i]);
        // A line with "//" anywhere is skipped entirely, not cut at the marker.
        if (line.empty() || contains(line, "//") || line[0] == ';') continue;
        // Only the entry lists are reset; the prefixes carry over from the previous block until a
        // new PREFIX line replaces them.
        if (line[0] == '{') {
            block.bodies.clear();
            block.faces.clear();
            block.parts.clear();
            block.second_parts.clear();
            inside = true;
        } else if (line[0] == '}') {
            expand_block(block, out);
            inside = false;
        } else if (contains(line, "PREFIX:")) {
            block.prefix_name = get_list_field(line, 1);
            block.picture_prefix = get_list_field(line, 2);
        } else if (contains(line, "BODY:")) {
            add_entry(block.bodies, line);
        } else if (contains(line, "FACE:")) {
            add_entry(block.faces, line);
        } else if (contains(line, "PARTS:")) {
            add_entry(block.parts, line);
        } else if (contains(line, "PARTS2:")) {
            add_entry(block.second_parts, line);
        } else if (!inside) {
            out.add(line);
        }
    }
    (which == 0 ? rule_sets.sprite_rules : rule_sets.background_rules) = std::move(out);
}

void build_rule_set_names() {
    build_names(rule_sets.sprite_rules, kSpriteHeaders[0], kSpriteHeaders[1],
                rule_sets.sprite_names);
    build_names(rule_sets.background_rules, kBackgroundHeaders[0], kBackgroundHeaders[1],
                rule_sets.background_names);
}

bool is_rule_set_header(std::string_view line) {
    for (const std::string_view header :
         {kSpriteHeaders[0], kSpriteHeaders[1], kBackgroundHeaders[0], kBackgroundHeaders[1]})
        if (line == header) return true;
    return false;
}

bool find_rule_definition(const StringList& rules, std::string_view name, int32_t max_lines,
                          std::vector<std::string>& out) {
    // Without a matching line, `out` keeps whatever it held.
    const int first = rules.index_of(name);
    if (first < 0) return false;
    out.clear();
    // j starts at 1 to skip the name line itself. With max_lines 10, at most the ten lines after
    // the name are taken, fewer if a '#' line or the list's end comes first.
    for (int j = 1; j <= max_lines && first + j < rules.count(); ++j) {
        const std::string& line = rules.items[first + j];
        if (!line.empty() && line[0] == '#') break;
        out.push_back(line);
    }
    return true;
}

}  // namespace vesk
