#include "platform/signals.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include "platform/signals_internal.h"

namespace vesk {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};

// A path the clean-up removes. Whoever moves `state` from live to taken owns the path: the
// handler then reads it while no thread may write it, and the slot is never used again (the
// program is ending).
enum : int { kFree, kFilling, kLive, kTaken };
struct LiveEntry {
    std::atomic<int> state{kFree};
    char path[PATH_MAX];
};

// A few writes are under way at once (an archive, a file written beside it, the font cache
// on its thread, a sound capture); the table has room to spare.
constexpr int kLiveTemporaries = 32;
LiveEntry live_temporaries[kLiveTemporaries];
LiveEntry temp_folder;
std::atomic<bool> stopping{false};
std::atomic<int> making{0};  // MakingTemporary objects alive

bool fill(LiveEntry& entry, const char* os_path) {
    const size_t length = std::strlen(os_path);
    if (length >= sizeof entry.path) return false;
    int expected = kFree;
    if (!entry.state.compare_exchange_strong(expected, kFilling)) return false;
    std::memcpy(entry.path, os_path, length + 1);
    entry.state.store(kLive);
    return true;
}

// Frees the entry unless the handler took it: the program then ends before anything could
// reuse it.
void release(LiveEntry& entry) {
    int expected = kLive;
    entry.state.compare_exchange_strong(expected, kFree);
}

bool take(LiveEntry& entry) {
    int expected = kLive;
    return entry.state.compare_exchange_strong(expected, kTaken);
}

// Empties the folder of `fd` with calls a signal handler may make (readdir allocates). A
// removal during the walk may hide entries from it, so it walks again until a walk removes
// nothing.
void empty_folder(int fd) {
    alignas(dirent64) char buffer[4096];
    for (int walk = 0; walk < 16; ++walk) {
        if (::lseek(fd, 0, SEEK_SET) != 0) return;
        bool removed = false;
        for (;;) {
            const ssize_t got = ::getdents64(fd, buffer, sizeof buffer);
            if (got <= 0) break;
            for (ssize_t at = 0; at < got;) {
                const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
                at += entry->d_reclen;
                const char* name = entry->d_name;
                if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
                if (::unlinkat(fd, name, 0) == 0 || ::unlinkat(fd, name, AT_REMOVEDIR) == 0)
                    removed = true;
            }
        }
        if (!removed) return;
    }
}

// Removes a folder and the files it holds.
void remove_folder(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    empty_folder(fd);
    ::close(fd);
    ::rmdir(path);
}

void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    // Another thread's handler is already ending the program.
    if (stopping.exchange(true)) {
        errno = saved_errno;
        return;
    }
    // A temporary being made on another thread is noted soon: wait for it, a while only. A
    // making that does not end in time (its thread held up) must not keep the program from
    // ending; that temporary may then stay, as after a kill.
    for (int naps = 0; making.load() > 0 && naps < 10000; ++naps) {  // 100 us each: 1 s
        const timespec nap{0, 100000};
        ::nanosleep(&nap, nullptr);
    }
    for (LiveEntry& entry : live_temporaries)
        if (take(entry)) ::unlink(entry.path);
    if (take(temp_folder)) remove_folder(temp_folder.path);
    struct sigaction plain {};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    ::sigaction(signal_number, &plain, nullptr);
    // Held back until the handler returns; then it ends the program as it would have.
    ::raise(signal_number);
    errno = saved_errno;
}

}  // namespace

void ignore_file_size_signal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void clean_up_on_stop_signals() {
    struct sigaction clean_up {};
    clean_up.sa_handler = on_stop_signal;
    sigemptyset(&clean_up.sa_mask);
    for (int s : kStopSignals)
        sigaddset(&clean_up.sa_mask, s);
    clean_up.sa_flags = SA_RESTART;
    for (int s : kStopSignals) {
        struct sigaction now {};
        if (::sigaction(s, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &clean_up, nullptr);
    }
}

MakingTemporary::MakingTemporary() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int s : kStopSignals)
        sigaddset(&stop, s);
    ::pthread_sigmask(SIG_BLOCK, &stop, &before_);
    making.fetch_add(1);
    if (!stopping.load()) return;
    // The clean-up has begun and may have passed the table by: the program ends at once.
    making.fetch_sub(1);
    for (;;)
        ::pause();
}

MakingTemporary::~MakingTemporary() {
    making.fetch_sub(1);
    // A clean-up waited for this one: the thread makes nothing more while it removes.
    while (stopping.load())
        ::pause();
    ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
}

int note_live_temporary(const char* os_path) {
    for (int i = 0; i < kLiveTemporaries; ++i)
        if (fill(live_temporaries[i], os_path)) return i;
    return -1;
}

void forget_live_temporary(int noted) {
    if (noted >= 0 && noted < kLiveTemporaries) release(live_temporaries[noted]);
}

void note_temp_folder(const char* os_path) {
    fill(temp_folder, os_path);
}

void forget_temp_folder() {
    release(temp_folder);
}

}  // namespace vesk
