/*
 * Decodes and encodes the 16-byte compiled header, and reads one record's header from a code
 * buffer, checking that the header and body lie inside the code before any byte is read.
 */
#include "script/records.h"

namespace vesk {

bool read_compiled_header(const uint8_t* data, size_t size, CompiledScriptHeader& out) {
    if (data == nullptr || size < COMPILED_HEADER_SIZE) return false;
    out.rest_size = load_u32(data);
    out.code_size = load_u32(data + 4);
    out.string_count = load_u16(data + 8);
    out.label_count = load_u16(data + 10);
    out.source_line_count = load_u16(data + 12);
    return true;
}

void write_compiled_header(const CompiledScriptHeader& header, uint8_t out[COMPILED_HEADER_SIZE]) {
    store_u32(out, header.rest_size);
    store_u32(out + 4, header.code_size);
    store_u16(out + 8, header.string_count);
    store_u16(out + 10, header.label_count);
    store_u16(out + 12, header.source_line_count);
    // The reserved bytes are written as 0; the reader never looks at them.
    store_u16(out + 14, 0);
}

bool read_script_record(const uint8_t* code, int32_t code_size, int32_t position,
                        ScriptRecord& out) {
    // The shortest record is 4 bytes (header and kind), so a position with fewer than 4 bytes left
    // fails; this also rejects the closing 0 byte at code_size - 1.
    if (code == nullptr || position < 0 || code_size < RECORD_HEADER_SIZE + 1 ||
        position > code_size - (RECORD_HEADER_SIZE + 1)) {
        return false;
    }
    const uint8_t* p = code + position;
    const uint8_t body = p[2];
    // Example: code_size 10, position 3 and body 5 end at 11, past 10, so the read fails.
    if (body == 0 || position + RECORD_HEADER_SIZE + body > code_size) return false;
    out.position = position;
    out.source_line = load_u16(p);
    out.body_length = body;
    out.kind = p[3];
    return true;
}

}  // namespace vesk
