/*
 * Builds a game's script archive from its NAME.S sources. fill_source_table lists the sources in a
 * fixed order, _DEF first. compile_all_sources compiles each to NAME.CMP, and pack_script_archive
 * reads the compiled files back in that same order into vk_scr.vsk, giving each script a read-flag
 * base equal to the line count of the scripts before it. build_script_folder drives one build: it
 * decodes the config record, checks for _DEF, routes compile reports into an error list and turns
 * thrown failures into entries there. run_build_tool is the command line over it, and
 * build_state.active gates run_maintenance_build so the work happens only inside a build.
 */
#include "script/build_tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>

#include "data/archive_writer.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "script/compiler/compiler.h"
#include "script/compiler/driver.h"
#include "script/records.h"
#include "shell/config.h"
#include "shell/diagnostics.h"

namespace vesk {

BuildState build_state;

namespace {

// Sorted ahead of all other sources and required by build_script_folder.
constexpr std::string_view kDefName = "_DEF";

// "NAME.S" in any letter case; the stem upper-cased into `name`.
bool is_source_name(const std::string& file, std::string& name) {
    // Needs a stem of at least one character before the '.': "intro.s" gives INTRO, while ".S" and
    // "A.SS" are rejected.
    if (file.size() < 3 || file[file.size() - 2] != '.') return false;
    if (file.back() != 'S' && file.back() != 's') return false;
    name = to_upper_sjis(std::string_view(file).substr(0, file.size() - 2));
    return true;
}

void compile_report(std::vector<std::string>& errors, const BuildReport& r) {
    errors.push_back(cp932_to_utf8(r.script) + ".S:" + std::to_string(r.line + 1) + ": " +
                     cp932_to_utf8(r.message));
}

}  // namespace

void fill_source_table(std::string_view folder) {
    struct Source {
        std::string name;
        std::string path;
    };
    std::vector<Source> sources;
    // A file is kept only when its name matches and file_exists holds for its path.
    for (const std::string& file : list_folder(folder)) {
        std::string name;
        const std::string path = path_in_folder(folder, file);
        if (is_source_name(file, name) && file_exists(path)) sources.push_back({name, path});
    }
    // Ties on the upper-cased name are broken by path, so when two files differ only in case the
    // same one is kept every time.
    std::sort(sources.begin(), sources.end(), [](const Source& a, const Source& b) {
        const bool a_def = a.name == kDefName;
        const bool b_def = b.name == kDefName;
        if (a_def != b_def) return a_def;
        return a.name != b.name ? a.name < b.name : a.path < b.path;
    });
    // Starts from an empty table; each call replaces the previous one.
    source_table = SourceTable{};
    for (Source& s : sources) {
        if (source_table.names.index_of(s.name) >= 0) continue;  // same name in another case
        source_table.names.add(std::move(s.name));
        source_table.paths.add(std::move(s.path));
    }
}

void compile_all_sources(int32_t compile_mode) {
    BuildState& b = build_state;
    b.compiled_count = 0;
    b.longest_name = 0;
    for (const std::string& name : source_table.names.items) {
        b.longest_name = std::max(b.longest_name, static_cast<int32_t>(name.size()));
        // Only a zero return counts as compiled, which the tool's summary prints.
        if (compile_script_to_cmp(name, compile_mode) == 0) ++b.compiled_count;
    }
}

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
        // Any failure here throws before write_archive, so read_flag_total keeps its old value.
        if (!read_whole_file(path, e.data)) throw FileOpenError("cannot open " + path);
        CompiledScriptHeader h;
        if (!read_compiled_header(e.data.data(), e.data.size(), h) ||
            e.data.size() - COMPILED_HEADER_SIZE < h.rest_size) {
            throw ReadError("short compiled file " + path);
        }
        // Bytes past the header and rest_size are dropped from the packed entry.
        e.data.resize(COMPILED_HEADER_SIZE + size_t{h.rest_size});
        e.flag_base = flag_base;
        // Running base: scripts of 120 and 80 lines get bases 0 and 120, and read_flag_total ends
        // at 200.
        flag_base += h.source_line_count;
        entries.push_back(std::move(e));
    }
    const std::string target = path_in_folder(b.game_folder, "vk_scr.vsk");
    if (!write_archive(target, ArchiveFamily::script, entries, longest + 13))
        throw FileOpenError("cannot write " + target);
    b.read_flag_total = flag_base;
}

void export_background_pictures() {
    // Filled in with the background rule set.
}

void export_sprite_sheets() {
    // Filled in with the sprite rule set.
}

void run_maintenance_build(int32_t mode) {
    if (!build_state.active) return;  // a MAINTENANCE record in a running game
    switch (mode) {
        case 1:
            export_sprite_sheets();
            break;
        case 2:
            compile_all_sources(COMPILE_WHEN_STALE);
            pack_script_archive();
            break;
        case 3:
            compile_all_sources(COMPILE_ALWAYS);
            pack_script_archive();
            break;
        default:
            export_background_pictures();
            break;
    }
}

bool build_script_folder(std::string_view source_folder, std::string_view game_folder,
                         bool compile_all, std::span<const uint8_t> config_record,
                         std::vector<std::string>& errors) {
    // Success is judged by errors added during this call, so the list may already hold entries.
    const size_t before = errors.size();
    // Decoded before any compile so its options hold for every script.
    decode_config_record(config_record);
    fill_source_table(source_folder);
    if (source_table.names.index_of(kDefName) < 0) {
        // Without it the compiler would silently leave the first script uncompiled.
        errors.push_back(cp932_to_utf8(path_in_folder(source_folder, "_DEF.S")) + ": missing");
        return false;
    }
    reset_compiler();
    build_state.active = true;
    build_state.game_folder = std::string(game_folder);
    // Each report carries the script and line the compiler is at when it reports.
    set_report_observer([&errors](int, std::string_view message) {
        compile_report(errors, BuildReport{compiler_state.script_name, compiler_state.current_line,
                                           std::string(message)});
    });
    try {
        // Compile, pack and file failures each end here as one entry; a throw stops the rest of
        // the build.
        run_maintenance_build(compile_all ? 3 : 2);
    } catch (const std::exception& e) {
        errors.push_back(cp932_to_utf8(e.what()));
    }
    // Cleared before returning, since the observer holds a reference to the caller's `errors`.
    set_report_observer(nullptr);
    build_state.active = false;
    return errors.size() == before;
}

int run_build_tool(int argc, char** argv) {
    auto usage = [](FILE* to) {
        std::fprintf(
            to,
            "usage: vesk-build compile [--all] DIR\n"
            "       vesk-build export-backgrounds DIR\n"
            "       vesk-build sprite-sheets DIR\n"
            "\n"
            "compile: compiles the NAME.S script sources of DIR whose NAME.CMP is missing or\n"
            "  older than the source (every source with --all), writes each NAME.CMP beside\n"
            "  its source and packs all of them into DIR/vk_scr.vsk. DIR must hold _DEF.S\n"
            "  (the global macros); DIR/_CONFIG.VSK, when present, gives the click-wait and\n"
            "  bracket-name modes. Scripts are packed _DEF first, then by name; keep the set\n"
            "  stable, since the order fixes every script's read flags. Compile errors are\n"
            "  listed as NAME.S:LINE: message; the exit status is 1 when there was any.\n"
            "export-backgrounds: background definitions to BMP\\#NAME.BMP (not available yet:\n"
            "  needs the background rule set).\n"
            "sprite-sheets: sprite definitions to BMP\\#NAME.BMP (not available yet: needs\n"
            "  the sprite rule set).\n");
    };
    // Help is recognised only as the first argument.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        usage(stdout);
        return 0;
    }
    const std::string command = argc >= 2 ? argv[1] : "";
    if (command == "compile") {
        bool all = false;
        std::string dir;
        int folders = 0;
        // Every argument other than --all counts as a folder and exactly one must be given, so
        // "compile a b" exits 2.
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
        // A missing config file leaves the record empty; one that exists but cannot be read stops
        // with exit 1.
        if (file_exists(config_path) && !read_whole_file(config_path, record)) {
            std::fprintf(stderr, "vesk-build: cannot read %s\n",
                         cp932_to_utf8(config_path).c_str());
            return 1;
        }
        std::vector<std::string> errors;
        // The same folder is both source and target, so vk_scr.vsk lands beside the sources.
        const bool ok = build_script_folder(dir, dir, all, record, errors);
        for (const std::string& e : errors)
            std::fprintf(stderr, "vesk-build: %s\n", e.c_str());
        // Printed even after a failed build.
        std::printf("vesk-build: %d of %d scripts compiled\n", build_state.compiled_count,
                    source_table.names.count());
        return ok ? 0 : 1;
    }
    // Only with exactly one folder; other argument counts fall through to the usage text.
    if ((command == "export-backgrounds" || command == "sprite-sheets") && argc == 3) {
        std::fprintf(stderr, "vesk-build: %s is not available yet: it needs the %s rule set\n",
                     command.c_str(), command == "sprite-sheets" ? "sprite" : "background");
        return 2;
    }
    usage(stderr);
    return 2;
}

}  // namespace vesk
