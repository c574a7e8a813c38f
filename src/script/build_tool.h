// The build tool: compiles every script source of a game into its NAME.CMP and packs the
// compiled files into the script archive vk_scr.vsk. The game itself links this code but
// never runs it: run_maintenance_build does nothing unless a build tool switched it on.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// One compile report: script name, source line (from 0) and message, Shift-JIS.
struct BuildReport {
    std::string script;
    int32_t line = 0;
    std::string message;
};

struct BuildState {
    bool active = false;      // set by the build tools; the game leaves it off
    std::string game_folder;  // where vk_scr.vsk is written; empty: the current folder
    int32_t longest_name = 0;
    uint32_t read_flag_total = 0;  // the line counts of all packed scripts
    int32_t compiled_count = 0;    // NAME.CMP files written by the last compile run
};
extern BuildState build_state;

// Fills source_table with the NAME.S files of `folder`: _DEF first, then the others by
// upper-cased name, so the read-flag bases stay the same from one build to the next.
void fill_source_table(std::string_view folder);

// Mode 2 compiles stale sources, 3 every source, and both then pack the script archive;
// 1 exports sprite sheets, any other value background pictures.
void run_maintenance_build(int32_t mode);

// Every source of source_table through compile_script_to_cmp in table order.
void compile_all_sources(int32_t compile_mode);

// Packs the compiled files of source_table, in table order, into vk_scr.vsk of the game
// folder; read-flag bases are the running sum of line counts. A missing or damaged compiled
// file throws FileOpenError or ReadError and leaves the old archive as it was.
void pack_script_archive();

// Background definitions to BMP files; needs the background rule set, filled in with it.
void export_background_pictures();
// Sprite definitions on screen-sized sheets to BMP files; filled in with the sprite rule set.
void export_sprite_sheets();

// Compiles the sources of `source_folder` (stale ones, or all) with the compile options of
// `config_record` (empty: all zero), writes each NAME.CMP beside its source and packs
// vk_scr.vsk into `game_folder`. Compile reports and failures go to `errors` as UTF-8
// "NAME.S:line: message"; false when there was any.
bool build_script_folder(std::string_view source_folder, std::string_view game_folder,
                         bool compile_all, std::span<const uint8_t> config_record,
                         std::vector<std::string>& errors);

// vesk-build's command line. Exit status.
int run_build_tool(int argc, char** argv);

}  // namespace vesk
