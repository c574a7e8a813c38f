/*
 * Builds archive files byte for byte in the layout parse_archive_index reads back: a 16-byte
 * header, fixed-length index records, then each entry's data in order. Each record holds a name
 * followed by the family's numeric fields, counted from its end; write_archive wraps build_archive
 * in an atomic file write.
 */
#include "data/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/files.h"
#include "script/records.h"

namespace vesk {

namespace {

char kind_digit(ArchiveFamily family) {
    switch (family) {
        case ArchiveFamily::append:
            return ARCHIVE_KIND_APPEND;
        case ArchiveFamily::script:
            return ARCHIVE_KIND_SCRIPT;
        case ArchiveFamily::graphics:
            return ARCHIVE_KIND_GRAPHICS;
        case ArchiveFamily::jpeg:
            return ARCHIVE_KIND_JPEG;
        case ArchiveFamily::media:
            return 0;
    }
    return 0;
}

}  // namespace

std::vector<uint8_t> build_archive(ArchiveFamily family,
                                   const std::vector<ArchiveWriterEntry>& entries,
                                   size_t record_length) {
    const size_t fields = numeric_field_bytes(family);
    if (record_length == 0) {
        size_t longest = 0;
        for (const auto& e : entries)
            longest = std::max(longest, e.name.size());
        // For example, a longest name of 10 bytes in an append archive gives 10 + 1 terminating
        // zero + 13 = 24-byte records.
        record_length = longest + 1 + fields;
    }
    if (record_length > 0xFFFF || entries.size() > 0xFFFF)
        throw std::invalid_argument("archive index too large");
    // The name and its zero byte must end before the numeric fields. The min keeps the subtraction
    // from wrapping when record_length is shorter than the fields; such a length then refuses
    // every entry.
    for (const auto& e : entries)
        if (e.name.size() + 1 > record_length - std::min(record_length, fields))
            throw std::invalid_argument("archive entry name too long: " + e.name);

    const size_t index_end = kArchiveHeaderSize + entries.size() * record_length;
    uint64_t total = index_end;
    for (const auto& e : entries)
        total += e.data.size();
    // Offsets are stored in 32 bits, so the whole file, data included, must fit them.
    if (total > 0xFFFFFFFFull) throw std::invalid_argument("archive larger than 4 GiB");

    std::vector<uint8_t> out(index_end, 0);
    out[0] = 'V';
    out[1] = 'K';
    out[2] = 'N';
    out[3] = static_cast<uint8_t>(kind_digit(family));
    out[4] = static_cast<uint8_t>(record_length);
    out[5] = static_cast<uint8_t>(record_length >> 8);
    out[6] = static_cast<uint8_t>(entries.size());
    out[7] = static_cast<uint8_t>(entries.size() >> 8);
    out.reserve(total);
    for (size_t j = 0; j < entries.size(); ++j) {
        const ArchiveWriterEntry& e = entries[j];
        const size_t r = kArchiveHeaderSize + j * record_length;
        const size_t end = r + record_length;
        std::memcpy(out.data() + r, e.name.data(), e.name.size());
        // Positions match the reader: kind at -13, flag base at -12, size at -8, offset at -4 from
        // the record end.
        if (family == ArchiveFamily::append) out[end - 13] = static_cast<uint8_t>(e.kind);
        if (family == ArchiveFamily::append || family == ArchiveFamily::script)
            store_u32(&out[end - 12], e.flag_base);
        store_u32(&out[end - 8], static_cast<uint32_t>(e.data.size()));
        // The offset is the output length before this entry's data goes in, so two 24-byte records
        // put the first entry at 16 + 48 = 64.
        store_u32(&out[end - 4], static_cast<uint32_t>(out.size()));
        out.insert(out.end(), e.data.begin(), e.data.end());
    }
    return out;
}

bool write_archive(std::string_view path, ArchiveFamily family,
                   const std::vector<ArchiveWriterEntry>& entries, size_t record_length) {
    std::vector<uint8_t> bytes = build_archive(family, entries, record_length);
    return write_file_atomic(path, bytes.data(), bytes.size());
}

}  // namespace vesk
