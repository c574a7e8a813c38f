/*
 * Packs lines into a compiled entry for the choice tests: each line goes NUL-terminated into a
 * pool, behind a header that carries the line count.
 */
#include "choice_script.h"

#include "test_support.h"

namespace vesk::test {

std::vector<uint8_t> definition_entry(const std::vector<std::string>& lines) {
    std::vector<uint8_t> tail;
    for (const std::string& l : lines) {
        put_bytes(tail, l);
        put_u8(tail, 0);
    }
    std::vector<uint8_t> b;
    // Counts the lone zero byte plus the pool.
    put_u32(b, 1 + tail.size());
    put_u32(b, 1);
    put_u16(b, lines.size());
    for (int i = 0; i < 3; ++i)
        put_u16(b, 0);
    b.push_back(0);
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

}  // namespace vesk::test
