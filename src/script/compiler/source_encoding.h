// Script sources are Shift-JIS text. One saved as UTF-8 still compiles and plays garbled,
// and one saved as UTF-16 ends at its first zero byte, so the compiler looks at the bytes
// of each file first and names the first line that is not Shift-JIS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

enum class SourceEncoding {
    shift_jis,
    utf8,
    utf16,
    other,  // bytes the code page 932 decoder refuses, or a stray zero byte
};

struct SourceEncodingFault {
    int32_t line = -1;  // from 0, counted as the compiler splits lines; -1: Shift-JIS
    SourceEncoding encoding = SourceEncoding::shift_jis;
    bool byte_order_mark = false;
};

// The first line of a source file's bytes that is not Shift-JIS, and what it is instead.
// A byte-order mark (UTF-8 EF BB BF, UTF-16 FF FE or FE FF) names the whole file at line 0.
// A line of non-ASCII bytes that is entirely well-formed UTF-8 is taken as UTF-8: Japanese
// Shift-JIS text practically never is, while Japanese UTF-8 often decodes as code page 932.
SourceEncodingFault find_non_shift_jis_line(std::string_view file_text);

// The compile warning for a fault ("" for none).
std::string describe_encoding_fault(const SourceEncodingFault& fault);

}  // namespace vesk
