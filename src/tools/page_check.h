// Pages longer than their window. The engine lays every text of a page out one line below
// the last and never stops at the window's bottom, so a page with more text lines than the
// window holds draws its last lines below it. The check reads the compiled code as the
// interpreter runs it and warns only where it can be sure: lines are counted along every
// way the script can go (the fewest), and what it cannot follow (jumps, calls, labels,
// screens, the staff roll) starts the count again.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/build_tool.h"

namespace vesk {

// One script of the game: upper-cased name and its whole compiled file.
struct CompiledScriptFile {
    std::string name;
    std::vector<uint8_t> entry;
};

// Lines of the two window layouts that set the line count (the normal window and the
// full-screen text; the alternative window keeps the count of the layout before it). A
// count below 1 is not known, and nothing is warned of where it applies.
struct WindowLines {
    int32_t normal = 0;
    int32_t full_text = 0;
};

// The line counts the configuration record (decoded into `config`) gives the layouts, as
// the engine derives them when the record asks it to.
WindowLines window_lines_from_config();

// Warnings for the pages of the scripts named in `report_for` (all of `scripts` are read,
// since which layouts a game uses and whether a script could change the line count is a
// matter of the whole game). Lines in the reports count from 0.
std::vector<BuildReport> check_page_lengths(std::span<const CompiledScriptFile> scripts,
                                            std::span<const std::string> report_for,
                                            const WindowLines& window);

}  // namespace vesk
