#include "platform/process.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/files.h"
#include "platform/sjis.h"

namespace vesk {

ProcessState process_state;

namespace {

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

std::string user_config_folder() {
    std::string xdg = env("XDG_CONFIG_HOME");
    if (!xdg.empty()) return xdg + "/vesk";
    std::string home = env("HOME");
    if (home.empty()) {
        if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
            home = pw->pw_dir;
    }
    return home + "/.config/vesk";
}

void remove_temp_at_exit() {
    remove_temp_folder();
}

}  // namespace

std::string instance_lock_path() {
    if (!process_state.lock_path_override.empty()) return process_state.lock_path_override;
    std::string runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + "/vesk.lock";
    return user_config_folder() + "/vesk.lock";
}

bool acquire_single_instance() {
    if (process_state.lock_fd >= 0) return true;
    std::string path = instance_lock_path();
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    process_state.lock_fd = fd;
    return true;
}

void release_single_instance() {
    if (process_state.lock_fd < 0) return;
    ::flock(process_state.lock_fd, LOCK_UN);
    ::close(process_state.lock_fd);
    process_state.lock_fd = -1;
}

std::string make_temp_folder() {
    if (process_state.temp_os_path.empty()) {
        std::string base = env("TMPDIR");
        // The folder is handed to the engine as Shift-JIS text, so it must be spellable.
        if (base.empty() || from_os_path(base).empty()) base = "/tmp";
        std::string pattern = base + "/vesk-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) return {};
        ::chmod(pattern.c_str(), 0700);
        process_state.temp_os_path = pattern;
        static bool registered = false;
        if (!registered) registered = std::atexit(remove_temp_at_exit) == 0;
    }
    return from_os_path(process_state.temp_os_path) + "/";
}

void remove_temp_folder() {
    if (process_state.temp_os_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(process_state.temp_os_path, ec);
    process_state.temp_os_path.clear();
}

std::string executable_folder() {
    std::string path = executable_path();
    size_t slash = find_last_char(path, '/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string executable_file_name() {
    std::string path = executable_path();
    size_t slash = find_last_char(path, '/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vesk
