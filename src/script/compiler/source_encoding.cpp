#include "script/compiler/source_encoding.h"

#include <vector>

#include "platform/encoding.h"

namespace vesk {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_well_formed_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t n = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the second byte
        if (c >= 0xC2 && c <= 0xDF) {
            n = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (i + n >= s.size()) return false;
        for (size_t k = 1; k <= n; ++k) {
            const auto t = static_cast<unsigned char>(s[i + k]);
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (t < lo || t > hi) return false;
        }
        i += n + 1;
    }
    return true;
}

bool has_high_byte(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// UTF-16 text of mostly ASCII has a zero in every other byte; a stray zero byte in
// Shift-JIS text does not.
bool looks_like_utf16(std::string_view text) {
    const size_t n = text.size() < 256 ? text.size() : 256;
    size_t zeros[2] = {0, 0};
    for (size_t i = 0; i < n; ++i)
        if (text[i] == '\0') ++zeros[i % 2];
    return n >= 2 && (zeros[0] * 4 >= n / 2 || zeros[1] * 4 >= n / 2);
}

// The lines as the compiler's split_lines makes them, zero bytes kept.
std::vector<std::string_view> raw_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

}  // namespace

SourceEncodingFault find_non_shift_jis_line(std::string_view text) {
    if (starts_with(text, "\xFF\xFE") || starts_with(text, "\xFE\xFF"))
        return {0, SourceEncoding::utf16, true};
    if (starts_with(text, "\xEF\xBB\xBF")) return {0, SourceEncoding::utf8, true};
    const std::vector<std::string_view> lines = raw_lines(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        const int32_t n = static_cast<int32_t>(i);
        if (line.find('\0') != std::string_view::npos)
            return {n, looks_like_utf16(text) ? SourceEncoding::utf16 : SourceEncoding::other};
        if (!has_high_byte(line)) continue;
        if (is_well_formed_utf8(line)) return {n, SourceEncoding::utf8};
        if (!is_cp932_text(line)) return {n, SourceEncoding::other};
    }
    return {};
}

std::string describe_encoding_fault(const SourceEncodingFault& f) {
    switch (f.encoding) {
        case SourceEncoding::utf8:
            return std::string(f.byte_order_mark ? "the file is UTF-8 (byte-order mark)"
                                                 : "this line is UTF-8") +
                   ", not Shift-JIS: its text shows garbled; save the file as Shift-JIS";
        case SourceEncoding::utf16:
            return std::string(f.byte_order_mark ? "the file is UTF-16 (byte-order mark)"
                                                 : "the file is UTF-16") +
                   ", not Shift-JIS: it compiles to almost nothing; save it as Shift-JIS";
        case SourceEncoding::other:
            return "this line is not Shift-JIS text; save the file as Shift-JIS";
        case SourceEncoding::shift_jis:
            break;
    }
    return "";
}

}  // namespace vesk
