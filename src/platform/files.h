// File access. Paths inside the engine are Shift-JIS texts that may use '\' as the data
// does; they become UTF-8 paths with '/' only here. A path that does not exist as spelled
// is looked up component by component ignoring ASCII case, so data files are found however
// the data spells them.
#pragma once

#include <cstdint>
#include <memory>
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
    // No exception: an unopened File (is_open() false) when it fails.
    static File try_open(std::string_view path, FileMode mode);

    bool is_open() const { return fd_ >= 0; }
    void read_exact(void* buffer, size_t size);
    // Reads up to `size` bytes; returns how many were read (0 at the end).
    size_t read_some(void* buffer, size_t size);
    void write_all(const void* buffer, size_t size);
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
// commit, or when the commit fails, the temporary is removed and the old file stays.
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
};

// Bytes that are either the buffer's own memory or a copy-on-write mapping of part of a
// file: its pages are read when first touched and writes to them stay private, so a large
// file read whole but used a little at a time costs neither the time to read it nor memory
// for the untouched part.
class ByteBuffer {
  public:
    ByteBuffer() = default;
    ByteBuffer(std::vector<uint8_t> bytes) : owned_(std::move(bytes)) {}
    ~ByteBuffer();
    ByteBuffer(ByteBuffer&& other) noexcept;
    ByteBuffer& operator=(ByteBuffer&& other) noexcept;
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // `size` bytes of the file from `offset` (which the file must hold); false, and the
    // buffer left as it was, when they cannot be mapped.
    bool map(const File& file, int64_t offset, size_t size);

    uint8_t* data() { return mapped_ ? mapped_ + mapped_skip_ : owned_.data(); }
    const uint8_t* data() const { return mapped_ ? mapped_ + mapped_skip_ : owned_.data(); }
    size_t size() const { return mapped_ ? mapped_size_ : owned_.size(); }
    bool empty() const { return size() == 0; }
    uint8_t& operator[](size_t i) { return data()[i]; }
    uint8_t* begin() { return data(); }
    uint8_t* end() { return data() + size(); }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    void assign(size_t count, uint8_t value);
    void clear();
    void shrink_to_fit() { owned_.shrink_to_fit(); }
    operator std::vector<uint8_t>() const { return {begin(), end()}; }
    bool operator==(const std::vector<uint8_t>& other) const;

  private:
    void unmap();
    std::vector<uint8_t> owned_;
    uint8_t* mapped_ = nullptr;  // the mapping, from a page boundary
    size_t mapped_skip_ = 0;     // bytes before the offset asked for
    size_t mapped_size_ = 0;
};

bool file_exists(std::string_view path);
bool folder_exists(std::string_view path);
// `name` inside `folder`: a '/' between them unless the folder ends in '/' or '\' (a
// trail byte 0x5C is not a separator). An empty folder gives the name alone.
std::string path_in_folder(std::string_view folder, std::string_view name);
// The whole file, or false when it cannot be read.
bool read_whole_file(std::string_view path, std::vector<uint8_t>& out);
bool read_whole_file(std::string_view path, std::string& out);
// Writes to a temporary file beside `path`, flushes it to disk and renames it over `path`:
// never a half-written file. False on failure (the old file stays).
bool write_file_atomic(std::string_view path, const void* data, size_t size);
// The same for a path that is already an operating-system (UTF-8, '/') path.
bool write_os_file_atomic(const std::string& os_path, const void* data, size_t size);
bool delete_file(std::string_view path);
// Renames only when `to` does not exist; false otherwise.
bool rename_no_overwrite(std::string_view from, std::string_view to);
// Renames over `to`, replacing it in one step.
bool replace_file(std::string_view from, std::string_view to);
// Copies a file; false on failure.
bool copy_file(std::string_view from, std::string_view to);
bool make_folder(std::string_view path);
// Size in bytes, -1 when missing.
int64_t file_size(std::string_view path);
// Modification time in seconds since the epoch, -1 when missing.
int64_t file_time(std::string_view path);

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
