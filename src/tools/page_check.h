// Pages longer than their window. The engine lays every text of a page out one line below
// the last and never stops at the window's bottom, so a page with more text lines than the
// window holds draws its last lines below it. The check reads the compiled code as the
// interpreter runs it and warns only where it can be sure: lines are counted along every
// way the script can go (the fewest), long texts by the rows they wrap to, and what it
// cannot follow (labels, jumps, calls, loops, screens, the staff roll) starts the count
// again. The window layout in force is followed through the whole game, across jumps and
// calls, from the first script's start in the normal window.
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

// What the configuration record gives the check of the window layouts. A count below 1 is
// not known, and nothing that depends on it is warned of.
struct WindowLines {
    int32_t normal = 0;           // lines of the normal window
    int32_t full_text = 0;        // lines of the full-screen text
    int32_t normal_chars = 0;     // characters a line in the normal window
    int32_t full_text_chars = 0;  // characters a line in the full-screen text
    int32_t line_height = 0;      // line height of the normal window and of @CHG_TW's
    int32_t face_chars = 0;       // characters a line a face can set (0: faces set none)
};

// The counts the configuration record (decoded into `config`) gives the layouts, as the
// engine derives them when the record asks it to.
WindowLines window_lines_from_config();

// Warnings for the pages of the scripts named in `report_for` (all of `scripts` are read,
// since which layouts a game uses and whether a script could change the line count is a
// matter of the whole game). Lines in the reports count from 0.
std::vector<BuildReport> check_page_lengths(std::span<const CompiledScriptFile> scripts,
                                            std::span<const std::string> report_for,
                                            const WindowLines& window);

}  // namespace vesk
