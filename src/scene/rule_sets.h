// The sprite and background rule sets: expanded definition lines ("#NAME" followed by its
// layer lines), upper case, in order. A definition is the first line equal to "#" + its
// name; its layer lines run to the next line that begins with '#'. A layer line is a picture
// name, optionally followed by ",x,y".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sjis.h"

namespace vesk {

// Entries of one kind a block keeps; later ones are ignored.
constexpr int32_t RULE_BLOCK_ENTRIES = 100;
// Lines an expanded rule set may hold. Four full block lists would multiply out to a
// hundred million definitions; block definitions that no longer fit are dropped (lines
// copied as they stand always are).
constexpr int32_t RULE_SET_MAX_LINES = 1000000;

// The line that closes a rule set by custom, and each set's section headers.
constexpr std::string_view kRuleSetEnd = "#END";
constexpr std::string_view kSpriteHeaders[] = {"#RULE_SPR", "#RULE_SPR2"};
constexpr std::string_view kBackgroundHeaders[] = {"#RULE_BG", "#RULE_BG2"};

struct RuleSets {
    StringList sprite_rules;      // from "_sprset"
    StringList background_rules;  // from "_bgset"
    // The '#' lines of each set up to "#END", without the section headers. Kept for the
    // developers' tools; the game reads none of them.
    StringList sprite_names;
    StringList background_names;
};
extern RuleSets rule_sets;

// Expands the lines of a rule-set script (its string pool; the first entry is not read)
// into the sprite rules (which 0) or the background rules (any other value), replacing
// what that set held.
void expand_sprite_sets(const StringList& lines, int32_t which);

// Rebuilds sprite_names and background_names from the two rule sets.
void build_rule_set_names();

// A "#RULE_SPR", "#RULE_SPR2", "#RULE_BG" or "#RULE_BG2" line: a rule set's header, which
// names no definition.
bool is_rule_set_header(std::string_view line);

// The lines that follow the first line of `rules` equal to `name` (any case): at most
// `max_lines`, up to the end of the list or the next line that begins with '#'. Empty lines
// stay in `out` as empty texts. False, `out` untouched, when there is no such line.
bool find_rule_definition(const StringList& rules, std::string_view name, int32_t max_lines,
                          std::vector<std::string>& out);

}  // namespace vesk
