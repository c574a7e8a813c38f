// Engine code reaches the operating system and the outside libraries only through
// src/platform/, and src/platform/ needs nothing of the engine: the includes of every source
// file under src/ are read and checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {
namespace {

namespace fs = std::filesystem;

// What an include directive names: the text between <> or "", or the macro that stands
// for it (FreeType names its headers by macros); empty for a line that is no include.
std::string included_name(std::string_view line) {
    // Skips leading blanks, requires '#', skips blanks again, then requires the word "include" and
    // skips the blanks after it; "  #  include <unistd.h>  // spaced" thus gives unistd.h, and a
    // line whose first non-blank is "//" gives "".
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos || line[at] != '#') return "";
    at = line.find_first_not_of(" \t", at + 1);
    if (at == std::string_view::npos || line.substr(at, 7) != "include") return "";
    at = line.find_first_not_of(" \t", at + 7);
    if (at == std::string_view::npos) return "";
    const char open = line[at];
    // A name opened by neither '<' nor '"' is a macro and runs up to the next blank, tab or slash,
    // so "#include FT_FREETYPE_H" gives FT_FREETYPE_H. When none follows, find_first_of yields
    // npos and substr stops at the end of the line.
    const char close = open == '<' ? '>' : open == '"' ? '"' : 0;
    if (close == 0) return std::string(line.substr(at, line.find_first_of(" \t/", at) - at));
    const size_t end = line.find(close, at + 1);
    // A bracket or quote that is never closed yields "", the same as no include at all.
    return end == std::string_view::npos ? "" : std::string(line.substr(at + 1, end - at - 1));
}

// substr clamps its length, so a prefix longer than the text compares unequal rather than
// throwing.
bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Headers of SDL, pixman, FreeType, fontconfig, libjpeg, libpng, zlib, libdeflate, Ogg
// Vorbis, libav and iconv, the POSIX headers beyond standard C and C++, and the signal headers
// (what a signal handler may touch is the platform's business).
bool is_system_or_library_header(const std::string& name) {
    // Matched at the start of the name: "SDL" covers both SDL.h and SDL2/..., "libav" and "libsw"
    // cover the libav* and libsw* folders such as libswscale/.
    static const char* const kPrefixes[] = {
        "SDL",   "pixman", "freetype/", "fontconfig/", "vorbis/", "ogg/", "libav",
        "libsw", "sys/",   "netinet/",  "arpa/",       "linux/",  "asm/",
    };
    // Matched whole. Standard C and C++ headers such as string.h, limits.h and cstdio are left
    // out, so they count as neither system nor library.
    static const char* const kHeaders[] = {
        "ft2build.h",  "jpeglib.h",    "jerror.h",   "jconfig.h", "jmorecfg.h", "turbojpeg.h",
        "png.h",       "pngconf.h",    "iconv.h",    "unistd.h",  "fcntl.h",    "dirent.h",
        "pthread.h",   "dlfcn.h",      "pwd.h",      "grp.h",     "spawn.h",    "strings.h",
        "poll.h",      "termios.h",    "glob.h",     "fnmatch.h", "libgen.h",   "sched.h",
        "semaphore.h", "syslog.h",     "utime.h",    "netdb.h",   "wordexp.h",  "langinfo.h",
        "regex.h",     "execinfo.h",   "features.h", "err.h",     "mqueue.h",   "aio.h",
        "zlib.h",      "libdeflate.h", "csignal",    "signal.h",
    };
    for (const char* p : kPrefixes)
        if (starts_with(name, p)) return true;
    for (const char* h : kHeaders)
        if (name == h) return true;
    // A macro include: only FreeType's headers are named so.
    return !name.empty() && name.find('.') == std::string::npos &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return c == '_' || std::isupper(static_cast<unsigned char>(c));
           });
}

// The engine folders beside src/platform/.
const std::vector<std::string>& engine_folders() {
    // Built once per process from the real tree: each direct subfolder of VESK_SOURCE_DIR/src
    // except platform. Listing order does not matter, since only membership is tested.
    static const std::vector<std::string> folders = [] {
        std::vector<std::string> out;
        for (const fs::directory_entry& e :
             fs::directory_iterator(fs::path(VESK_SOURCE_DIR) / "src"))
            if (e.is_directory() && e.path().filename() != "platform")
                out.push_back(e.path().filename().string());
        return out;
    }();
    return folders;
}

bool is_engine_header(const std::string& name) {
    // The appended "/" keeps a name like "shell.h" from matching the folder shell. A header with
    // no folder part is never an engine header.
    for (const std::string& folder : engine_folders())
        if (starts_with(name, folder + "/")) return true;
    return false;
}

// The engine expectations below depend on the tree: "shell/..." and "script/..." count only
// because src has folders with those names.
TEST(PlatformBoundary, IncludesAreToldApart) {
    struct Case {
        const char* line;
        const char* name;
        bool system;  // a library or POSIX header
        bool engine;  // a header of the engine's folders
    } cases[] = {
        {"#include <SDL.h>", "SDL.h", true, false},
        {"#include <SDL2/SDL_events.h>", "SDL2/SDL_events.h", true, false},
        {"#include <pixman.h>", "pixman.h", true, false},
        {"#include <ft2build.h>", "ft2build.h", true, false},
        {"#include FT_FREETYPE_H", "FT_FREETYPE_H", true, false},
        {"#include <fontconfig/fontconfig.h>", "fontconfig/fontconfig.h", true, false},
        {"#include <jpeglib.h>", "jpeglib.h", true, false},
        {"#include <png.h>", "png.h", true, false},
        {"#include <vorbis/vorbisfile.h>", "vorbis/vorbisfile.h", true, false},
        {"#include <ogg/ogg.h>", "ogg/ogg.h", true, false},
        {"#include <libavformat/avformat.h>", "libavformat/avformat.h", true, false},
        {"#include <libswscale/swscale.h>", "libswscale/swscale.h", true, false},
        {"  #  include <unistd.h>  // spaced", "unistd.h", true, false},
        {"#include <sys/stat.h>", "sys/stat.h", true, false},
        {"#include <iconv.h>", "iconv.h", true, false},
        {"#include <strings.h>", "strings.h", true, false},
        {"#include <csignal>", "csignal", true, false},
        {"#include <string.h>", "string.h", false, false},
        {"#include <limits.h>", "limits.h", false, false},
        {"#include <cstdio>", "cstdio", false, false},
        {"#include <filesystem>", "filesystem", false, false},
        {"#include \"platform/files.h\"", "platform/files.h", false, false},
        {"#include \"shell/config.h\"", "shell/config.h", false, true},
        {"#include \"script/compiler/driver.h\"", "script/compiler/driver.h", false, true},
        {"// #include <SDL.h> in a comment", "", false, false},
        {"#define INCLUDE 1", "", false, false},
    };
    // SCOPED_TRACE tags each failure with the source line, so one run reports every case that
    // fails.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string name = included_name(c.line);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(is_system_or_library_header(name), c.system);
        EXPECT_EQ(is_engine_header(name), c.engine);
    }
}

// Checks the boundary in both directions: a file under src/platform may not name an engine header,
// and any other file may not name a system or library header.
TEST(PlatformBoundary, OnlyThePlatformLayerReachesTheSystemAndItNeedsNoEngineHeader) {
    const fs::path src = fs::path(VESK_SOURCE_DIR) / "src";
    std::vector<std::string> crossings;
    int files = 0;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(src)) {
        const std::string ext = e.path().extension().string();
        if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        ++files;
        const fs::path relative = fs::relative(e.path(), src);
        // The first component of the path relative to src decides which side of the boundary the
        // file is on.
        const bool in_platform = *relative.begin() == "platform";
        std::ifstream in(e.path());
        std::string line;
        // Counting from 1 makes the reported positions match an editor's line numbers.
        for (int number = 1; std::getline(in, line); ++number) {
            const std::string name = included_name(line);
            if (name.empty()) continue;
            const bool crosses =
                in_platform ? is_engine_header(name) : is_system_or_library_header(name);
            // Crossings are collected rather than asserted one by one, so the final comparison
            // prints all of them together as "path:line: header".
            if (crosses)
                crossings.push_back(relative.string() + ":" + std::to_string(number) + ": " + name);
        }
    }
    // Without this, a wrong VESK_SOURCE_DIR would find no files and pass with nothing checked.
    ASSERT_GT(files, 0);  // the tree was found
    EXPECT_EQ(crossings, std::vector<std::string>{});
}

// Nor do the platform headers that the engine and the programs' mains include: what they
// include, the includer gets too.
TEST(PlatformBoundary, ThePlatformHeadersUsedOutsideReachNoSystem) {
    // Only the direct includes of each platform header used outside src/platform are read; headers
    // those headers include are not followed.
    const fs::path source = VESK_SOURCE_DIR;
    std::set<std::string> used;
    for (const char* folder : {"src", "tools"})
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(source / folder)) {
            const std::string ext = e.path().extension().string();
            const fs::path relative = fs::relative(e.path(), source);
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h") ||
                relative.string().rfind("src/platform/", 0) == 0)
                continue;
            std::ifstream in(e.path());
            for (std::string line; std::getline(in, line);)
                if (const std::string name = included_name(line); starts_with(name, "platform/"))
                    used.insert(name);
        }
    // An empty set would mean the walk matched nothing, and the loop below would then check
    // nothing.
    ASSERT_FALSE(used.empty());
    std::vector<std::string> crossings;
    for (const std::string& header : used) {
        // Includes of the form "platform/x.h" name files under src, so the header is opened there.
        std::ifstream in(source / "src" / header);
        for (std::string line; std::getline(in, line);)
            if (const std::string name = included_name(line); is_system_or_library_header(name))
                crossings.push_back(header + ": " + name);
    }
    EXPECT_EQ(crossings, std::vector<std::string>{});
}

}  // namespace
}  // namespace vesk
