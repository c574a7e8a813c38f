/*
 * Runs the offline build commands: compiling a folder's script sources and packing them into the
 * script archive, exporting composed background and sprite pictures as BMP files, and encoding WAV
 * files as WADY. run_build_tool parses the arguments and calls build_script_folder,
 * export_game_pictures or make_wady_file. The first two set build_state.active, point the
 * maintenance_build hook at run_maintenance_build and install a report observer that gathers
 * reports into the caller's lists. They then run one maintenance mode and clear all three again.
 * The passes share global state: source_table, rule_sets, frame_state, compiler_state and
 * build_state, whose counts run_build_tool prints afterwards.
 */
#include "tools/build_tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "data/archives.h"
#include "data/packed_image.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/image_ops.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "script/compiler/compiler.h"
#include "script/compiler/driver.h"
#include "script/interpreter.h"
#include "script/records.h"
#include "script/slots.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/frame_state.h"
#include "tools/archive_writer.h"
#include "tools/page_check.h"
#include "tools/wady_writer.h"
#include "tools/wav_reader.h"

namespace vesk {

// Counts, script lists and the active flag shared by the passes below. run_build_tool reads
// compiled_count and exported_count after each command.
BuildState build_state;

namespace {

// The script that must exist and is always sorted, and so packed, first.
constexpr std::string_view kDefName = "_DEF";

// "NAME.S" in any letter case; the stem upper-cased into `name`.
bool is_source_name(const std::string& file, std::string& name) {
    // Fewer than three characters cannot hold a stem before ".S", so ".S" alone is refused. For
    // example, "intro.s" gives "INTRO".
    if (file.size() < 3 || file[file.size() - 2] != '.') return false;
    if (file.back() != 'S' && file.back() != 's') return false;
    name = to_upper_sjis(std::string_view(file).substr(0, file.size() - 2));
    return true;
}

void compile_report(std::vector<std::string>& errors, const BuildReport& r) {
    // Line numbers are stored from 0 and printed from 1. The script name and message are converted
    // from CP932 to UTF-8, and the message escaped.
    errors.push_back(cp932_to_utf8(r.script) + ".S:" + std::to_string(r.line + 1) + ": " +
                     cp932_to_utf8_escaped(r.message));
}

// Lines of a background definition that compose_background_definition reads.
constexpr int32_t kComposedLines = 5;

// One picture of a composition and its offset from the sheet's origin.
struct Layer {
    std::string name;
    int32_t x = 0;
    int32_t y = 0;
};

// "NAME,x,y" or "NAME" alone; the offsets go through the class library's integer
// conversion, which throws ConvertError on anything that is not a number.
Layer split_layer(const std::string& line) {
    const size_t comma = find_char(line, ',');
    // For example, "FACE,10,-5" gives FACE at (10, -5) and "FACE" alone gives FACE at (0, 0).
    // Everything after a second comma goes to parse_int as the y field.
    if (comma == std::string::npos) return {line, 0, 0};
    const std::string_view rest = std::string_view(line).substr(comma + 1);
    const size_t second = find_char(rest, ',');
    if (second == std::string::npos) return {line.substr(0, comma), parse_int(rest), parse_int("")};
    return {line.substr(0, comma), parse_int(rest.substr(0, second)),
            parse_int(rest.substr(second + 1))};
}

// A definition line turned into a file name must stay a name inside the BMP folder.
bool is_safe_export_name(std::string_view line) {
    return find_char(line, '\\') == std::string_view::npos &&
           find_char(line, '/') == std::string_view::npos &&
           find_char(line, ':') == std::string_view::npos &&
           find_text(line, "..") == std::string_view::npos;
}

// Writes `image` to "BMP\<line>.BMP" of the current folder.
void write_export(const std::string& line, int32_t image) {
    // Both failures are reported and skipped rather than thrown, so one bad definition does not
    // stop the export; only a written file is counted.
    if (!is_safe_export_name(line)) {
        report_script_error(report_runtime, "not a file name, skipped: " + line);
        return;
    }
    const std::string path = "BMP\\" + line + ".BMP";
    if (save_soft_image_as_bmp(path, image) != 0) {
        report_script_error(report_runtime, "cannot write " + path + ": " + last_file_error());
        return;
    }
    ++build_state.exported_count;
}

// Pages of the scripts compiled now that run below their window, once every compiled file
// of the game has been packed (the check reads the whole game).
void warn_of_long_pages(std::vector<std::string>& warnings) {
    // Reads every compiled file in the source table, not only the ones compiled now. If any cannot
    // be read, the check is dropped without a warning. The pages checked are those of
    // build_state.compiled_scripts.
    const WindowLines window = window_lines_from_config();
    if (window.normal < 1) return;  // no record, or one without the window's lines
    std::vector<CompiledScriptFile> scripts;
    for (int i = 0; i < source_table.names.count(); ++i) {
        CompiledScriptFile f{source_table.names.at(i), {}};
        if (!read_whole_file(compiled_path_of(source_table.paths.at(i)), f.entry)) return;
        scripts.push_back(std::move(f));
    }
    for (const BuildReport& r : check_page_lengths(scripts, build_state.compiled_scripts, window))
        compile_report(warnings, r);
}

}  // namespace

// Fills source_table with the folder's NAME.S files, keeping only entries for which file_exists
// holds.
void fill_source_table(std::string_view folder) {
    struct Source {
        std::string name;
        std::string path;
    };
    std::vector<Source> sources;
    for (const std::string& file : list_folder(folder)) {
        std::string name;
        const std::string path = path_in_folder(folder, file);
        if (is_source_name(file, name) && file_exists(path)) sources.push_back({name, path});
    }
    // _DEF first, then by name. The path breaks ties between files whose names differ only in
    // letter case, so the first one kept does not depend on the listing order: "A.S" sorts before
    // "a.s" because upper-case letters come first in byte order. This order fixes every script's
    // flag base in pack_script_archive.
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
        const bool a_def = a.name == kDefName;
        const bool b_def = b.name == kDefName;
        if (a_def != b_def) return a_def;
        return a.name != b.name ? a.name < b.name : a.path < b.path;
    });
    source_table = SourceTable{};
    for (Source& s : sources) {
        if (source_table.names.index_of(s.name) >= 0) continue;  // same name in another case
        source_table.names.add(std::move(s.name));
        source_table.paths.add(std::move(s.path));
    }
}

void compile_all_sources(int32_t compile_mode) {
    // Resets the counters and lists so that each build reports only its own pass. longest_name
    // covers every source, compiled or not.
    BuildState& b = build_state;
    b.compiled_count = 0;
    b.longest_name = 0;
    b.failed_scripts.clear();
    b.compiled_scripts.clear();
    for (const std::string& name : source_table.names.items) {
        b.longest_name = std::max(b.longest_name, static_cast<int32_t>(name.size()));
        // Nothing written can mean up to date or refused: the compiler's flag tells which.
        compiler_state.failed = false;
        // A nonzero result with the flag still clear means up to date: the script is neither
        // counted nor listed as failed.
        if (compile_script_to_cmp(name, compile_mode) == 0) {
            ++b.compiled_count;
            b.compiled_scripts.push_back(name);
        } else if (compiler_state.failed) {
            b.failed_scripts.push_back(name);
        }
    }
}

// Packs every compiled file, changed or not, in source-table order.
void pack_script_archive() {
    BuildState& b = build_state;
    std::vector<ArchiveWriterEntry> entries;
    size_t longest = 0;
    uint32_t flag_base = 0;
    for (int i = 0; i < source_table.names.count(); ++i) {
        const std::string& name = source_table.names.at(i);
        const std::string path = compiled_path_of(source_table.paths.at(i));
        longest = std::max(longest, name.size());
        ArchiveWriterEntry e;
        e.name = name;
        if (!read_whole_file(path, e.data)) throw FileOpenError("cannot open " + path);
        CompiledScriptHeader h;
        if (!read_compiled_header(e.data.data(), e.data.size(), h) ||
            e.data.size() - COMPILED_HEADER_SIZE < h.rest_size) {
            throw ReadError("short compiled file " + path);
        }
        // Bytes past the header and the rest size named in it are dropped from the entry.
        e.data.resize(COMPILED_HEADER_SIZE + size_t{h.rest_size});
        // Flag bases are running sums of source line counts. For example, scripts of 100, 40 and 7
        // lines get bases 0, 100 and 140, and read_flag_total becomes 147.
        e.flag_base = flag_base;
        flag_base += h.source_line_count;
        entries.push_back(std::move(e));
    }
    // Any throw from here reaches build_script_folder, which turns it into an error line.
    const std::string target = path_in_folder(b.game_folder, "vk_scr.vsk");
    if (!write_archive(target, ArchiveFamily::script, entries, longest + 13))
        throw FileOpenError("cannot write " + target + ": " + last_file_error());
    b.read_flag_total = flag_base;
}

// Returns a soft image of the game size that the caller must delete, or -1. A name without '#' is
// one picture drawn at the origin. A '#' name is composed from up to kComposedLines lines of its
// background definition.
int32_t compose_background_definition(std::string_view name) {
    const std::string n = to_upper_sjis(name);
    const int32_t image = dxlib_make_soft_image(frame_state.game_width, frame_state.game_height);
    if (image == -1) return -1;
    dxlib_fill_soft_image(image, 0, 0, 0, 0);
    if (n.empty() || n[0] != '#') {
        alpha_blend_image_clipped(image, 0, 0, load_graphic(n, nullptr, nullptr));
        return image;
    }
    std::vector<std::string> lines;
    if (!find_rule_definition(rule_sets.background_rules, n, kComposedLines, lines)) {
        // "GRA:" + name + " がない"
        report_script_error(report_runtime, "GRA:" + n + " \x82\xaa\x82\xc8\x82\xa2");
        dxlib_delete_soft_image(image);
        return -1;
    }
    try {
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].empty()) continue;
            Layer layer{lines[i], 0, 0};
            // The first line is a picture name alone at (0, 0), with any commas kept in the name;
            // later lines are split into name and offsets.
            if (i > 0) layer = split_layer(lines[i]);
            alpha_blend_image_clipped(image, layer.x, layer.y,
                                      load_graphic(layer.name, nullptr, nullptr));
        }
    } catch (...) {
        // The image is deleted before a conversion or load error is passed on, so an error does
        // not leak it.
        dxlib_delete_soft_image(image);
        throw;
    }
    return image;
}

// The definitions are the names of the rule set: "#END" closes the list and the "#RULE_"
// headers name no picture.
void export_background_pictures() {
    // A copy: composing may report, and nothing may change the list under the loop.
    const std::vector<std::string> names = rule_sets.background_names.items;
    // A definition that fails returns -1 after being reported, and is skipped; each composed image
    // is deleted once written.
    for (const std::string& name : names) {
        const int32_t image = compose_background_definition(name);
        if (image == -1) continue;
        write_export(name, image);
        dxlib_delete_soft_image(image);
    }
}

void export_sprite_sheets() {
    // One sheet is reused for every definition and cleared at each '#' line, so only the layers
    // since the last header are drawn.
    const std::vector<std::string> lines = rule_sets.sprite_rules.items;
    const int32_t w = frame_state.game_width, h = frame_state.game_height;
    const int32_t sheet = dxlib_make_soft_image(w, h);
    if (sheet == -1) return;
    dxlib_fill_soft_image(sheet, 255, 255, 255, 0);
    const std::string* current = nullptr;  // the '#' line of the sheet
    bool placed = false;                   // the sheet's origin is fixed
    int32_t ox = 0, oy = 0;
    try {
        for (const std::string& line : lines) {
            // A '#' line first writes out the sheet being drawn, if any. Layers drawn before the
            // first named header are never written, because current is still null then.
            if (!line.empty() && line[0] == '#') {
                if (current != nullptr) write_export(*current, sheet);
                current = nullptr;
                if (line == kRuleSetEnd) break;
                dxlib_fill_soft_image(sheet, 255, 255, 255, 0);
                // A header's layers, if any, make no sheet.
                if (!is_rule_set_header(line)) current = &line;
                placed = false;
                continue;
            }
            if (line.empty()) continue;  // names no picture
            const Layer layer = split_layer(line);
            int32_t pw = 0, ph = 0;
            const int32_t picture = load_graphic(layer.name, &pw, &ph);
            // The first layer's size fixes the origin. For example, on a 640 by 480 sheet a 200 by
            // 300 picture gives origin (220, 180); later layers are offset from that point.
            if (!placed) {
                // The first layer stands bottom-centred.
                ox = w / 2 - pw / 2;
                oy = h - ph;
                placed = true;
            }
            alpha_blend_image_clipped(sheet, ox + layer.x, oy + layer.y, picture);
        }
        // Writes the last sheet when the list has no end marker.
        if (current != nullptr) write_export(*current, sheet);
    } catch (...) {
        dxlib_delete_soft_image(sheet);
        throw;
    }
    dxlib_delete_soft_image(sheet);
}

void run_maintenance_build(int32_t mode) {
    // Modes: 1 draws sprite sheets, 2 compiles stale sources, 3 compiles them all, and any other
    // value exports backgrounds.
    if (!build_state.active) return;  // a MAINTENANCE record in a running game
    switch (mode) {
        case 1:
            export_sprite_sheets();
            break;
        case 2:
        case 3:
            compile_all_sources(mode == 2 ? COMPILE_WHEN_STALE : COMPILE_ALWAYS);
            // A refused script's older NAME.CMP is not this build's code: the archive
            // stays as it was rather than ship it.
            if (build_state.failed_scripts.empty()) pack_script_archive();
            break;
        default:
            export_background_pictures();
            break;
    }
}

bool build_script_folder(std::string_view source_folder, std::string_view game_folder,
                         bool compile_all, std::span<const uint8_t> config_record,
                         std::vector<std::string>& errors, std::vector<std::string>* warnings) {
    // Success means no new errors; warnings never make the result false.
    const size_t before = errors.size();
    decode_config_record(config_record);
    fill_source_table(source_folder);
    // The check runs before any state is changed, so a folder without _DEF.S leaves the globals as
    // they were.
    if (source_table.names.index_of(kDefName) < 0) {
        // Without it the compiler would silently leave the first script uncompiled.
        errors.push_back(cp932_to_utf8(path_in_folder(source_folder, "_DEF.S")) + ": missing");
        return false;
    }
    reset_compiler();
    build_state.active = true;
    // The hook and the active flag are set before compiling, so a MAINTENANCE record met during
    // the build can reach run_maintenance_build.
    maintenance_build = run_maintenance_build;
    build_state.game_folder = std::string(game_folder);
    set_report_observer([&errors, warnings](int kind, std::string_view message) {
        // Warnings are dropped when the caller gave no list for them. Each report takes its script
        // name and line from compiler_state as they are when it is raised.
        if (kind == report_warning && warnings == nullptr) return;
        compile_report(kind == report_warning ? *warnings : errors,
                       BuildReport{compiler_state.script_name, compiler_state.current_line,
                                   std::string(message)});
    });
    try {
        // Any std::exception from compiling or packing becomes one error line; the flag, hook and
        // observer are still reset below.
        run_maintenance_build(compile_all ? 3 : 2);
    } catch (const std::exception& e) {
        errors.push_back(cp932_to_utf8_escaped(e.what()));
    }
    // For example, failures in A and B add "vk_scr.vsk not written: A.S, B.S did not compile".
    if (!build_state.failed_scripts.empty()) {
        std::string names;
        for (const std::string& name : build_state.failed_scripts)
            names += (names.empty() ? "" : ", ") + cp932_to_utf8(name) + ".S";
        errors.push_back("vk_scr.vsk not written: " + names + " did not compile");
    }
    set_report_observer(nullptr);
    // The page check reads the whole packed game, so it runs only when the build had no errors.
    if (warnings != nullptr && errors.size() == before) warn_of_long_pages(*warnings);
    build_state.active = false;
    maintenance_build = nullptr;
    return errors.size() == before;
}

bool export_game_pictures(std::string_view game_folder, int32_t mode,
                          std::vector<std::string>& errors) {
    // Works from inside the game folder, since _CONFIG.VSK, the archives and BMP are opened by
    // relative names. Every return after the change puts the previous folder back.
    const size_t before = errors.size();
    const std::string previous = current_folder();
    if (!set_current_folder(game_folder)) {
        errors.push_back(cp932_to_utf8(std::string(game_folder)) + ": no such folder");
        return false;
    }
    std::vector<uint8_t> record;
    if (!read_whole_file("_CONFIG.VSK", record)) {
        errors.push_back("cannot read _CONFIG.VSK");
    } else if (decode_config_record(record);
               frame_state.game_width < 1 || frame_state.game_height < 1) {
        errors.push_back("_CONFIG.VSK gives no game size");
    } else if (open_archives() != 0) {
        errors.push_back("vk_scr.vsk or vk_gra.vsk cannot be opened");
    }
    if (errors.size() != before) {
        set_current_folder(previous);
        return false;
    }
    set_report_observer([&errors](int, std::string_view message) {
        errors.push_back(cp932_to_utf8_escaped(message));
    });
    const bool sprites = mode == 1;
    (sprites ? rule_sets.sprite_rules : rule_sets.background_rules).clear();
    if (load_script_slot(sprites ? "_sprset" : "_bgset", 1) == 0)
        expand_sprite_sets(slot_state.script_slots[1].string_pool, sprites ? 0 : 1);
    build_rule_set_names();
    load_graphic("", nullptr, nullptr);  // nothing cached from another folder
    build_state.exported_count = 0;
    build_state.active = true;
    maintenance_build = run_maintenance_build;
    try {
        // A missing BMP folder is made first; failing that, nothing is drawn.
        if (!folder_exists("BMP") && !make_folder("BMP"))
            throw FileOpenError("cannot make BMP: " + last_file_error());
        run_maintenance_build(sprites ? 1 : 0);
    } catch (const std::exception& e) {
        errors.push_back(cp932_to_utf8_escaped(e.what()));
    }
    build_state.active = false;
    maintenance_build = nullptr;
    set_report_observer(nullptr);
    set_current_folder(previous);
    return errors.size() == before;
}

bool make_wady_file(std::string_view wav_path, std::string_view wady_path, std::string& error) {
    // The converted names are used only in messages.
    const std::string in = cp932_to_utf8(std::string(wav_path));
    const std::string out = cp932_to_utf8(std::string(wady_path));
    // Written over its own input, the WAV would be gone: under any name, a hard or a
    // symbolic link, the output must be another file.
    if (same_file_through_links(wav_path, wady_path)) {
        error = out + ": the output would replace the input " + in +
                " (the same file); nothing written";
        return false;
    }
    std::vector<uint8_t> wav;
    if (!read_whole_file(wav_path, wav)) {
        error = in + ": cannot read";
        return false;
    }
    std::vector<uint8_t> wady;
    try {
        // Errors from reading and encoding the WAV become one message prefixed with the input
        // name.
        const WavSound sound = read_wav(wav);
        wady = encode_wady(sound.samples, sound.channels, sound.rate);
    } catch (const std::exception& e) {
        error = in + ": " + e.what();
        return false;
    }
    // Written atomically, so a failed write leaves any earlier OUT.wady in place.
    if (!write_file_atomic(wady_path, wady.data(), wady.size())) {
        error = out + ": cannot write: " + last_file_error();
        return false;
    }
    return true;
}

// Exit status: 0 for success or help, 1 for a failure, 2 for unusable arguments.
int run_build_tool(int argc, char** argv) {
    auto usage = [](FILE* to) {
        std::fprintf(
            to,
            "usage: vesk-build compile [--all] DIR\n"
            "       vesk-build export-backgrounds DIR\n"
            "       vesk-build sprite-sheets DIR\n"
            "       vesk-build wady IN.wav OUT.wady\n"
            "\n"
            "compile: compiles the NAME.S script sources of DIR whose NAME.CMP is missing or\n"
            "  older than the source (every source with --all), writes each NAME.CMP beside\n"
            "  its source and packs all of them into DIR/vk_scr.vsk. DIR must hold _DEF.S\n"
            "  (the global macros); DIR/_CONFIG.VSK, when present, gives the click-wait and\n"
            "  bracket-name modes. Scripts are packed _DEF first, then by name; keep the set\n"
            "  stable, since the order fixes every script's read flags. Compile errors are\n"
            "  listed as NAME.S:LINE: message; the exit status is 1 when there was any.\n"
            "  Lines that build, but not to what they say, are written as before and listed\n"
            "  as warnings, which leave the exit status as it is: a number too wide for its\n"
            "  operand (SLEEP 60000), a source that is not Shift-JIS (a file with a line\n"
            "  only Shift-JIS is Shift-JIS), a condition that tests otherwise than it reads\n"
            "  (IF V20!=1 leaves V20, which is always false; one without a comparison is\n"
            "  false), a text line with half-width characters, which the message window\n"
            "  does not draw, and, with DIR/_CONFIG.VSK, a page longer than the window in\n"
            "  use (a long text line takes a line for each line length).\n"
            "  A script that cannot be compiled at all (too much code, too many texts or\n"
            "  choices) leaves DIR/vk_scr.vsk as it was.\n"
            "export-backgrounds: composes every background definition of the _BGSET script\n"
            "  of DIR's script archive (its layers from DIR's picture archives, over a black\n"
            "  sheet of the game size from DIR/_CONFIG.VSK) and writes it to\n"
            "  DIR/BMP/#NAME.BMP.\n"
            "sprite-sheets: draws every sprite definition of the _SPRSET script on a white\n"
            "  sheet of that size, its first layer standing bottom-centred, and writes it to\n"
            "  DIR/BMP/#NAME.BMP.\n"
            "  Both write 32-bit BMP files with the fourth byte of every pixel 0: they hold\n"
            "  no transparency, and the sheet shows wherever no picture covers it.\n"
            "  Both list missing pictures and definitions; the exit status is 1 when there\n"
            "  was any.\n"
            "wady: encodes the WAV file IN.wav (16-bit PCM, mono or stereo, 1 to 44100 Hz)\n"
            "  as the WADY music file OUT.wady, whose loop starts at its beginning. Any other\n"
            "  WAV is refused with what is wrong, and the exit status is 1; so is an OUT.wady\n"
            "  that is IN.wav itself under any name (a hard or a symbolic link).\n");
    };
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    // With no arguments the command is empty and falls through to the usage text with status 2.
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "compile") {
        bool all = false;
        std::string dir;
        int folders = 0;
        // Every argument other than "--all" counts as a folder, so exactly one must be given.
        for (int i = 2; i < argc; ++i) {
            if (std::strcmp(argv[i], "--all") == 0) {
                all = true;
            } else {
                dir = from_os_path(argv[i]);
                ++folders;
            }
        }
        if (folders != 1) {
            usage(stderr);
            return 2;
        }
        if (!folder_exists(dir)) {
            std::fprintf(stderr, "vesk-build: %s: no such folder\n", cp932_to_utf8(dir).c_str());
            return 1;
        }
        std::vector<uint8_t> record;
        const std::string config_path = path_in_folder(dir, "_CONFIG.VSK");
        // A missing _CONFIG.VSK leaves the record empty; one that exists but cannot be read stops
        // the build.
        if (file_exists(config_path) && !read_whole_file(config_path, record)) {
            std::fprintf(stderr, "vesk-build: cannot read %s\n",
                         cp932_to_utf8(config_path).c_str());
            return 1;
        }
        std::vector<std::string> errors;
        std::vector<std::string> warnings;
        // The same folder serves as both source and game folder, so the archive is written beside
        // the sources.
        const bool ok = build_script_folder(dir, dir, all, record, errors, &warnings);
        for (const std::string& e : errors)
            std::fprintf(stderr, "vesk-build: %s\n", e.c_str());
        for (const std::string& w : warnings)
            std::fprintf(stderr, "vesk-build: warning: %s\n", w.c_str());
        // Printed even when the build failed, as a count out of all sources found.
        std::printf("vesk-build: %d of %d scripts compiled\n", build_state.compiled_count,
                    source_table.names.count());
        return ok ? 0 : 1;
    }
    // Both export commands take exactly one folder; any other argument count falls through to the
    // usage text.
    if ((command == "export-backgrounds" || command == "sprite-sheets") && argc == 3) {
        std::vector<std::string> errors;
        const bool ok =
            export_game_pictures(from_os_path(argv[2]), command == "sprite-sheets" ? 1 : 0, errors);
        for (const std::string& e : errors)
            std::fprintf(stderr, "vesk-build: %s\n", e.c_str());
        std::printf("vesk-build: %d pictures written\n", build_state.exported_count);
        return ok ? 0 : 1;
    }
    if (command == "wady" && argc == 4) {
        std::string error;
        if (!make_wady_file(from_os_path(argv[2]), from_os_path(argv[3]), error)) {
            std::fprintf(stderr, "vesk-build: %s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    usage(stderr);
    return 2;
}

}  // namespace vesk
