// File access. Paths inside the engine are Shift-JIS texts that may use '\' as the data
// does; they become UTF-8 paths with '/' only here. A path that does not exist as spelled
// is looked up component by component ignoring ASCII case, so data files are found however
// the data spells them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The engine path as the operating system sees it: '\' turned into '/' (never a trail
// byte), converted to UTF-8, and each component matched ignoring case when the exact
// spelling does not exist. A path that cannot be converted is returned empty.
std::string to_os_path(std::string_view path);
// An operating-system (UTF-8) path turned back into engine text (Shift-JIS; '/' kept).
// Empty when it cannot be converted.
std::string from_os_path(std::string_view os_path);
// System text (a path, a loader's error) as engine text for a diagnostic line: converted to
// Shift-JIS, or, when it cannot be, with '?' for each byte outside ASCII.
std::string from_os_text_for_message(std::string_view os_text);

enum class FileMode { read, write, read_write };

// An open file. Reads and writes throw ReadError when fewer bytes move than asked for.
class File {
  public:
    File() = default;
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Throws FileOpenError. write creates or truncates; read_write opens an existing file.
    static File open(std::string_view path, FileMode mode);
    // No exception: an unopened File (is_open() false) when it fails. Reading opens only
    // regular files: a named pipe, device or folder counts as missing (and never blocks).
    static File try_open(std::string_view path, FileMode mode);
    // The same for a path that is already an operating-system (UTF-8, '/') path.
    static File try_open_os(const std::string& os_path, FileMode mode);

    bool is_open() const { return fd_ >= 0; }
    void read_exact(void* buffer, size_t size);
    // Reads up to `size` bytes; returns how many were read (0 at the end).
    size_t read_some(void* buffer, size_t size);
    void write_all(const void* buffer, size_t size);
    // write_all without the exception: false when fewer bytes could be written (a full disk,
    // a file grown past its size limit); last_file_error() then says why.
    bool try_write_all(const void* buffer, size_t size);
    // Writes at `position` without moving the file's own position; false as try_write_all.
    bool try_write_at(int64_t position, const void* buffer, size_t size);
    // The position, when what is written there can be written again later: in a regular file
    // not opened for appending. -1 for a pipe, a device or an appending file, which take
    // bytes only in order.
    int64_t rewritable_position() const;
    void seek(int64_t position);
    int64_t position() const;
    int64_t size() const;
    // Cuts or extends the file to `size` bytes; throws ReadError when it cannot.
    void truncate(int64_t size);
    void close();
    int descriptor() const { return fd_; }

  private:
    friend class AtomicFile;
    int fd_ = -1;
    std::string name_;
};

// A file written in pieces that replaces `path` in one step: the bytes go to a temporary
// file beside it, which commit() flushes to disk and renames over `path`. Dropped without a
// commit, or when the commit fails, the temporary is removed and the old file stays. The
// file keeps the mode of the one it replaces; a new one gets 0666 less the umask. A `path`
// that is a device or a pipe (/dev/null), or names a descriptor of this process
// (/dev/stdout, /dev/fd/N, /proc/self/fd/N), is written in place: it holds no file to cut,
// and replacing it would put a file where the system keeps its device. A descriptor is
// written as the process's own output would be, at its place: a shell's `> out.txt` behind
// /dev/stdout gets the bytes.
class AtomicFile {
  public:
    AtomicFile() = default;
    ~AtomicFile();
    AtomicFile(AtomicFile&& other) noexcept;
    AtomicFile& operator=(AtomicFile&& other) noexcept;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // An unopened AtomicFile (is_open() false) when the temporary cannot be made.
    static AtomicFile create(std::string_view path);

    bool is_open() const { return file_.is_open(); }
    // The temporary, open for reading and writing.
    File& file() { return file_; }
    bool commit();

  private:
    void discard();
    File file_;
    std::string temp_;  // operating-system paths
    std::string target_;
    int noted_ = -1;  // the temporary's place in the stop signals' clean-up
};

bool file_exists(std::string_view path);
bool folder_exists(std::string_view path);
// The path names a symbolic link itself (to anything, or dangling).
bool is_link(std::string_view path);
// `name` inside `folder`: a '/' between them unless the folder ends in '/' or '\' (a
// trail byte 0x5C is not a separator). An empty folder gives the name alone.
std::string path_in_folder(std::string_view folder, std::string_view name);
// The whole file, or false when it cannot be read.
bool read_whole_file(std::string_view path, std::vector<uint8_t>& out);
bool read_whole_file(std::string_view path, std::string& out);
bool read_whole_os_file(const std::string& os_path, std::string& out);
// Writes to a temporary file beside `path`, flushes it to disk and renames it over `path`:
// never a half-written file. False on failure (the old file stays). The mode, and what is
// written in place, are as for AtomicFile.
bool write_file_atomic(std::string_view path, const void* data, size_t size);
// The same for a path that is already an operating-system (UTF-8, '/') path.
bool write_os_file_atomic(const std::string& os_path, const void* data, size_t size);
// The same from pieces written one after the other, safe on a thread of its own (give it an
// absolute path). Once `cancel` turns true the write stops within a few megabytes, removes
// its temporary file and returns false: the old file stays as it was.
bool write_os_file_atomic(const std::string& os_path,
                          std::span<const std::span<const uint8_t>> pieces,
                          const std::atomic<bool>& cancel);
// Removes what atomic writes cut short left in `folder`: regular files named
// TARGET.tmp-XXXXXX (six letters or digits) whose TARGET `is_target` accepts. The targets
// themselves are whole, so nothing of worth goes. A write under way, in this program or
// another, holds its temporary locked, and a locked one stays.
void remove_write_temporaries(std::string_view folder,
                              const std::function<bool(std::string_view target)>& is_target);
// The same in a folder given as an operating-system path; TARGET is then UTF-8.
void remove_os_write_temporaries(const std::string& os_folder,
                                 const std::function<bool(std::string_view target)>& is_target);
bool delete_file(std::string_view path);
// Renames only when `to` does not exist; false otherwise. Where the file system cannot
// rename without replacing, the file is linked under `to` and then unlinked from `from`:
// cut short between the two, both names hold it.
bool rename_no_overwrite(std::string_view from, std::string_view to);
// Both names are links to one file.
bool same_file(std::string_view a, std::string_view b);
// Both paths lead to one file, symbolic links followed (one device and inode): `a.wav`,
// `./a.wav`, a hard link to it and a symbolic link to it all do.
bool same_file_through_links(std::string_view a, std::string_view b);
// Renames over `to`, replacing it in one step.
bool replace_file(std::string_view from, std::string_view to);
// Copies a file as write_file_atomic writes one: `to` is whole or as it was. False on failure.
bool copy_file(std::string_view from, std::string_view to);
// True when the folder is there afterwards, made or found; false with the reason noted
// when the name holds something else (a file, a device, a dangling link).
bool make_folder(std::string_view path);
// Size in bytes, -1 when missing.
int64_t file_size(std::string_view path);
// Modification time in seconds since the epoch, -1 when missing.
int64_t file_time(std::string_view path);

// Why the last file operation of this thread that failed did so, in the system's words
// ("No space left on device", "File too large", "Read-only file system"). The opens, reads,
// writes, copies, replacing renames and folder makes of this layer set it when they fail.
std::string last_file_error();

// Current folder as engine text with a trailing '/' removed.
std::string current_folder();
bool set_current_folder(std::string_view path);
// An OS path taken from the current folder when it is relative (tools' command lines).
std::string absolute_os_path(std::string_view os_path);
// The executable's full path, as engine text.
std::string executable_path();

// Names (not paths) of the entries of a folder, engine text, in no particular order.
std::vector<std::string> list_folder(std::string_view path);

// The name of an entry as the file system stores it, matched ignoring case; empty when
// there is no such entry. Used to spell paths as stored.
std::string stored_name(std::string_view folder, std::string_view name);

}  // namespace vesk
