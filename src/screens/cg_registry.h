// The CG registry: every CG variant of `_view` in order; entry i owns CG-seen bit i.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sjis.h"

namespace vesk {

struct CgRegistry {
    StringList names;
};
extern CgRegistry cg_registry;

// Where the variants of one line of a definition text landed in the registry.
struct CgLineSpan {
    int32_t first = -1;  // registry index of the line's first variant; -1 none
    int32_t count = 0;
};

// Start-up: the CG variant names of every view of `_view`.
void load_cg_registry();

// Walks the lines of `_view` as the registry reads them: appends every CG variant to
// `names` and, when `spans` is given, sizes it to the line count and records each line's
// variants. At most one name per seen bit is taken.
void collect_cg_variants(const StringList& lines, StringList& names,
                         std::vector<CgLineSpan>* spans);

// Sets the seen bit of the CG of that name.
void mark_cg_seen(std::string_view name);

// Whether the first registry entry of that name has its seen bit set.
bool cg_variant_seen(std::string_view name);

// A variant name without its marks (the first of each of the seven mark characters).
std::string remove_variant_marks(std::string_view name);

// Loads `_view` into slot 1 without reporting a miss: false when no archive holds it.
bool load_view_text();

// The key of a `_view` line (before its first ':'), empty when it has no ':'; and the value
// after that ':'.
std::string_view view_line_key(std::string_view line);
std::string_view view_line_value(std::string_view line);

}  // namespace vesk
