// The build tool: compiles every script source of a game into its NAME.CMP and packs the
// compiled files into the script archive vk_scr.vsk; exports composed backgrounds and
// sprite sheets as BMP files for checking; encodes WAV music as WADY files. The game does
// not link this code: a MAINTENANCE record reaches run_maintenance_build only through the
// hook (script/interpreter.h) that the build tools set while they build, and it does
// nothing unless a build tool switched it on.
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
    uint32_t read_flag_total = 0;               // the line counts of all packed scripts
    int32_t compiled_count = 0;                 // NAME.CMP files written by the last compile run
    std::vector<std::string> failed_scripts;    // sources the last compile run refused
    std::vector<std::string> compiled_scripts;  // sources the last compile run compiled
    int32_t exported_count = 0;                 // BMP files written by the last export
};
extern BuildState build_state;

// Fills source_table with the NAME.S files of `folder`: _DEF first, then the others by
// upper-cased name, so the read-flag bases stay the same from one build to the next.
void fill_source_table(std::string_view folder);

// Mode 2 compiles stale sources, 3 every source, and both then pack the script archive
// unless a compile was refused; 1 exports sprite sheets, any other value background
// pictures.
void run_maintenance_build(int32_t mode);

// Every source of source_table through compile_script_to_cmp in table order; the names
// whose compile was refused (no NAME.CMP written) go to build_state.failed_scripts.
void compile_all_sources(int32_t compile_mode);

// Packs the compiled files of source_table, in table order, into vk_scr.vsk of the game
// folder; read-flag bases are the running sum of line counts. A missing or damaged compiled
// file throws FileOpenError or ReadError and leaves the old archive as it was.
void pack_script_archive();

// A new soft image of the game size, transparent black, with the picture `name` or the
// background definition "#..." (base at 0,0 and up to four parts at their offsets) blended
// onto it; -1 with a report when a definition is not in the background rule set. Throws
// ConvertError for a part offset that is not a number.
int32_t compose_background_definition(std::string_view name);
// Every background definition composed and written to "BMP\#NAME.BMP" of the current folder.
void export_background_pictures();
// Every sprite definition drawn on a game-sized sheet, white with alpha 0, its first layer
// standing bottom-centred, written to "BMP\#NAME.BMP" of the current folder.
void export_sprite_sheets();

// Runs mode 0 (backgrounds) or 1 (sprite sheets) in the game folder `game_folder` (current
// while it runs): game size from _CONFIG.VSK, the archives, the rule-set script "_bgset" or
// "_sprset" expanded, the folder BMP made when missing. Reports (missing pictures or
// definitions) and failures go to `errors` as UTF-8; false when there was any.
bool export_game_pictures(std::string_view game_folder, int32_t mode,
                          std::vector<std::string>& errors);

// Compiles the sources of `source_folder` (stale ones, or all) with the compile options of
// `config_record` (empty: all zero), writes each NAME.CMP beside its source and packs
// vk_scr.vsk into `game_folder`. Compile reports and failures go to `errors` as UTF-8
// "NAME.S:line: message"; false when there was any. Compile warnings (numbers too wide for
// their operands, sources not in Shift-JIS, conditions that test otherwise than they read,
// and, when the record gives the window's lines, pages longer than their window) go to
// `warnings` in the same form when given, and fail nothing.
bool build_script_folder(std::string_view source_folder, std::string_view game_folder,
                         bool compile_all, std::span<const uint8_t> config_record,
                         std::vector<std::string>& errors,
                         std::vector<std::string>* warnings = nullptr);

// Encodes the WAV file `wav_path` (16-bit PCM, mono or stereo, at a rate WADY music plays)
// as the WADY music file `wady_path`, which loops from its beginning. False, with a UTF-8
// message naming the file that failed in `error`, when it cannot; nothing is written then.
// An output that is the input file itself (under any name, or a link to it) is refused.
bool make_wady_file(std::string_view wav_path, std::string_view wady_path, std::string& error);

// vesk-build's command line. Exit status.
int run_build_tool(int argc, char** argv);

}  // namespace vesk
