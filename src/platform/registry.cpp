/*
 * Keeps per-user settings in one INI file. Each read loads the whole file; each write loads it,
 * sets one value and rewrites it through write_os_file_atomic. parse keeps lines that are not
 * values in raw form, so serialize writes comments back as they were. escape and unescape carry
 * control bytes and '%', and in names also '=' and a leading '[', as %XX. load lays the values of
 * failed writes over the file's, so they read back until a write succeeds and clears them.
 */
#include "platform/registry.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <vector>

#include "platform/error_box.h"
#include "platform/files.h"
#include "platform/sjis.h"

namespace vesk {

// This holds the file override, the values of failed writes and the once-only failure report;
// set_registry_file resets all of it.
RegistryState registry_state;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

// Unlike the per-user folder in the process layer, this returns the base without "/vesk".
std::string config_home() {
    std::string xdg = env("XDG_CONFIG_HOME");
    if (!xdg.empty()) return xdg;
    std::string home = env("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr) {
            home = pw->pw_dir;
        }
    }
    return home + "/.config";
}

// Creates every missing folder above the file; empty, or the system's reason why one could
// not be made.
std::string make_parent_folders(const std::string& file) {
    // The search starts at index 1 so a leading '/' never asks for an empty name. For
    // "/h/u/.config/vesk/registry.ini" it makes "/h", "/h/u", "/h/u/.config" and
    // "/h/u/.config/vesk", but never the file itself.
    for (size_t slash = file.find('/', 1); slash != std::string::npos;
         slash = file.find('/', slash + 1)) {
        std::string dir = file.substr(0, slash);
        // Mode 0700 applies only to folders made here; existing ones keep theirs.
        if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return std::error_code(errno, std::generic_category()).message();
    }
    return {};
}

// Line breaks and other control bytes would break the file's lines; they and the escape
// byte itself are written as %XX. In names also '=' and a leading '[' (which would start a
// section). None of these bytes can be a Shift-JIS trail byte, so a byte walk is safe.
std::string escape(std::string_view s, bool is_name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        // For example, name "a=b" becomes "a%3Db". In a value '=' stays as it is, because parse
        // splits a line at its first '='.
        if (c < 0x20 || c == 0x7F || c == '%' || (is_name && (c == '=' || (i == 0 && c == '[')))) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it is copied as it stands.
        if (s[i] == '%' && i + 2 < s.size() && hex_value(s[i + 1]) >= 0 &&
            hex_value(s[i + 2]) >= 0) {
            // For example, "%3D" gives 3 * 16 + 13 = 61, which is '='.
            out += static_cast<char>(hex_value(s[i + 1]) * 16 + hex_value(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

struct IniLine {
    bool is_value = false;
    std::string name;   // unescaped
    std::string value;  // unescaped
    std::string raw;    // lines that are not values are kept as they were
};

struct IniSection {
    bool has_header = false;  // the lines before the first header have none
    std::string name;
    std::vector<IniLine> lines;
};

using IniFile = std::vector<IniSection>;

IniFile parse(const std::string& text) {
    // The file starts with one section without a header, holding the lines before the first
    // header; serialize writes them back without one.
    IniFile file(1);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // A last line without '\n' is still read, and text that ends in '\n' adds no empty line.
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // The header ends at the line's last ']': "[A]x" names section "A" and is written back as
        // "[A]".
        size_t close = line.rfind(']');
        // A '[' line without any ']' falls through and becomes a value or raw line.
        if (!line.empty() && line[0] == '[' && close != std::string::npos) {
            IniSection section;
            section.has_header = true;
            section.name = unescape(std::string_view(line).substr(1, close - 1));
            file.push_back(std::move(section));
            continue;
        }
        IniLine entry;
        size_t eq = line.find('=');
        if (eq != std::string::npos) {
            entry.is_value = true;
            entry.name = unescape(std::string_view(line).substr(0, eq));
            entry.value = unescape(std::string_view(line).substr(eq + 1));
        } else {
            entry.raw = line;
        }
        // Each line goes to the section opened most recently.
        file.back().lines.push_back(std::move(entry));
    }
    return file;
}

std::string serialize(const IniFile& file) {
    std::string out;
    for (const IniSection& section : file) {
        if (section.has_header) out += "[" + escape(section.name, false) + "]\n";
        for (const IniLine& line : section.lines) {
            if (line.is_value) {
                out += escape(line.name, true) + "=" + escape(line.value, false) + "\n";
            } else {
                // Every line is written with '\n', so lines that ended in CRLF come back with LF
                // only.
                out += line.raw + "\n";
            }
        }
    }
    return out;
}

// A section is a subkey of the key path; an empty section means the key itself.
std::string section_name(const RegistryKey& key, std::string_view section) {
    // Trailing backslashes are dropped: key "Software\X\" with section "Y" gives "Software\X\Y".
    std::string name = key.key_path;
    while (!name.empty() && find_last_char(name, '\\') == name.size() - 1)
        name.pop_back();
    if (!section.empty()) {
        if (!name.empty()) name += '\\';
        name += section;
    }
    return name;
}

IniSection* find_section(IniFile& file, std::string_view name) {
    for (IniSection& s : file) {
        // The leading section without a header never matches. When a header repeats, the first one
        // wins.
        if (s.has_header && equals_ignore_case(s.name, name)) return &s;
    }
    return nullptr;
}

const std::string* find_value(const RegistryKey& key, std::string_view section,
                              std::string_view name, IniFile& file) {
    IniSection* s = find_section(file, section_name(key, section));
    if (s == nullptr) return nullptr;
    for (const IniLine& line : s->lines) {
        if (line.is_value && equals_ignore_case(line.name, name)) return &line.value;
    }
    return nullptr;
}

// Sets a value in the file's text, adding its section and name where missing.
void set_value(IniFile& file, const std::string& section, std::string_view name,
               std::string_view value) {
    // A missing section is added at the end of the file.
    IniSection* s = find_section(file, section);
    if (s == nullptr) {
        IniSection added;
        added.has_header = true;
        added.name = section;
        file.push_back(std::move(added));
        s = &file.back();
    }
    IniLine* target = nullptr;
    for (IniLine& line : s->lines) {
        if (line.is_value && equals_ignore_case(line.name, name)) {
            target = &line;
            break;
        }
    }
    if (target == nullptr) {
        IniLine added;
        added.is_value = true;
        added.name = std::string(name);
        // Before any trailing blank lines of the section, so sections stay apart.
        auto at = s->lines.end();
        // For lines "a=1", "b=2", "", "", the new value goes right after "b=2".
        while (at != s->lines.begin() && !(at - 1)->is_value && (at - 1)->raw.empty())
            --at;
        // The pointer is taken from insert's result, since the insert can move the section's
        // lines.
        target = &*s->lines.insert(at, std::move(added));
    }
    // An existing name keeps the case it has in the file; only its value changes.
    target->value = std::string(value);
}

// The file as it stands, with the values this run could not write over it. A file that
// is missing, or no regular file, reads as empty.
IniFile load(const std::string& path) {
    std::string text;
    IniFile file = parse(read_whole_os_file(path, text) ? text : std::string());
    // The unwritten values are laid over every load, so both reads and the next write see them.
    for (const RegistryValue& v : registry_state.unwritten)
        set_value(file, v.section, v.name, v.value);
    return file;
}

// The value holds for the rest of the run; the player hears of it once.
void keep_unwritten(const std::string& path, const std::string& section, std::string_view name,
                    std::string_view value, const std::string& why) {
    RegistryState& rs = registry_state;
    // There is one entry per section and name, matched ignoring case; a later failure replaces its
    // value.
    auto it = std::find_if(rs.unwritten.begin(), rs.unwritten.end(), [&](const RegistryValue& v) {
        return equals_ignore_case(v.section, section) && equals_ignore_case(v.name, name);
    });
    if (it == rs.unwritten.end()) it = rs.unwritten.insert(it, {section, std::string(name), ""});
    it->value = std::string(value);
    // Only the first failure is reported; set_registry_file clears this flag.
    if (rs.write_failure_reported != 0) return;
    rs.write_failure_reported = 1;
    print_diagnostic("vesk: cannot write " + from_os_text_for_message(path) + ": " +
                     from_os_text_for_message(why) +
                     "; changed settings hold only until the game ends");
}

}  // namespace

std::string registry_file_path() {
    if (!registry_state.file_override.empty()) return registry_state.file_override;
    return config_home() + "/vesk/registry.ini";
}

void set_registry_file(std::string os_path) {
    registry_state = RegistryState{};
    registry_state.file_override = std::move(os_path);
}

void remove_registry_temporaries() {
    const std::string path = registry_file_path();
    const size_t slash = path.rfind('/');
    // A path without a slash, such as "registry.ini", gives folder "." and the path itself as the
    // file name.
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    // Only leftovers whose target is this file's name are removed.
    remove_os_write_temporaries(folder,
                                [&file](std::string_view target) { return target == file; });
}

RegistryKey open_registry_key(std::string_view key_path) {
    return RegistryKey{std::string(key_path)};
}

std::string read_registry_string(const RegistryKey& key, std::string_view section,
                                 std::string_view name, std::string_view fallback) {
    // Every read loads the file again, so it sees changes made by other writers.
    IniFile file = load(registry_file_path());
    const std::string* v = find_value(key, section, name, file);
    return v != nullptr ? *v : std::string(fallback);
}

int32_t read_registry_int(const RegistryKey& key, std::string_view section, std::string_view name,
                          int32_t fallback) {
    IniFile file = load(registry_file_path());
    const std::string* v = find_value(key, section, name, file);
    // A text that does not parse yields the fallback, through parse_int_or.
    return v != nullptr ? parse_int_or(*v, fallback) : fallback;
}

void write_registry_string(const RegistryKey& key, std::string_view section, std::string_view name,
                           std::string_view value) {
    const std::string path = registry_file_path();
    IniFile file = load(path);
    // The same full name goes into the file and, on failure, into the unwritten list.
    const std::string full = section_name(key, section);
    set_value(file, full, name, value);
    const std::string text = serialize(file);
    std::string why = make_parent_folders(path);
    if (why.empty()) {
        if (write_os_file_atomic(path, text.data(), text.size())) {
            // load had already laid the unwritten values into this text, so the write stored them
            // all.
            registry_state.unwritten.clear();  // they are in the file now
            return;
        }
        why = last_file_error();
    }
    // Both a folder failure and a write failure end here, keeping the value in memory.
    keep_unwritten(path, full, name, value, why);
}

void write_registry_int(const RegistryKey& key, std::string_view section, std::string_view name,
                        int32_t value) {
    // The integer is stored as decimal text; -5 becomes "-5".
    write_registry_string(key, section, name, std::to_string(value));
}

}  // namespace vesk
