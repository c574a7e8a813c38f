#include "tools/game_maker.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "data/archives.h"
#include "data/packed_image.h"
#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/jpeg.h"
#include "platform/movies.h"
#include "platform/png_reader/png_reader.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "platform/sound.h"
#include "platform/workers.h"
#include "scene/wady_stream.h"
#include "script/records.h"
#include "shell/config.h"
#include "shell/startup.h"
#include "tools/archive_writer.h"
#include "tools/build_tool.h"
#include "tools/game_checks.h"
#include "tools/name_check.h"

namespace vesk {

namespace {

std::string trim(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return std::string(s.substr(b, e - b));
}

std::vector<std::string> split_commas(std::string_view s) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t comma = s.find(',', start);
        parts.push_back(
            trim(s.substr(start, comma == std::string_view::npos ? s.npos : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    return parts;
}

// A list of texts, split at commas outside quotes; a quoted element keeps its commas and
// outer blanks. False for a quote left open or followed by more than blanks.
bool split_text_list(std::string_view s, std::vector<std::string>& parts) {
    parts.clear();
    size_t at = 0;
    for (;;) {
        while (at < s.size() && (s[at] == ' ' || s[at] == '\t'))
            ++at;
        size_t end = 0;
        if (at < s.size() && s[at] == '"') {
            const size_t close = s.find('"', at + 1);
            if (close == s.npos) return false;
            parts.emplace_back(s.substr(at + 1, close - at - 1));
            end = std::min(s.find(',', close), s.size());
            if (!trim(s.substr(close + 1, end - close - 1)).empty()) return false;
        } else {
            end = std::min(s.find(',', at), s.size());
            parts.push_back(trim(s.substr(at, end - at)));
        }
        if (end == s.size()) return true;
        at = end + 1;
    }
}

// Range of the values a field's element can hold.
void value_range(ConfigFieldType type, int64_t& low, int64_t& high) {
    switch (type) {
        case ConfigFieldType::u8:
            low = 0, high = 0xFF;
            break;
        case ConfigFieldType::i8:
            low = -0x80, high = 0x7F;
            break;
        case ConfigFieldType::u16:
            low = 0, high = 0xFFFF;
            break;
        case ConfigFieldType::i16:
            low = -0x8000, high = 0x7FFF;
            break;
        case ConfigFieldType::rect:
            low = -0x8000, high = 0xFFFF;
            break;
        default:
            low = INT32_MIN, high = UINT32_MAX;
            break;
    }
}

// Decimal, or hexadecimal after "0x" or '$', with an optional '-'.
bool parse_number(std::string_view s, int64_t& out) {
    bool negative = false;
    if (!s.empty() && s[0] == '-') {
        negative = true;
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    } else if (s.size() > 1 && s[0] == '$') {
        base = 16;
        s.remove_prefix(1);
    }
    if (s.empty() || s.size() > 10) return false;
    int64_t v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : 99;
        if (d >= base) return false;
        v = v * base + d;
    }
    out = negative ? -v : v;
    return true;
}

// Names in `folder` ending in `ext` (any case), sorted so builds do not depend on the file
// system's order.
std::vector<std::string> files_with(std::string_view folder, std::string_view ext) {
    std::vector<std::string> names;
    if (!folder_exists(folder)) return names;
    for (std::string& n : list_folder(folder))
        if (ends_with_ignore_case(n, ext) && file_exists(path_in_folder(folder, n)))
            names.push_back(std::move(n));
    std::sort(names.begin(), names.end());
    return names;
}

std::string stem(std::string_view name) {
    const size_t dot = find_last_char(name, '.');
    return to_upper_sjis(name.substr(0, dot == std::string_view::npos ? name.size() : dot));
}

std::vector<uint8_t> read_bytes(const std::string& path, std::vector<std::string>& errors) {
    std::vector<uint8_t> bytes;
    if (!read_whole_file(path, bytes)) errors.push_back(cp932_to_utf8(path) + ": cannot read");
    return bytes;
}

struct Builder {
    std::string src;
    std::string out;
    std::vector<std::string>& errors;
    std::vector<std::string> without;        // source folders left out
    std::vector<std::string> warnings = {};  // UTF-8
    std::vector<uint8_t> record = std::vector<uint8_t>(CONFIG_RECORD_SIZE, 0);
    uint32_t flag_base = 0;     // read-flag bases run on through every script archive
    bool from_sources = false;  // scripts/ holds sources, compiled by the build

    void fail(const std::string& path, const std::string& what) {
        errors.push_back(cp932_to_utf8(path) + ": " + what);
    }

    // A file of the game folder that could not be written, with the system's reason.
    void fail_write(const std::string& path) { fail(path, "cannot write: " + last_file_error()); }

    bool script(const std::string& path, ArchiveWriterEntry& e) {
        e.data = read_bytes(path, errors);
        CompiledScriptHeader h;
        if (!read_compiled_header(e.data.data(), e.data.size(), h) ||
            h.rest_size + uint64_t{16} != e.data.size()) {
            fail(path, "not a compiled script");
            return false;
        }
        e.flag_base = flag_base;
        flag_base += h.source_line_count;
        return true;
    }

    // How a picture's packing went, kept for the writing thread to report.
    enum PictureResult : char { PICTURE_NOT_PNG = 0, PICTURE_PACKED = 1, PICTURE_TOO_LARGE = 2 };

    // Runs on a worker thread: touches nothing but its arguments.
    static PictureResult picture(const std::string& path, ArchiveWriterEntry& e, int workers) {
        std::vector<uint8_t> pixels;
        int w = 0;
        int h = 0;
        bool too_large = false;
        if (!load_png_pixels(path, pixels, w, h, &too_large))
            return too_large ? PICTURE_TOO_LARGE : PICTURE_NOT_PNG;
        e.data = encode_packed_image(std::move(pixels), w, h, -1, workers);
        return PICTURE_PACKED;
    }

    bool jpeg(const std::string& path, ArchiveWriterEntry& e) {
        e.data = read_bytes(path, errors);
        const int image = decode_jpeg_soft_image(e.data.data(), e.data.size());
        if (image < 0) {
            fail(path, "not a JPEG picture the engine can decode");
            return false;
        }
        dxlib_delete_soft_image(image);
        return true;
    }

    // Music pieces are looked up by number ("BGM%02d" for Ogg, "M%02d" for WADY): a file
    // named by its number alone gets that name.
    static std::string music_name(const std::string& file, const char* format) {
        std::string s = stem(file);
        if (!s.empty() && s.size() < 6 &&
            std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            char buf[16];
            std::snprintf(buf, sizeof buf, format, std::stoi(s));
            return buf;
        }
        return s;
    }

    // The file's bytes, when `valid` takes them; else it is refused with `what` it is not.
    bool read_checked(const std::string& path, ArchiveWriterEntry& e,
                      bool (*valid)(const uint8_t*, size_t), const char* what) {
        if (!read_plain(path, e)) return false;
        if (valid(e.data.data(), e.data.size())) return true;
        fail(path, what);
        return false;
    }

    // Sounds and movies are read only as they play: one the engine cannot open would be
    // silent or missing in the game, so it is refused here as a bad picture is.
    bool ogg(const std::string& path, ArchiveWriterEntry& e) {
        return read_checked(path, e, ogg_sound_headers_valid,
                            "not an Ogg Vorbis sound the engine can play (mono or stereo, at "
                            "most 256 MiB)");
    }

    bool mpeg(const std::string& path, ArchiveWriterEntry& e) {
        return read_checked(path, e, mpeg_stream_start_valid,
                            "not an MPEG movie the engine can play (a program stream, a "
                            "transport stream or MPEG video)");
    }

    static bool wady_header(const uint8_t* bytes, size_t size) {
        return size >= WADY_HEADER_SIZE && std::memcmp(bytes, "WADY", 4) == 0;
    }

    bool wady(const std::string& path, ArchiveWriterEntry& e) {
        return read_checked(path, e, wady_header, "not a WADY sound");
    }

    // A source folder, or the empty path (which holds nothing) when it is left out.
    std::string folder(const std::string& name) const {
        for (const std::string& w : without)
            if (equals_ignore_case(w, name)) return "";
        return path_in_folder(src, name);
    }

    // Makes an entry's data on the writing thread, in entry order; PNG pictures have none:
    // workers pack them.
    using Make = bool (Builder::*)(const std::string&, ArchiveWriterEntry&);
    static constexpr Make kPackPicture = nullptr;

    // An archive entry to be: its file and how its data is made, as the archive is written.
    struct Source {
        std::string path;
        ArchiveWriterEntry entry;  // name and kind
        Make make = kPackPicture;
    };

    // Every file of `folder` ending in `ext` becomes an entry made by `make`.
    void collect(const std::string& folder, std::string_view ext, int kind,
                 std::vector<Source>& sources, Make make) {
        for (const std::string& name : files_with(folder, ext)) {
            Source s{path_in_folder(folder, name), {}, make};
            s.entry.name = stem(name);
            s.entry.kind = kind;
            sources.push_back(std::move(s));
        }
    }

    bool read_plain(const std::string& path, ArchiveWriterEntry& e) {
        const size_t before = errors.size();
        e.data = read_bytes(path, errors);
        return errors.size() == before;
    }

    // Makes the entries and streams them into the archive in their order. Pictures are
    // packed on worker threads, at most one a worker ahead of the writing, so memory holds
    // about one decoded and one packed picture a worker however many there are; fewer
    // pictures than workers share the spare ones.
    void write(const std::string& file, ArchiveFamily family, std::vector<Source>& sources) {
        std::vector<std::string> names;
        int pictures = 0;
        for (const Source& s : sources) {
            names.push_back(s.entry.name);
            pictures += s.make == kPackPicture;
        }
        const int workers = worker_count();
        const int per_picture = std::max(1, workers / std::max(1, pictures));
        std::vector<char> packed(sources.size());
        try {
            ArchiveStream archive;
            if (!begin_archive(archive, path_in_folder(out, file), family, names)) {
                fail_write(file);
                return;
            }
            run_in_order(
                sources.size(), workers,
                [&](size_t i) {
                    if (sources[i].make == kPackPicture)
                        packed[i] = picture(sources[i].path, sources[i].entry, per_picture);
                },
                [&](size_t i) {
                    Source& s = sources[i];
                    bool made = packed[i] == PICTURE_PACKED;
                    if (s.make != kPackPicture)
                        made = (this->*s.make)(s.path, s.entry);
                    else if (packed[i] == PICTURE_TOO_LARGE)
                        fail(s.path,
                             "larger than the engine takes (16384 a side, 256 MiB of pixels)");
                    else if (!made)
                        fail(s.path, "not a PNG picture");
                    if (made) add_archive_entry(archive, s.entry);
                    std::vector<uint8_t>().swap(s.entry.data);
                });
            if (!finish_archive(archive)) fail_write(file);
        } catch (const std::invalid_argument& e) {
            fail(file, e.what());
        } catch (const ReadError&) {
            fail_write(file);
        }
    }

    // Each copy replaces the last build's in one step: a failed one leaves that whole. A
    // voice or sound effect is copied only when the engine can play it.
    void copy_sounds(const std::string& from, const std::string& to) {
        const std::string from_folder = folder(from);
        const auto names = files_with(from_folder, ".ogg");
        if (names.empty()) return;
        make_folder(path_in_folder(out, to));
        for (const std::string& n : names) {
            ArchiveWriterEntry sound;
            if (!ogg(path_in_folder(from_folder, n), sound)) continue;
            const std::string target = path_in_folder(to, n);
            if (!write_file_atomic(path_in_folder(out, target), sound.data.data(),
                                   sound.data.size()))
                fail_write(target);
        }
    }

    // The game begins with the script _start: without one the player sees only the
    // missing-files box, and the game ends at the next key or click.
    void check_start_script(const std::string& script_folder) {
        std::vector<std::string> names = files_with(script_folder, from_sources ? ".s" : ".cmp");
        for (int i = 1; i <= 9; ++i)
            for (std::string& n : files_with(folder("append" + std::to_string(i)), ".cmp"))
                names.push_back(std::move(n));
        for (const std::string& n : names)
            if (stem(n) == "_START") return;
        warnings.push_back(
            std::string("start-up: no _start script (scripts/_start.S, or _START.CMP in "
                        "scripts/ or a patch folder): the game shows only the message \"") +
            cp932_to_utf8(kMissingFilesMessage) +
            "\" (files it needs to start are missing) on a black screen and ends at the next "
            "key or click");
    }

    // The number of the music a name stands for: a number alone, as music/ names a piece,
    // or BGMnn, as MUSIC n looks it up; 0 for none.
    static int music_number(const std::string& name) {
        const bool prefixed = name.rfind("BGM", 0) == 0;
        const std::string digits = prefixed ? name.substr(3) : name;
        if (digits.empty() || digits.size() > 5 ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return 0;
        const int n = std::stoi(digits);
        if (prefixed && music_name(digits, "BGM%02d") != name) return 0;
        return n;
    }

    // What a patch folder's files may be, for the warnings that name the others.
    static constexpr const char* PATCH_FOLDER_TAKES =
        "a patch folder takes compiled scripts (NAME.CMP), PNG pictures (.png) and Ogg voices "
        "(.ogg)";

    // The Ogg files of the patch folders, as named in warnings, with their names.
    std::vector<std::pair<std::string, std::string>> patch_sounds = {};

    // The engine plays a patch archive's Ogg files only as voices: one that the game names
    // as a sound effect or a music piece, and never as a voice, is not heard. `sounds` are
    // the names the built game's scripts play.
    void check_patch_sounds(ScriptSounds sounds) {
        if (patch_sounds.empty()) return;
        for (const std::string& n : files_with(folder("voice"), ".ogg"))
            sounds.voices.insert(stem(n));
        for (const std::string& n : files_with(folder("se"), ".ogg"))
            sounds.sound_effects.insert(stem(n));
        for (const auto& [file, name] : patch_sounds) {
            if (sounds.voices.count(name) != 0) continue;
            const std::string shown = cp932_to_utf8_escaped(name);
            if (sounds.sound_effects.count(name) != 0)
                warnings.push_back(file + ": played only as a voice: " + shown +
                                   " is a sound effect, and the engine plays sound effects from "
                                   "se/ alone: " +
                                   PATCH_FOLDER_TAKES);
            else if (const int n = music_number(name); n > 0)
                warnings.push_back(file + ": played only as a voice: " + shown + " names music " +
                                   std::to_string(n) +
                                   ", and the engine plays music from music/ and wady/ alone: " +
                                   PATCH_FOLDER_TAKES);
        }
    }

    // Nothing in a patch folder's subfolders is packed: each file under `path` is named. A
    // link to a folder is named once and not entered, since links back up would name the
    // same files over and over.
    void check_patch_subfolder(const std::string& shown, const std::string& path) {
        const bool link = is_link(path);
        if (folder_exists(path) && !link) {
            std::vector<std::string> names = list_folder(path);
            std::sort(names.begin(), names.end());
            for (const std::string& n : names)
                check_patch_subfolder(shown + "/" + cp932_to_utf8_escaped(n),
                                      path_in_folder(path, n));
        } else if (file_exists(path) || (link && folder_exists(path))) {
            warnings.push_back(shown + ": left out: a patch folder's subfolders are not read: " +
                               PATCH_FOLDER_TAKES);
        }
    }

    // A patch archive holds compiled scripts, PNG pictures and Ogg voices, and the engine
    // takes nothing else from it: every other file of a patch folder is named, and so are
    // the files of its subfolders; its Ogg files are kept for check_patch_sounds.
    void check_patch_folder(const std::string& name, const std::string& patch) {
        const std::string takes = PATCH_FOLDER_TAKES;
        std::vector<std::string> names = list_folder(patch);
        std::sort(names.begin(), names.end());
        for (const std::string& n : names) {
            const std::string path = path_in_folder(patch, n);
            const std::string file = name + "/" + cp932_to_utf8_escaped(n);
            if (!file_exists(path)) {
                check_patch_subfolder(file, path);
                continue;
            }
            if (ends_with_ignore_case(n, ".s"))
                warnings.push_back(file + ": not compiled or packed: " + takes +
                                   " (a build writes NAME.CMP beside each scripts/NAME.S)");
            else if (ends_with_ignore_case(n, ".mpg"))
                warnings.push_back(file +
                                   ": packed, but the engine never plays a movie from a patch "
                                   "archive, only from movies/: " +
                                   takes);
            else if (ends_with_ignore_case(n, ".ogg"))
                patch_sounds.emplace_back(file, stem(n));
            else if (!ends_with_ignore_case(n, ".cmp") && !ends_with_ignore_case(n, ".png"))
                warnings.push_back(file + ": left out: " + takes);
        }
    }

    // The temporaries a killed build left beside the files a build writes. Those of a
    // build still running are locked, and stay.
    void remove_killed_builds_temporaries() {
        const auto ending = [](std::string_view ext) {
            return [ext](std::string_view target) { return ends_with_ignore_case(target, ext); };
        };
        remove_write_temporaries(out, ending(".vsk"));
        remove_write_temporaries(path_in_folder(out, "vk_cv"), ending(".ogg"));
        remove_write_temporaries(path_in_folder(out, "vk_se"), ending(".ogg"));
        remove_write_temporaries(folder("scripts"), ending(".cmp"));
    }

    // False when nothing could be built at all.
    bool run() {
        if (!make_folder(out)) {
            fail(out, "cannot create the game folder: " + last_file_error());
            return false;
        }
        remove_killed_builds_temporaries();
        // Configuration record.
        const std::string config_path = path_in_folder(src, "config.txt");
        if (file_exists(config_path)) {
            std::string text;
            read_whole_file(config_path, text);
            std::vector<std::string> config_errors;
            build_config_record(text, record, config_errors);
            for (const std::string& e : config_errors)
                errors.push_back("config.txt " + e);
        }
        if (!write_file_atomic(path_in_folder(out, "_CONFIG.VSK"), record.data(), record.size()))
            fail_write("_CONFIG.VSK");

        const std::string script_folder = folder("scripts");
        from_sources = !files_with(script_folder, ".s").empty();
        check_start_script(script_folder);
        if (from_sources) {
            // Script sources go through the build tool's own compile and packing.
            build_script_folder(script_folder, out, true, record, errors, &warnings);
            flag_base = build_state.read_flag_total;
        } else {
            std::vector<Source> scripts;
            collect(script_folder, ".cmp", 0, scripts, &Builder::script);
            write("vk_scr.vsk", ArchiveFamily::script, scripts);
        }

        std::vector<Source> pictures;
        collect(folder("pictures"), ".png", 0, pictures, kPackPicture);
        write("vk_gra.vsk", ArchiveFamily::graphics, pictures);

        std::vector<Source> jpegs;
        collect(folder("jpeg"), ".jpg", 0, jpegs, &Builder::jpeg);
        collect(folder("jpeg"), ".jpeg", 0, jpegs, &Builder::jpeg);
        if (!jpegs.empty()) write("vk_jpg.vsk", ArchiveFamily::jpeg, jpegs);

        std::vector<Source> music;
        collect(folder("music"), ".ogg", 0, music, &Builder::ogg);
        for (Source& s : music)
            s.entry.name = music_name(s.entry.name, "BGM%02d");
        if (!music.empty()) write("vk_ogm.vsk", ArchiveFamily::media, music);

        std::vector<Source> streamed;
        collect(folder("wady"), ".wady", 0, streamed, &Builder::wady);
        for (Source& s : streamed)
            s.entry.name = music_name(s.entry.name, "M%02d");
        if (!streamed.empty()) write("vk_bgm.vsk", ArchiveFamily::media, streamed);

        std::vector<Source> movies;
        collect(folder("movies"), ".mpg", 0, movies, &Builder::mpeg);
        if (!movies.empty()) write("vk_anim.vsk", ArchiveFamily::media, movies);

        copy_sounds("voice", "vk_cv");
        copy_sounds("se", "vk_se");

        for (int i = 1; i <= 9; ++i) {
            const std::string append = folder("append" + std::to_string(i));
            if (!folder_exists(append)) continue;
            std::vector<Source> entries;
            collect(append, ".cmp", APPEND_SCRIPT, entries, &Builder::script);
            collect(append, ".png", APPEND_IMAGE, entries, kPackPicture);
            collect(append, ".ogg", APPEND_OGG, entries, &Builder::ogg);
            collect(append, ".mpg", APPEND_MOVIE, entries, &Builder::mpeg);
            check_patch_folder("append" + std::to_string(i), append);
            write("vk_apnd" + std::to_string(i) + ".vsk", ArchiveFamily::append, entries);
        }
        return true;
    }
};

}  // namespace

bool build_config_record(std::string_view text, std::vector<uint8_t>& record,
                         std::vector<std::string>& errors) {
    record.assign(CONFIG_RECORD_SIZE, 0);
    const size_t before = errors.size();
    int line_number = 0;
    for (const std::string& raw : split_lines(text)) {
        ++line_number;
        const std::string line = trim(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        auto error = [&](const std::string& what) {
            errors.push_back("line " + std::to_string(line_number) + ": " + what);
        };
        const size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error("expected name = value");
            continue;
        }
        std::string key = trim(std::string_view(line).substr(0, eq));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        int element = -1;  // -1: no index given
        if (const size_t open = key.find('['); open != std::string::npos) {
            if (key.back() != ']') {
                error("bad index in " + key);
                continue;
            }
            element = parse_int_or(key.substr(open + 1, key.size() - open - 2), -1);
            key = trim(key.substr(0, open));
            if (element < 0) {
                error("bad index");
                continue;
            }
        }
        const ConfigField* field = find_config_field(key);
        if (field == nullptr) {
            error("no field named " + key);
            continue;
        }
        if (element >= field->count) {
            error(key + " has " + std::to_string(field->count) + " elements");
            continue;
        }
        if (field->type == ConfigFieldType::text) {
            // A single text, or one element, is the whole value: a title may hold commas.
            std::vector<std::string> texts;
            if (field->count > 1 && element < 0) {
                if (!split_text_list(value, texts)) {
                    error("unmatched quote in " + key);
                    continue;
                }
            } else {
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                texts.push_back(value);
            }
            if (texts.size() > field->count) {
                error("wrong number of values for " + key);
                continue;
            }
            for (size_t k = 0; k < texts.size(); ++k) {
                const int e = element >= 0 ? element : static_cast<int>(k);
                const std::string named =
                    (field->count > 1 ? key + "[" + std::to_string(e) + "]" : key) + " \"" +
                    texts[k] + "\"";
                const auto sjis = utf8_to_cp932(texts[k]);
                if (!sjis) {
                    error(named + " is not representable in Shift-JIS");
                    break;
                }
                if (sjis->size() >= field->width) {
                    error(named + " is longer than " + std::to_string(field->width - 1) +
                          " bytes of Shift-JIS");
                    break;
                }
                store_config_text(record, *field, e, *sjis);
            }
            continue;
        }
        std::vector<int64_t> numbers;
        bool ok = true;
        int64_t low = 0;
        int64_t high = 0;
        value_range(field->type, low, high);
        for (const std::string& part : split_commas(value)) {
            int64_t v = 0;
            if (!parse_number(part, v)) {
                error("not a number: " + part);
                ok = false;
                break;
            }
            if (v < low || v > high) {
                error(part + " is out of range for " + key);
                ok = false;
                break;
            }
            numbers.push_back(v);
        }
        if (!ok) continue;
        const size_t per = field->type == ConfigFieldType::rect ? 4 : 1;
        const size_t elements = numbers.size() / per;
        if (numbers.size() % per != 0 || elements == 0 || (element >= 0 && elements != 1) ||
            elements > field->count) {
            error("wrong number of values for " + key);
            continue;
        }
        for (size_t k = 0; k < elements; ++k) {
            const int e = element >= 0 ? element : static_cast<int>(k);
            if (per == 4) {
                int32_t r[4];
                for (int j = 0; j < 4; ++j)
                    r[j] = static_cast<int32_t>(numbers[k * 4 + j]);
                store_config_rect(record, *field, e, r);
            } else {
                store_config_value(record, *field, e, numbers[k]);
            }
        }
    }
    return errors.size() == before;
}

bool make_game_folder(std::string_view src, std::string_view out, std::vector<std::string>& errors,
                      std::vector<std::string>* warnings, const std::vector<std::string>& without) {
    const size_t before = errors.size();
    if (!folder_exists(src)) {
        errors.push_back(cp932_to_utf8(src) + ": no such folder");
        return false;
    }
    Builder b{std::string(src), std::string(out), errors, without};
    // After a fatal error the record's fields are all 0: warnings would only bury it.
    if (b.run() && warnings != nullptr) {
        // The built folder is the game the player gets, unless an error left a part of it out.
        std::vector<std::string> names;
        if (errors.size() == before) {
            ScriptSounds sounds;
            names = check_script_names(out, b.from_sources, &sounds);
            b.check_patch_sounds(std::move(sounds));
        }
        *warnings = std::move(b.warnings);
        for (const std::string& w : check_game_source(src, b.record))
            warnings->push_back(cp932_to_utf8_escaped(w));
        for (std::string& w : names)
            warnings->push_back(std::move(w));
    }
    return errors.size() == before;
}

int run_make_game(int argc, char** argv) {
    const bool help =
        argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0);
    std::vector<std::string> without;
    int first = 1;
    while (first + 1 < argc && std::strcmp(argv[first], "--without") == 0) {
        without.push_back(from_os_path(argv[first + 1]));
        first += 2;
    }
    if (help || argc - first != 2) {
        std::fprintf(
            help ? stdout : stderr,
            "usage: vesk-mkgame [--without FOLDER ...] SOURCE-FOLDER GAME-FOLDER\n"
            "Builds a game folder (configuration record and archives) from a game\n"
            "source folder: config.txt, scripts/*.S or *.CMP, pictures/*.png, jpeg/*.jpg,\n"
            "music/*.ogg, wady/*.wady, movies/*.mpg, voice/*.ogg, se/*.ogg, append1-9/.\n"
            "--without leaves a folder of SOURCE out (--without music: no Ogg music).\n"
            "Warnings list the compile warnings (see vesk-build), what the game lacks for\n"
            "the system screens its scripts reach, a missing _start script, files of\n"
            "append1-9/ that the engine does not use, and each name a script gives a\n"
            "command (picture, definition, sound, music, movie, script, label) that the\n"
            "game lacks, at its line; they leave the exit status as it is. See\n"
            "docs/tools.md.\n");
        return help ? 0 : 2;
    }
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    const bool ok = make_game_folder(from_os_path(argv[first]), from_os_path(argv[first + 1]),
                                     errors, &warnings, without);
    for (const std::string& e : errors)
        std::fprintf(stderr, "vesk-mkgame: %s\n", e.c_str());
    for (const std::string& w : warnings)
        std::fprintf(stderr, "vesk-mkgame: warning: %s\n", w.c_str());
    return ok ? 0 : 1;
}

}  // namespace vesk
