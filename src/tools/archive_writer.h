// Writes archives in the layout the archive index reads: used by the build tools and tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/archives.h"
#include "platform/files.h"

namespace vesk {

struct ArchiveWriterEntry {
    std::string name;  // Shift-JIS, stored as given
    std::vector<uint8_t> data;
    uint32_t flag_base = 0;   // script and append archives
    int kind = APPEND_IMAGE;  // append archives
};

// The whole archive file: 16-byte header ("VKN" and the family's kind digit; a zero kind byte
// for media archives, whose header nobody checks), one index record a entry, then the data in
// entry order. `record_length` 0 picks the longest name + 1 + the family's numeric fields.
// Throws std::invalid_argument when a name does not fit the record, or the counts or offsets
// overflow the format's fields.
std::vector<uint8_t> build_archive(ArchiveFamily family,
                                   const std::vector<ArchiveWriterEntry>& entries,
                                   size_t record_length = 0);

// build_archive written atomically to `path`; false when the file cannot be written.
bool write_archive(std::string_view path, ArchiveFamily family,
                   const std::vector<ArchiveWriterEntry>& entries, size_t record_length = 0);

// An archive written an entry at a time, so that no more than one entry's data need be in
// memory: room for the header and the index of the planned names is kept at the start, the
// data follows as it comes, and finish_archive writes the index and puts the file in place.
// The file holds the bytes build_archive gives for the entries added, also when some of
// those planned were left out.
struct ArchiveStream {
    AtomicFile file;
    ArchiveFamily family = ArchiveFamily::media;
    size_t planned = 0;                       // entries
    size_t reserved = 0;                      // bytes kept for the header and the index
    uint64_t data_size = 0;                   // bytes of data written after them
    std::vector<ArchiveWriterEntry> records;  // the entries added, without their data
    std::vector<uint32_t> sizes;
};

// Starts the archive at `path` (nothing replaced before finish_archive). False when the
// file cannot be made; throws std::invalid_argument as build_archive does for the names.
bool begin_archive(ArchiveStream& archive, std::string_view path, ArchiveFamily family,
                   const std::vector<std::string>& names);
// Writes one entry (one of the planned names, in their order) after the last. Throws
// std::invalid_argument when the archive would pass 4 GiB or hold more entries than
// planned, ReadError when the file cannot be written.
void add_archive_entry(ArchiveStream& archive, const ArchiveWriterEntry& entry);
// Writes the header and the index and renames the file into place; false when it fails.
bool finish_archive(ArchiveStream& archive);

}  // namespace vesk
