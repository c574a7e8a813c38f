// Script sources are Shift-JIS text. One saved as UTF-8 still compiles and plays garbled,
// and one saved as UTF-16 ends at its first zero byte, so the compiler looks at the bytes
// of each file first and names the first line that is not Shift-JIS.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// Splits a source file into `lines` exactly as split_lines does and, in the same pass over
// its bytes, finds the first line that is not Shift-JIS and what it is instead.
//
// A byte-order mark (UTF-8 EF BB BF, UTF-16 FF FE or FE FF) names the whole file at line 0.
// Otherwise the file is judged as a whole, since a short Shift-JIS line can also be
// well-formed UTF-8 (">凜子" is EA A3 8E 71). A file with a line that is Shift-JIS and not
// UTF-8 is Shift-JIS, and so are its lines that read both ways. Without such a line those
// lines are UTF-8 when the file has a line that is UTF-8 and not Shift-JIS, or when each of
// them reads in UTF-8 as Japanese or Latin text: a Shift-JIS line that happens to be UTF-8
// reads as letters of unrelated scripts (">凜子" as Saurashtra), while Japanese UTF-8 often
// decodes as code page 932 too.
SourceEncodingFault split_source_lines(std::string_view file_text, std::vector<std::string>& lines);

// The compile warning for a fault ("" for none).
std::string describe_encoding_fault(const SourceEncodingFault& fault);

}  // namespace vesk
