#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/encoding.h"
#include "platform/errors.h"
#include "platform/files_internal.h"
#include "platform/signals_internal.h"
#include "platform/sjis.h"

namespace vesk {

namespace {

// errno of this thread's last failure, for last_file_error().
thread_local int file_error = 0;

// Keeps `code` as the reason of the failure being reported (EIO when the system gave none);
// false, so that a failing path can return it.
bool note_failure(int code) {
    file_error = code != 0 ? code : EIO;
    return false;
}

// The reason for an engine path that gave no operating-system path.
bool note_path_failure(std::string_view path) {
    return note_failure(path.empty() ? ENOENT : EILSEQ);
}

// A device or a pipe (links followed), which a write goes into instead of replacing it.
bool is_device_or_pipe(const std::string& os) {
    struct stat st;
    return ::stat(os.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// The descriptor of this process that `os` names through /proc (/dev/stdout, /dev/fd/N,
// /proc/self/fd/N, or a link to one of them), or -1. Opening such a path would open the
// file behind the descriptor anew, and renaming over it would replace the link itself.
int named_descriptor(std::string os) {
    const std::string own = "/proc/" + std::to_string(::getpid()) + "/fd";
    for (int links = 0; links < 40; ++links) {
        const size_t slash = os.rfind('/');
        const std::string folder = slash == std::string::npos ? "."
                                   : slash == 0               ? "/"
                                                              : os.substr(0, slash);
        const std::string name = slash == std::string::npos ? os : os.substr(slash + 1);
        char real[PATH_MAX];
        if (::realpath(folder.c_str(), real) == nullptr) return -1;
        if (real == own && !name.empty() && name.size() < 10 &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::stoi(name);
        char target[PATH_MAX];
        const ssize_t n = ::readlink(os.c_str(), target, sizeof target - 1);
        if (n <= 0) return -1;
        target[n] = 0;
        os = target[0] == '/' ? std::string(target) : std::string(real) + "/" + target;
    }
    return -1;
}

// Opens a path written without a temporary: a descriptor of this process (a shell's
// redirect), a device or a pipe; nothing for any other path. A descriptor is written through a
// copy of it, at its own place and with its own append flag, as the program's own output
// would be. A pipe nobody reads fails at once instead of holding the writer. -1 with the
// reason noted.
std::optional<int> open_in_place(const std::string& os) {
    if (const int named = named_descriptor(os); named >= 0) {
        const int fd = ::fcntl(named, F_DUPFD_CLOEXEC, 0);
        if (fd < 0) note_failure(errno);
        return fd;
    }
    if (!is_device_or_pipe(os)) return std::nullopt;
    const int fd = ::open(os.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        note_failure(errno);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        note_failure(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

// A name for the temporary of an atomic write of `os`: TARGET.tmp-XXXXXX. False with the
// reason noted.
bool temporary_name(const std::string& os, std::string& tmp) {
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kRandomPart];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return note_failure(errno);
    tmp = os + ".tmp-";
    for (unsigned char r : random)
        tmp += kLetters[r % (sizeof kLetters - 1)];
    return true;
}

// Makes the temporary an atomic write of `os` fills, with the mode the finished file is to
// have: that of the file it replaces, or for a new file what the umask leaves of 0666, as any
// program's new file gets. It is locked while it lives: another program's clean-up of
// interrupted writes passes a locked one by. It is noted for the tools' clean-up on a stop
// signal (`noted`). -1 with the reason noted.
int make_write_temporary(const std::string& os, std::string& tmp, int& noted) {
    struct stat old;
    const bool replaces = ::stat(os.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    int why = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Named before the making, in which nothing may allocate.
        if (!temporary_name(os, tmp)) return -1;
        const MakingTemporary making;
        // The kernel takes the umask (and a folder's default ACL) off 0666, as for `touch`.
        const int fd = ::open(tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            why = errno;
            break;
        }
        if (replaces && ::fchmod(fd, old.st_mode & 0777) != 0) {
            why = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            break;
        }
        if (!lock_new_file(fd)) {
            ::close(fd);
            continue;
        }
        noted = note_live_temporary(tmp.c_str());
        return fd;
    }
    note_failure(why);
    return -1;
}

void remove_write_temporary(const std::string& tmp, int& noted) {
    ::unlink(tmp.c_str());
    forget_live_temporary(noted);
    noted = -1;
}

// Ends a write into `fd`, made by make_write_temporary (`tmp`) or opened in place (`tmp`
// empty), after `why` (0: no failure so far): the temporary is flushed and renamed over `os`,
// or removed when it cannot be. It is closed only then: its lock holds until it has its
// name, so that another program's clean-up of interrupted writes cannot remove it in between.
// A `cancel` seen before the rename stops the write. The first step's failure, or 0.
int finish_write(int fd, int why, const std::string& tmp, const std::string& os, int& noted,
                 const std::atomic<bool>* cancel) {
    const bool in_place = tmp.empty();
    if (why == 0 && !in_place && ::fsync(fd) != 0) why = errno;
    if (why == 0 && cancel != nullptr && cancel->load()) why = ECANCELED;
    if (why == 0 && !in_place && ::rename(tmp.c_str(), os.c_str()) != 0) why = errno;
    if (why != 0 && !in_place) remove_write_temporary(tmp, noted);
    forget_live_temporary(noted);
    noted = -1;
    // Once the synced temporary has its name the write is done: a failing close then
    // changes nothing on disk, and a write in place has no other check of its last bytes.
    if (::close(fd) != 0 && why == 0 && in_place) why = errno;
    return why;
}

bool os_exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

// The entry of `dir` whose name equals `name` ignoring ASCII case, or empty. The exact
// spelling wins over other spellings, so the answer never depends on the listing order.
std::string find_ignoring_case(const std::string& dir, const std::string& name) {
    DIR* d = ::opendir(dir.empty() ? "." : dir.c_str());
    if (d == nullptr) return {};
    std::string found;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
        if (found.empty() && ::strcasecmp(e->d_name, name.c_str()) == 0) found = e->d_name;
    }
    ::closedir(d);
    return found;
}

// Matches each component of a UTF-8 path ignoring case where the exact spelling is absent.
std::string resolve_case(const std::string& path) {
    if (path.empty() || os_exists(path)) return path;
    std::string out;
    size_t i = 0;
    if (path[0] == '/') {
        out = "/";
        i = 1;
    }
    while (i <= path.size()) {
        size_t slash = path.find('/', i);
        if (slash == std::string::npos) slash = path.size();
        std::string comp = path.substr(i, slash - i);
        std::string candidate = out + comp;
        if (!comp.empty() && comp != "." && comp != ".." && !os_exists(candidate)) {
            std::string dir = out.empty() ? "." : out;
            std::string match = find_ignoring_case(dir, comp);
            // Not there at all: the rest stays as given below the folders found so far, so
            // a new file can still be made in a folder spelled in another case.
            if (match.empty()) return out + path.substr(i);
            candidate = out + match;
        }
        out = candidate;
        if (slash < path.size()) out += '/';
        i = slash + 1;
    }
    return out;
}

int open_flags(FileMode mode) {
    switch (mode) {
        case FileMode::read:
            return O_RDONLY;
        case FileMode::write:
            return O_WRONLY | O_CREAT | O_TRUNC;
        case FileMode::read_write:
            return O_RDWR;
    }
    return O_RDONLY;
}

}  // namespace

std::string to_os_path(std::string_view path) {
    std::string slashed = replace_char(path, '\\', '/');
    std::string utf8 = cp932_to_utf8(slashed);
    if (utf8.find('?') != std::string::npos && slashed.find('?') == std::string::npos) return {};
    return resolve_case(utf8);
}

std::string from_os_path(std::string_view os_path) {
    auto r = utf8_to_cp932(os_path);
    return r ? *r : std::string();
}

std::string from_os_text_for_message(std::string_view os_text) {
    if (auto r = utf8_to_cp932(os_text)) return *r;
    std::string shown(os_text);
    for (char& c : shown)
        if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return shown;
}

File::~File() {
    close();
}

File::File(File&& other) noexcept : fd_(other.fd_), name_(std::move(other.name_)) {
    other.fd_ = -1;
}

File& File::operator=(File&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        name_ = std::move(other.name_);
        other.fd_ = -1;
    }
    return *this;
}

File File::try_open(std::string_view path, FileMode mode) {
    File f = try_open_os(to_os_path(path), mode);
    f.name_ = std::string(path);
    return f;
}

File File::try_open_os(const std::string& os_path, FileMode mode) {
    File f;
    if (os_path.empty()) {
        note_failure(ENOENT);
        return f;
    }
    // Without O_NONBLOCK a named pipe would block the open until some other program opened
    // its other end.
    const int fd = ::open(os_path.c_str(), open_flags(mode) | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) {
        note_failure(errno);
        return f;
    }
    f.fd_ = fd;
    f.name_ = os_path;
    // A pipe, device or folder read as a file would block, or read as endless or empty
    // data. Writing to one is left to the caller (a tool's output may be /dev/null).
    struct stat st;
    const bool known = ::fstat(fd, &st) == 0;
    if (!known) {
        note_failure(errno);
    } else if (mode != FileMode::write && !S_ISREG(st.st_mode)) {
        note_failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return f;
        note_failure(errno);
    }
    f.close();
    return f;
}

File File::open(std::string_view path, FileMode mode) {
    File f = try_open(path, mode);
    if (!f.is_open()) throw FileOpenError("Cannot open file \"" + std::string(path) + "\"");
    return f;
}

size_t File::read_some(void* buffer, size_t size) {
    if (fd_ < 0) return 0;
    size_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < size) {
        ssize_t r = ::read(fd_, p + done, size - done);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) note_failure(errno);
        if (r <= 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

void File::read_exact(void* buffer, size_t size) {
    if (read_some(buffer, size) != size) throw ReadError("Stream read error: " + name_);
}

void File::write_all(const void* buffer, size_t size) {
    if (!try_write_all(buffer, size)) throw ReadError("Stream write error: " + name_);
}

// Writes all `size` bytes at `position`, or with -1 at the file's own position; false with
// the reason noted.
static bool write_fully(int fd, const void* buffer, size_t size, int64_t position) {
    if (fd < 0) return note_failure(EBADF);
    size_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < size) {
        const ssize_t r = position < 0 ? ::write(fd, p + done, size - done)
                                       : ::pwrite(fd, p + done, size - done,
                                                  position + static_cast<int64_t>(done));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return note_failure(r < 0 ? errno : ENOSPC);  // nothing taken: no room
        done += static_cast<size_t>(r);
    }
    return true;
}

bool File::try_write_all(const void* buffer, size_t size) {
    return write_fully(fd_, buffer, size, -1);
}

bool File::try_write_at(int64_t position, const void* buffer, size_t size) {
    return write_fully(fd_, buffer, size, position);
}

int64_t File::rewritable_position() const {
    struct stat st;
    const int flags = fd_ >= 0 ? ::fcntl(fd_, F_GETFL) : -1;
    if (flags < 0 || (flags & O_APPEND) != 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    return ::lseek(fd_, 0, SEEK_CUR);
}

void File::seek(int64_t position) {
    if (fd_ >= 0) ::lseek(fd_, position, SEEK_SET);
}

int64_t File::position() const {
    return fd_ >= 0 ? ::lseek(fd_, 0, SEEK_CUR) : -1;
}

int64_t File::size() const {
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
    return st.st_size;
}

void File::truncate(int64_t size) {
    if (fd_ < 0 || ::ftruncate(fd_, size) != 0) {
        note_failure(fd_ < 0 ? EBADF : errno);
        throw ReadError("Stream write error: " + name_);
    }
}

void File::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

AtomicFile::~AtomicFile() {
    discard();
}

AtomicFile::AtomicFile(AtomicFile&& other) noexcept
    : file_(std::move(other.file_)),
      temp_(std::move(other.temp_)),
      target_(std::move(other.target_)),
      noted_(other.noted_) {
    other.temp_.clear();
    other.noted_ = -1;
}

AtomicFile& AtomicFile::operator=(AtomicFile&& other) noexcept {
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        temp_ = std::move(other.temp_);
        target_ = std::move(other.target_);
        noted_ = other.noted_;
        other.temp_.clear();
        other.noted_ = -1;
    }
    return *this;
}

AtomicFile AtomicFile::create(std::string_view path) {
    AtomicFile a;
    const std::string os = to_os_path(path);
    if (os.empty()) {
        note_path_failure(path);
        return a;
    }
    a.file_.name_ = std::string(path);
    a.target_ = os;
    if (const std::optional<int> fd = open_in_place(os)) {
        a.file_.fd_ = *fd;  // no temporary: commit() only closes it
        return a;
    }
    // The same temporary name as write_os_file_atomic, so start-up clears an interrupted one.
    std::string tmp;
    const int fd = make_write_temporary(os, tmp, a.noted_);
    if (fd < 0) return a;
    a.file_.fd_ = fd;
    a.temp_ = std::move(tmp);
    return a;
}

bool AtomicFile::commit() {
    if (!file_.is_open()) return note_failure(EBADF);
    const int fd = file_.fd_;
    file_.fd_ = -1;
    const int why = finish_write(fd, 0, temp_, target_, noted_, nullptr);
    temp_.clear();
    return why == 0 || note_failure(why);
}

void AtomicFile::discard() {
    file_.close();
    if (!temp_.empty()) remove_write_temporary(temp_, noted_);
    temp_.clear();
}

bool file_exists(std::string_view path) {
    std::string os = to_os_path(path);
    struct stat st;
    return !os.empty() && ::stat(os.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string path_in_folder(std::string_view folder, std::string_view name) {
    std::string p(folder);
    if (!p.empty() && !ends_with_ignore_case(p, "/") && !ends_with_ignore_case(p, "\\")) p += '/';
    return p + std::string(name);
}

bool folder_exists(std::string_view path) {
    std::string os = to_os_path(path);
    struct stat st;
    return !os.empty() && ::stat(os.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool is_link(std::string_view path) {
    std::string os = to_os_path(path);
    struct stat st;
    return !os.empty() && ::lstat(os.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

template <typename Buffer>
static bool read_whole(File f, Buffer& out) {
    if (!f.is_open()) return false;
    int64_t size = f.size();
    if (size < 0) return false;
    out.resize(static_cast<size_t>(size));
    size_t got = f.read_some(out.data(), out.size());
    out.resize(got);
    return true;
}

bool read_whole_file(std::string_view path, std::vector<uint8_t>& out) {
    return read_whole(File::try_open(path, FileMode::read), out);
}
bool read_whole_file(std::string_view path, std::string& out) {
    return read_whole(File::try_open(path, FileMode::read), out);
}
bool read_whole_os_file(const std::string& os_path, std::string& out) {
    return read_whole(File::try_open_os(os_path, FileMode::read), out);
}

bool write_file_atomic(std::string_view path, const void* data, size_t size) {
    std::string os = to_os_path(path);
    if (os.empty()) return note_path_failure(path);
    return write_os_file_atomic(os, data, size);
}

bool write_os_file_atomic(const std::string& os, const void* data, size_t size) {
    const std::span<const uint8_t> piece(static_cast<const uint8_t*>(data), size);
    const std::atomic<bool> never(false);
    return write_os_file_atomic(os, std::span(&piece, 1), never);
}

bool write_os_file_atomic(const std::string& os, std::span<const std::span<const uint8_t>> pieces,
                          const std::atomic<bool>& cancel) {
    // Large writes go in steps, so that a cancel is seen soon.
    constexpr size_t kStep = size_t{4} << 20;
    if (os.empty()) return note_failure(ENOENT);
    std::string tmp;
    int noted = -1;
    const std::optional<int> in_place = open_in_place(os);
    const int fd = in_place ? *in_place : make_write_temporary(os, tmp, noted);
    if (fd < 0) return false;
    int why = 0;  // the first step's failure
    for (const std::span<const uint8_t>& piece : pieces) {
        size_t done = 0;
        while (why == 0 && done < piece.size()) {
            if (cancel.load(std::memory_order_relaxed)) {
                why = ECANCELED;
                break;
            }
            ssize_t r = ::write(fd, piece.data() + done, std::min(piece.size() - done, kStep));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0)
                why = r < 0 ? errno : EIO;
            else
                done += static_cast<size_t>(r);
        }
    }
    if (why == 0 && cancel.load()) why = ECANCELED;
    why = finish_write(fd, why, tmp, os, noted, &cancel);
    return why == 0 || note_failure(why);
}

void remove_os_write_temporaries(const std::string& os_folder,
                                 const std::function<bool(std::string_view target)>& is_target) {
    if (os_folder.empty()) return;
    static constexpr std::string_view kMark = ".tmp-";
    DIR* d = ::opendir(os_folder.c_str());
    if (d == nullptr) return;
    std::vector<std::string> doomed;
    while (dirent* e = ::readdir(d)) {
        const std::string_view name = e->d_name;
        if (name.size() <= kMark.size() + kRandomPart) continue;
        const size_t at = name.size() - kMark.size() - kRandomPart;
        if (name.substr(at, kMark.size()) != kMark ||
            !is_random_part(name.substr(at + kMark.size())) || !is_target(name.substr(0, at)))
            continue;
        doomed.push_back(os_folder + "/" + std::string(name));
    }
    ::closedir(d);
    // A write under way holds its temporary locked: only what nobody holds goes.
    for (const std::string& path : doomed)
        remove_unless_held(path, [&path] { ::unlink(path.c_str()); });
}

bool lock_new_file(int fd) {
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
    struct stat st;
    return ::fstat(fd, &st) != 0 || st.st_nlink > 0;
}

void remove_unless_held(const std::string& lock_path, const std::function<void()>& remove) {
    const int fd = ::open(lock_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) == 0)
        remove();
    ::close(fd);
}

bool is_random_part(std::string_view text) {
    return text.size() == kRandomPart && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

void remove_write_temporaries(std::string_view folder,
                              const std::function<bool(std::string_view target)>& is_target) {
    remove_os_write_temporaries(to_os_path(folder), [&is_target](std::string_view os_target) {
        const std::string target = from_os_path(os_target);
        return !target.empty() && is_target(target);
    });
}

bool delete_file(std::string_view path) {
    std::string os = to_os_path(path);
    return !os.empty() && ::unlink(os.c_str()) == 0;
}

bool rename_no_overwrite(std::string_view from, std::string_view to) {
    std::string a = to_os_path(from);
    std::string b = to_os_path(to);
    if (a.empty() || b.empty()) return false;
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot rename without replacing: link + unlink also refuses an
    // existing target.
    if (::link(a.c_str(), b.c_str()) == 0) {
        ::unlink(a.c_str());
        return true;
    }
    if (errno != EPERM && errno != ENOTSUP) return false;
    // Nor can it link (FAT and the like): check, then rename.
    if (os_exists(b)) return false;
    return ::rename(a.c_str(), b.c_str()) == 0;
}

namespace {

// One device and inode; `stat_fn` is lstat for the names themselves, stat through links.
bool same_inode(std::string_view a, std::string_view b, int (*stat_fn)(const char*, struct stat*)) {
    const std::string os_a = to_os_path(a);
    const std::string os_b = to_os_path(b);
    struct stat sa, sb;
    return !os_a.empty() && !os_b.empty() && stat_fn(os_a.c_str(), &sa) == 0 &&
           stat_fn(os_b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool same_file(std::string_view a, std::string_view b) {
    return same_inode(a, b, ::lstat);
}

bool same_file_through_links(std::string_view a, std::string_view b) {
    return same_inode(a, b, ::stat);
}

bool replace_file(std::string_view from, std::string_view to) {
    std::string a = to_os_path(from);
    std::string b = to_os_path(to);
    if (a.empty()) return note_path_failure(from);
    if (b.empty()) return note_path_failure(to);
    return ::rename(a.c_str(), b.c_str()) == 0 || note_failure(errno);
}

bool copy_file(std::string_view from, std::string_view to) {
    std::vector<uint8_t> data;
    return read_whole_file(from, data) && write_file_atomic(to, data.data(), data.size());
}

bool make_folder(std::string_view path) {
    std::string os = to_os_path(path);
    if (os.empty()) return note_path_failure(path);
    if (::mkdir(os.c_str(), 0755) == 0) return true;
    if (errno != EEXIST) return note_failure(errno);
    // Something is there: it must be a folder (a dangling link stays "File exists").
    struct stat st;
    if (::stat(os.c_str(), &st) != 0) return note_failure(EEXIST);
    return S_ISDIR(st.st_mode) || note_failure(ENOTDIR);
}

std::string last_file_error() {
    if (file_error == 0) return "no failure known";
    char buffer[256];
    return ::strerror_r(file_error, buffer, sizeof buffer);  // the GNU form: the text
}

int64_t file_size(std::string_view path) {
    std::string os = to_os_path(path);
    struct stat st;
    if (os.empty() || ::stat(os.c_str(), &st) != 0) return -1;
    return st.st_size;
}

int64_t file_time(std::string_view path) {
    std::string os = to_os_path(path);
    struct stat st;
    if (os.empty() || ::stat(os.c_str(), &st) != 0) return -1;
    return st.st_mtime;
}

std::string current_folder() {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return {};
    return from_os_path(buf);
}

bool set_current_folder(std::string_view path) {
    std::string os = to_os_path(path);
    return !os.empty() && ::chdir(os.c_str()) == 0;
}

std::string absolute_os_path(std::string_view os_path) {
    if (!os_path.empty() && os_path.front() == '/') return std::string(os_path);
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr) return std::string(os_path);
    std::string out = buf;
    if (out.back() != '/') out += '/';
    return out.append(os_path);
}

std::string executable_path() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return {};
    buf[n] = 0;
    return from_os_path(buf);
}

std::vector<std::string> list_folder(std::string_view path) {
    std::vector<std::string> names;
    std::string os = to_os_path(path);
    DIR* d = ::opendir(os.empty() ? "." : os.c_str());
    if (d == nullptr) return names;
    while (dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        std::string name = from_os_path(e->d_name);
        if (!name.empty()) names.push_back(std::move(name));
    }
    ::closedir(d);
    return names;
}

std::string stored_name(std::string_view folder, std::string_view name) {
    std::string dir = to_os_path(folder);
    auto os_name = cp932_to_utf8(name);
    std::string match = find_ignoring_case(dir.empty() ? "." : dir, os_name);
    return match.empty() ? std::string() : from_os_path(match);
}

}  // namespace vesk
