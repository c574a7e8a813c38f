// Hand-built compiled scripts for the script tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "script/records.h"
#include "test_support.h"
#include "tools/archive_writer.h"

namespace vesk::test {

using Bytes = std::vector<uint8_t>;

// One record: source line, body length, kind, operands.
inline Bytes rec(int line, int kind, const Bytes& operands = {}) {
    Bytes b;
    put_u16(b, line);
    put_u8(b, 1 + operands.size());
    put_u8(b, kind);
    b.insert(b.end(), operands.begin(), operands.end());
    return b;
}

inline Bytes u16le(int v) {
    Bytes b;
    put_u16(b, v);
    return b;
}

inline Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// A whole compiled entry: header, code (records; the closing 0 byte is added), label
// offsets, pool texts and label names.
inline Bytes compiled(Bytes code, const std::vector<std::pair<std::string, int>>& labels = {},
                      const std::vector<std::string>& pool = {}, int source_lines = 0) {
    code.push_back(0);
    Bytes tail;
    for (const auto& l : labels)
        put_u16(tail, l.second);
    for (const std::string& s : pool) {
        put_bytes(tail, s);
        put_u8(tail, 0);
    }
    for (const auto& l : labels) {
        put_bytes(tail, l.first);
        put_u8(tail, 0);
    }
    Bytes b;
    put_u32(b, code.size() + tail.size());
    put_u32(b, code.size());
    put_u16(b, pool.size());
    put_u16(b, labels.size());
    put_u16(b, source_lines);
    put_u16(b, 0);
    return cat({b, code, tail});
}

inline ArchiveWriterEntry script_entry(const std::string& name, Bytes data, uint32_t flag_base = 0,
                                       int kind = APPEND_SCRIPT) {
    return ArchiveWriterEntry{name, std::move(data), flag_base, kind};
}

}  // namespace vesk::test
