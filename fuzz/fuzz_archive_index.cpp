// Any byte string as an archive file: the index reader must keep inside it.
#include <cstddef>
#include <cstdint>

#include "data/archives.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const auto family = static_cast<vesk::ArchiveFamily>(data[0] % 5);
    vesk::ArchiveIndex index;
    vesk::parse_archive_index(data + 1, size - 1, static_cast<int64_t>(size - 1), family, index);
    for (const std::string& name : index.names.items) {
        vesk::ArchiveEntry entry;
        if (vesk::find_archive_entry(index, name, entry) &&
            uint64_t{entry.offset} + entry.size > size - 1)
            __builtin_trap();  // an entry past the end must count as absent
    }
    return 0;
}
