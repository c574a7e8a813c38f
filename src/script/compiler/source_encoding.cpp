#include "script/compiler/source_encoding.h"

#include <algorithm>
#include <optional>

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

// Whether each character of a well-formed UTF-8 text is ASCII or one that a script's text
// plausibly holds: Latin letters with accents, punctuation and symbols, kana, kanji, full-width
// forms, emoji.
bool reads_as_text_in_utf8(std::string_view s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        const size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
        uint32_t u = c & (0x7Fu >> n);
        for (size_t k = 1; k < n; ++k)
            u = u << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3Fu);
        i += n;
        const bool text = (u >= 0xC0 && u <= 0xFF) || (u >= 0x2000 && u <= 0x2BFF) ||
                          (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF) ||
                          (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF) ||
                          (u >= 0x1F000 && u <= 0x1FAFF);
        if (!text) return false;
    }
    return true;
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

// What the lines seen so far say of the file.
struct EncodingScan {
    std::string_view file;
    SourceEncodingFault first_fault;  // the first line that is no Shift-JIS in any reading
    int32_t first_both = -1;          // the first line that reads both ways
    bool shift_jis_only = false;      // a line is Shift-JIS and not UTF-8
    bool utf8_only = false;           // a line is UTF-8 and not Shift-JIS
    bool both_read_as_text = true;    // each line that reads both ways reads as text in UTF-8

    void fault(int32_t line, SourceEncoding encoding) {
        if (first_fault.line < 0) first_fault = {line, encoding};
    }

    void add(std::string_view text, int32_t line, bool zero) {
        if (zero) {
            fault(line, looks_like_utf16(file) ? SourceEncoding::utf16 : SourceEncoding::other);
            return;
        }
        const bool utf8 = is_well_formed_utf8(text);
        const bool shift_jis = is_cp932_text(text);
        if (utf8 && shift_jis) {
            if (first_both < 0) first_both = line;
            if (both_read_as_text && !shift_jis_only)
                both_read_as_text = reads_as_text_in_utf8(text);
        } else if (shift_jis) {
            shift_jis_only = true;
        } else if (utf8) {
            utf8_only = true;
            fault(line, SourceEncoding::utf8);
        } else {
            fault(line, SourceEncoding::other);
        }
    }

    SourceEncodingFault verdict() const {
        const bool utf8_file =
            first_both >= 0 && !shift_jis_only && (utf8_only || both_read_as_text);
        if (utf8_file && (first_fault.line < 0 || first_both < first_fault.line))
            return {first_both, SourceEncoding::utf8};
        return first_fault;
    }
};

}  // namespace

SourceEncodingFault split_source_lines(std::string_view text, std::vector<std::string>& lines) {
    lines.clear();
    std::optional<SourceEncodingFault> marked;
    if (starts_with(text, "\xFF\xFE") || starts_with(text, "\xFE\xFF"))
        marked = SourceEncodingFault{0, SourceEncoding::utf16, true};
    else if (starts_with(text, "\xEF\xBB\xBF"))
        marked = SourceEncodingFault{0, SourceEncoding::utf8, true};
    EncodingScan scan;
    scan.file = text;
    const size_t n = text.size();
    // split_lines keeps what stands before the first zero byte. Zero bytes are rare, so the
    // next one is sought only once a line has passed the last one found.
    size_t zero = std::min(text.find('\0'), n);
    const size_t cut = zero;
    int32_t line = 0;
    for (size_t start = 0; start < n; ++line) {
        size_t end = start;
        unsigned char bits = 0;  // the bytes of the line or-ed: 0x80 when it holds a high byte
        for (; end < n; ++end) {
            const auto c = static_cast<unsigned char>(text[end]);
            if (c == '\r' || c == '\n') break;
            bits |= c;
        }
        if (zero < start) zero = std::min(text.find('\0', start), n);
        if (start < cut) lines.emplace_back(text.substr(start, std::min(end, cut) - start));
        if (!marked && (zero < end || bits >= 0x80))
            scan.add(text.substr(start, end - start), line, zero < end);
        if (end + 1 < n && text[end] == '\r' && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
    return marked ? *marked : scan.verdict();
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
