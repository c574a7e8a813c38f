/*
 * Loads compiled script entries from the archives into the four script slots. load_script_slot
 * upper-cases the name, reports a failure and resets the slot's position; load_compiled_script
 * finds and reads the archive entry and, for slot 0, keeps its read-flag base; load_compiled_entry
 * checks every size against the entry before anything is copied, so a failed load leaves the slot
 * as it was.
 */
#include "script/slots.h"

#include <cstring>
#include <vector>

#include "data/archives.h"
#include "shell/diagnostics.h"

namespace vesk {

SlotState slot_state;

ScriptSlot* script_slot(int32_t slot) {
    if (slot < 0 || slot >= SCRIPT_SLOT_COUNT) return nullptr;
    return &slot_state.script_slots[slot];
}

namespace {

// Reads `count` zero-ended texts from data[pos, size); false when one runs off the end.
bool read_texts(const uint8_t* data, size_t size, size_t& pos, int count, StringList& out) {
    out.items.reserve(count);
    for (int k = 0; k < count; ++k) {
        // memchr searches only the bytes left in the entry, so a text with no 0 before the end
        // fails instead of being read past it.
        const void* end = pos < size ? std::memchr(data + pos, 0, size - pos) : nullptr;
        if (end == nullptr) return false;
        const size_t len = static_cast<const uint8_t*>(end) - (data + pos);
        out.add(std::string(reinterpret_cast<const char*>(data + pos), len));
        pos += len + 1;
    }
    return true;
}

}  // namespace

bool load_compiled_entry(const uint8_t* data, size_t size, ScriptSlot& slot) {
    CompiledScriptHeader header;
    if (!read_compiled_header(data, size, header)) return false;
    const uint64_t code_size = header.code_size;
    const int labels = header.label_count;
    if (code_size > MAX_SCRIPT_CODE || labels > MAX_LABELS) return false;
    // In 64 bits, 16 + code_size + 2 * labels cannot overflow, so the size check is exact.
    // Example: 100 code bytes and 3 labels put the offsets at 116-121 and the texts from 122.
    const uint64_t labels_at = COMPILED_HEADER_SIZE + code_size;
    if (labels_at + 2ull * labels > size) return false;

    size_t pos = static_cast<size_t>(labels_at + 2ull * labels);
    StringList pool;
    StringList names;
    if (!read_texts(data, size, pos, header.string_count, pool)) return false;
    if (!read_texts(data, size, pos, labels, names)) return false;

    // The slot is written only after both text lists have decoded.
    std::memcpy(slot.code, data + COMPILED_HEADER_SIZE, static_cast<size_t>(code_size));
    slot.code_size = static_cast<int32_t>(code_size);
    for (int k = 0; k < labels; ++k) {
        slot.label_offsets[k] = load_u16(data + labels_at + 2 * k);
    }
    slot.string_pool = std::move(pool);
    slot.label_names = std::move(names);
    return true;
}

int32_t load_compiled_script(std::string_view name, int32_t slot) {
    ScriptSlot* target = script_slot(slot);
    if (target == nullptr) return 1;
    ArchiveEntry entry;
    if (!find_compiled_script(to_upper_sjis(name), entry)) return 1;
    const std::vector<uint8_t> bytes = read_archive_entry(entry);
    if (!load_compiled_entry(bytes.data(), bytes.size(), *target)) return 1;
    // Only slot 0's read-flag base is kept; loads into other slots leave it unchanged.
    if (slot == 0) slot_state.read_flag_base = static_cast<int32_t>(entry.flag_base);
    return 0;
}

int32_t load_script_slot(std::string_view name, int32_t slot) {
    const std::string upper = to_upper_sjis(name);
    if (load_compiled_script(upper, slot) != 0) {
        report_script_error(report_runtime, "\x83X\x83N\x83\x8a\x83v\x83g" + std::string(name) +
                                                "\x82\xaa\x82\xc8\x82\xa2");
        return 1;
    }
    ScriptSlot& s = *script_slot(slot);
    // The position and name change only after a successful load.
    s.position = 0;
    s.name = upper;
    return 0;
}

}  // namespace vesk
