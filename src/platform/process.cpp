/*
 * Manages this process's footprint on the system, sharing its state through the global
 * process_state. It holds an flock on a lock file to keep a single instance. It makes a private
 * temporary folder with mkdtemp, locks it through an owner.lock file inside it, and reports it to
 * the stop-signal clean-up. It removes folders of that kind left by runs that never cleaned up,
 * and it gives the executable's folder and file name. remove_abandoned_temp_folders looks beside
 * the folder that make_temp_folder made, so it does nothing until that call succeeds.
 */
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/files.h"
#include "platform/files_internal.h"
#include "platform/signals_internal.h"
#include "platform/sjis.h"

namespace vesk {

// Lock descriptors stay -1 until a lock is held, and temp_os_path stays empty until a folder is
// made; every function here tests these values.
ProcessState process_state;

namespace {

// An unset variable and an empty one both come back empty, and callers treat the two alike.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

// Uses $XDG_CONFIG_HOME/vesk when that is non-empty; otherwise uses $HOME/.config/vesk, falling
// back to the password database's home folder when HOME is empty.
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

// The private folders are vesk-XXXXXX, as mkdtemp names them, and hold this file locked while
// their program runs: a folder without it is not one of ours.
constexpr std::string_view kTempFolderPrefix = "vesk-";
// The leading slash makes this a file inside the folder once it is appended to the folder's path.
constexpr const char* kTempFolderLock = "/owner.lock";

// Because && stops early, the second substr, which would throw on a name shorter than the prefix,
// is never reached for such a name.
bool is_temp_folder_name(std::string_view name) {
    return name.substr(0, kTempFolderPrefix.size()) == kTempFolderPrefix &&
           is_random_part(name.substr(kTempFolderPrefix.size()));
}

// Makes a locked private folder in `base`; the system's reason in `why` when it cannot.
bool make_locked_folder(const std::string& base, int& why) {
    // A try is repeated only when another program's clean-up locked the lock file first; if all
    // eight tries lose that way, the failure reads as EEXIST.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Both names come before the making, in which nothing may allocate: mkdtemp fills in
        // the folder's, and the lock's is then spelled to match.
        std::string folder = base + "/vesk-XXXXXX";
        // The lock path is spelled from the template, so its length already fits the finished
        // name.
        std::string lock = folder + kTempFolderLock;
        int fd = -1;
        {
            // The clean-up on a stop signal must know the folder as soon as it is there.
            const MakingTemporary making;
            // mkdtemp rewrites the X's inside the folder's own buffer.
            if (::mkdtemp(folder.data()) == nullptr) {
                why = errno;
                return false;
            }
            // mkdtemp keeps the length, so copying the folder's characters over the start turns
            // "/tmp/vesk-XXXXXX/owner.lock" into "/tmp/vesk-abc123/owner.lock" without allocating.
            std::copy(folder.begin(), folder.end(), lock.begin());
            ::chmod(folder.c_str(), 0700);
            // O_EXCL and O_NOFOLLOW make the lock a new file created here, never an existing file
            // or a link.
            fd = ::open(lock.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            // The empty folder is removed so that no unlocked folder of this kind is left behind.
            if (fd < 0) {
                why = errno;
                ::rmdir(folder.c_str());
                return false;
            }
            // Another program's clean-up that locked it first removes the folder: make another.
            if (!lock_new_file(fd)) {
                ::close(fd);
                // The folder belongs to the clean-up that locked it; only the descriptor is closed
                // here.
                continue;
            }
            // The folder is noted inside the making, so a stop signal that arrives right after
            // mkdtemp still finds it.
            note_temp_folder(folder.c_str());
        }
        // This is assigned only after the making ends, because a string assignment may allocate.
        process_state.temp_os_path = folder;
        process_state.temp_lock_fd = fd;
        return true;
    }
    why = EEXIST;
    return false;
}

}  // namespace

// The override wins, then $XDG_RUNTIME_DIR, then the per-user configuration folder.
std::string instance_lock_path() {
    if (!process_state.lock_path_override.empty()) return process_state.lock_path_override;
    std::string runtime = env("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + "/vesk.lock";
    return user_config_folder() + "/vesk.lock";
}

// A second call while the lock is held changes nothing. Only EWOULDBLOCK counts as another
// instance; any other flock error lets the program run.
bool acquire_single_instance() {
    if (process_state.lock_fd >= 0) return true;
    std::string path = instance_lock_path();
    std::error_code ec;
    // Errors are ignored here; if the folder is still missing, the open fails and the result is
    // true.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    // LOCK_NB makes a lock held elsewhere fail at once instead of waiting.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        bool held = errno == EWOULDBLOCK;
        ::close(fd);
        return !held;
    }
    // The descriptor stays open, because closing it would drop the lock.
    process_state.lock_fd = fd;
    return true;
}

void release_single_instance() {
    // A second call, or a call with nothing held, does nothing.
    if (process_state.lock_fd < 0) return;
    ::flock(process_state.lock_fd, LOCK_UN);
    ::close(process_state.lock_fd);
    process_state.lock_fd = -1;
}

std::string make_temp_folder() {
    // Only a call made while no folder exists tries again; later calls return the same path. The
    // failure text joins each place tried, for example "TMPDIR tmp: not an absolute path; /tmp:
    // Permission denied".
    if (process_state.temp_os_path.empty()) {
        std::string failure;
        const auto tried = [&failure](const std::string& where, const std::string& why) {
            failure += (failure.empty() ? "" : "; ") + where + ": " + why;
        };
        int why = 0;
        bool made = false;
        const std::string tmpdir = env("TMPDIR");
        if (!tmpdir.empty()) {
            if (tmpdir.front() != '/')  // it would move with the current folder
                tried("TMPDIR " + tmpdir, "not an absolute path");
            else if (from_os_path(tmpdir).empty())  // the engine names its files in Shift-JIS
                tried("TMPDIR " + tmpdir, "not a name the game's text can hold");
            else if (!(made = make_locked_folder(tmpdir, why)))
                tried("TMPDIR " + tmpdir, std::system_category().message(why));
        }
        // /tmp is not tried a second time when TMPDIR was exactly "/tmp".
        if (!made && tmpdir != "/tmp" && !(made = make_locked_folder("/tmp", why)))
            tried("/tmp", std::system_category().message(why));
        process_state.temp_folder_failure = made ? std::string() : failure;
        if (!made) return {};
        static bool registered = false;
        // Registration happens once per process even when the folder is later removed and made
        // again; a failed atexit is retried on the next make.
        if (!registered) registered = std::atexit(remove_temp_at_exit) == 0;
    }
    return from_os_path(process_state.temp_os_path) + "/";
}

void remove_temp_folder() {
    // remove_all's errors are ignored; the lock is closed and the state cleared either way.
    if (process_state.temp_os_path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(process_state.temp_os_path, ec);
    // Forgotten only now: a stop signal during the removal finishes it.
    forget_temp_folder();
    if (process_state.temp_lock_fd >= 0) ::close(process_state.temp_lock_fd);
    process_state.temp_lock_fd = -1;
    process_state.temp_os_path.clear();
}

void remove_abandoned_temp_folders() {
    const std::string& own = process_state.temp_os_path;
    const size_t slash = own.rfind('/');
    if (slash == std::string::npos) return;
    // For example, "/tmp/vesk-abc123" gives base "/tmp", and a folder directly under the root
    // gives "/".
    const std::string base = slash == 0 ? std::string("/") : own.substr(0, slash);
    DIR* d = ::opendir(base.c_str());
    if (d == nullptr) return;
    std::vector<std::string> found;
    // Names are gathered first and the directory is closed before any removal, so the removals
    // cannot disturb the readdir walk.
    while (const dirent* e = ::readdir(d))
        if (is_temp_folder_name(e->d_name)) found.push_back(own.substr(0, slash + 1) + e->d_name);
    ::closedir(d);
    for (const std::string& folder : found) {
        struct stat st;
        // This skips the program's own folder, anything that is not a real directory (lstat does
        // not follow links) and folders of other users.
        if (folder == own || ::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        // remove_unless_held is given the folder's lock file and the removal to run on it.
        remove_unless_held(folder + kTempFolderLock, [&folder] {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        });
    }
}

std::string executable_folder() {
    std::string path = executable_path();
    size_t slash = find_last_char(path, '/');
    // The trailing slash is kept: "/opt/game/vesk" gives "/opt/game/", and a path without a slash
    // gives an empty string.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string executable_file_name() {
    std::string path = executable_path();
    size_t slash = find_last_char(path, '/');
    // A path without a slash is already the file name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace vesk
