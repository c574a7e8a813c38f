// Writes archives in the layout the archive index reads: used by the build tools and tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "data/archives.h"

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

}  // namespace vesk
