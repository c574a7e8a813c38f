/*
 * Lays archive files out as a header, one fixed-length index record for each entry, then every
 * entry's data back to back in entry order. build_archive sizes the records, has archive_head
 * build the header and index, and appends the data in memory; write_archive stores that result
 * atomically. The streaming path keeps the same layout without holding all the data. begin_archive
 * keeps room for the index of the planned names and seeks past it, and add_archive_entry appends
 * data and remembers each name and size. finish_archive then builds the index for the entries
 * actually added, moves the data down if that index is shorter, and commits the file.
 */
#include "tools/archive_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/errors.h"
#include "platform/files.h"
#include "script/records.h"

namespace vesk {

namespace {

// The header byte after "VKN". A value outside the switch's cases also gets 0.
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

// The record length for these names (`record_length` 0: the longest + 1 + the numeric
// fields), checked against the format's limits.
size_t checked_record_length(ArchiveFamily family, const std::vector<std::string>& names,
                             size_t record_length) {
    const size_t fields = numeric_field_bytes(family);
    // With `record_length` 0, records fit the longest name, its zero terminator and the numeric
    // fields; for example, a longest name of 8 bytes gives 9 plus the family's field bytes.
    if (record_length == 0) {
        size_t longest = 0;
        for (const std::string& n : names)
            longest = std::max(longest, n.size());
        record_length = longest + 1 + fields;
    }
    // The header stores both the record length and the entry count in 16 bits, hence the 0xFFFF
    // limits.
    if (record_length > 0xFFFF || names.size() > 0xFFFF)
        throw std::invalid_argument("archive index too large");
    // Each name and its terminator must fit in front of the numeric fields. std::min keeps that
    // room at 0 rather than letting it wrap when a given length is shorter than the fields, so
    // every name then fails.
    for (const std::string& n : names)
        if (n.size() + 1 > record_length - std::min(record_length, fields))
            throw std::invalid_argument("archive entry name too long: " + n);
    return record_length;
}

std::vector<std::string> names_of(const std::vector<ArchiveWriterEntry>& entries) {
    std::vector<std::string> names;
    for (const ArchiveWriterEntry& e : entries)
        names.push_back(e.name);
    return names;
}

// The header and the index, with each entry's data following the one before from the end
// of the index on.
std::vector<uint8_t> archive_head(ArchiveFamily family, size_t record_length,
                                  const std::vector<ArchiveWriterEntry>& entries,
                                  const std::vector<uint32_t>& sizes) {
    // The buffer starts zeroed, so the bytes after each name stay zero up to the numeric fields.
    // The length and the count go in as little-endian byte pairs. The fields sit at fixed
    // distances from the record's end: kind 13 bytes (append only), flag base 12 (append and
    // script), size 8, offset 4.
    const size_t index_end = kArchiveHeaderSize + entries.size() * record_length;
    std::vector<uint8_t> out(index_end, 0);
    out[0] = 'V';
    out[1] = 'K';
    out[2] = 'N';
    out[3] = static_cast<uint8_t>(kind_digit(family));
    out[4] = static_cast<uint8_t>(record_length);
    out[5] = static_cast<uint8_t>(record_length >> 8);
    out[6] = static_cast<uint8_t>(entries.size());
    out[7] = static_cast<uint8_t>(entries.size() >> 8);
    // Offsets run on from the index's end. With 20-byte records, two entries of 100 and 50 bytes
    // get kArchiveHeaderSize + 40 and kArchiveHeaderSize + 140. The running 64-bit value is
    // narrowed to 32 bits, so callers keep the total within 4 GiB.
    uint64_t offset = index_end;
    for (size_t j = 0; j < entries.size(); ++j) {
        const ArchiveWriterEntry& e = entries[j];
        const size_t r = kArchiveHeaderSize + j * record_length;
        const size_t end = r + record_length;
        std::memcpy(out.data() + r, e.name.data(), e.name.size());
        if (family == ArchiveFamily::append) out[end - 13] = static_cast<uint8_t>(e.kind);
        if (family == ArchiveFamily::append || family == ArchiveFamily::script)
            store_u32(&out[end - 12], e.flag_base);
        store_u32(&out[end - 8], sizes[j]);
        store_u32(&out[end - 4], static_cast<uint32_t>(offset));
        offset += sizes[j];
    }
    return out;
}

}  // namespace

std::vector<uint8_t> build_archive(ArchiveFamily family,
                                   const std::vector<ArchiveWriterEntry>& entries,
                                   size_t record_length) {
    record_length = checked_record_length(family, names_of(entries), record_length);
    // Summed in 64 bits, so a total past 4 GiB is caught before any offset is narrowed; each size
    // then fits its 32-bit field.
    uint64_t total = kArchiveHeaderSize + entries.size() * record_length;
    std::vector<uint32_t> sizes;
    for (const auto& e : entries) {
        total += e.data.size();
        sizes.push_back(static_cast<uint32_t>(e.data.size()));
    }
    if (total > 0xFFFFFFFFull) throw std::invalid_argument("archive larger than 4 GiB");
    std::vector<uint8_t> out = archive_head(family, record_length, entries, sizes);
    out.reserve(total);
    for (const auto& e : entries)
        out.insert(out.end(), e.data.begin(), e.data.end());
    return out;
}

bool write_archive(std::string_view path, ArchiveFamily family,
                   const std::vector<ArchiveWriterEntry>& entries, size_t record_length) {
    // build_archive's invalid_argument passes through to the caller; only a failed write returns
    // false.
    std::vector<uint8_t> bytes = build_archive(family, entries, record_length);
    return write_file_atomic(path, bytes.data(), bytes.size());
}

bool begin_archive(ArchiveStream& archive, std::string_view path, ArchiveFamily family,
                   const std::vector<std::string>& names) {
    // Names are checked here, before any file exists, and the kept room fits an index sized to the
    // longest planned name.
    const size_t record_length = checked_record_length(family, names, 0);
    archive = ArchiveStream{};
    archive.family = family;
    archive.planned = names.size();
    archive.reserved = kArchiveHeaderSize + names.size() * record_length;
    archive.file = AtomicFile::create(path);
    if (!archive.file.is_open()) return false;
    // Data starts right after the kept room; the header and index go over the start only in
    // finish_archive.
    archive.file.file().seek(static_cast<int64_t>(archive.reserved));
    return true;
}

void add_archive_entry(ArchiveStream& archive, const ArchiveWriterEntry& entry) {
    // The 4 GiB test counts the kept room rather than the final index.
    if (archive.records.size() >= archive.planned)
        throw std::invalid_argument("archive entry not planned: " + entry.name);
    if (archive.reserved + archive.data_size + entry.data.size() > 0xFFFFFFFFull)
        throw std::invalid_argument("archive larger than 4 GiB");
    archive.file.file().write_all(entry.data.data(), entry.data.size());
    archive.data_size += entry.data.size();
    // Only the name, flag base and kind are kept, because the data is already in the file.
    archive.records.push_back({entry.name, {}, entry.flag_base, entry.kind});
    archive.sizes.push_back(static_cast<uint32_t>(entry.data.size()));
}

bool finish_archive(ArchiveStream& archive) {
    // Recomputed from the added names alone: leaving out any planned entry, above all the one with
    // the longest name, can make the index shorter than the kept room.
    const size_t record_length =
        checked_record_length(archive.family, names_of(archive.records), 0);
    const std::vector<uint8_t> head =
        archive_head(archive.family, record_length, archive.records, archive.sizes);
    File& f = archive.file.file();
    try {
        // Entries left out make the index shorter than the room kept: the data moves down.
        if (head.size() < archive.reserved) {
            // Data moves in chunks of at most 1 MiB, starting from the front. The destination lies
            // below the source, so each chunk is read before any write reaches it. For example,
            // with 100 bytes kept, an 80-byte head and 3 MiB of data, the bytes move 20 down in
            // three passes and the file is cut to 80 bytes plus 3 MiB. With no data the chunk is
            // empty and the loop never runs.
            std::vector<uint8_t> chunk(std::min<uint64_t>(archive.data_size, 1 << 20));
            for (uint64_t done = 0; done < archive.data_size; done += chunk.size()) {
                const size_t n =
                    static_cast<size_t>(std::min<uint64_t>(chunk.size(), archive.data_size - done));
                f.seek(static_cast<int64_t>(archive.reserved + done));
                f.read_exact(chunk.data(), n);
                f.seek(static_cast<int64_t>(head.size() + done));
                f.write_all(chunk.data(), n);
            }
            f.truncate(static_cast<int64_t>(head.size() + archive.data_size));
        }
        f.seek(0);
        f.write_all(head.data(), head.size());
    } catch (const ReadError&) {
        return false;
    }
    return archive.file.commit();
}

}  // namespace vesk
