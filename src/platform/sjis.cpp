/*
 * Byte-level helpers for Shift-JIS text held in std::string. Each walk advances with char_length,
 * so trail bytes are never tested or changed as if they were ASCII. Case folding touches only
 * single-byte a-z, and the searches report only positions that begin a character. StringList
 * stores lines and joins them with CR LF, or splits them again through split_lines. parse_int
 * turns decimal or hexadecimal text into a 32-bit value and throws ConvertError on anything it
 * cannot read.
 */
#include "platform/sjis.h"

#include <cctype>
#include <climits>

#include "platform/errors.h"

namespace vesk {

namespace {

// Only ASCII a-z changes (32 is the distance to A-Z). Bytes at or above 0x80 pass through, so
// callers hand it only bytes that start a single-byte character.
unsigned char upper_byte(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

}  // namespace

void upper_sjis_in_place(std::string& text) {
    for (size_t i = 0; i < text.size();) {
        size_t n = char_length(text, i);
        // Only one-byte characters are folded; both bytes of a two-byte character are kept, so a
        // trail byte in the a-z range stays as it is.
        if (n == 1) text[i] = static_cast<char>(upper_byte(static_cast<unsigned char>(text[i])));
        i += n;
    }
}

std::string to_upper_sjis(std::string_view text) {
    std::string out(text);
    upper_sjis_in_place(out);
    return out;
}

int compare_ignore_case(std::string_view a, std::string_view b) {
    size_t i = 0;
    // Both texts are walked with one index: as long as every earlier byte matched, the character
    // boundaries of a and b fall at the same place.
    for (; i < a.size() && i < b.size();) {
        size_t na = char_length(a, i);
        size_t nb = char_length(b, i);
        unsigned char ca = static_cast<unsigned char>(a[i]);
        unsigned char cb = static_cast<unsigned char>(b[i]);
        if (na == 1) ca = upper_byte(ca);
        if (nb == 1) cb = upper_byte(cb);
        if (ca != cb) return ca < cb ? -1 : 1;
        if (na == 2 && nb == 1) {
            return 1;  // b ends on a lone lead byte
        } else if (na == 2) {
            unsigned char ta = static_cast<unsigned char>(a[i + 1]);
            unsigned char tb = static_cast<unsigned char>(b[i + 1]);
            if (ta != tb) return ta < tb ? -1 : 1;
        } else if (nb == 2) {
            // Here a ends on a lone lead byte that b continues with a trail byte, so a sorts
            // first.
            return -1;
        }
        i += na;
    }
    // All shared characters matched, so the shorter text sorts first, e.g. "ab" against "AbC"
    // gives -1.
    if (a.size() == b.size()) return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool equals_ignore_case(std::string_view a, std::string_view b) {
    // The size check comes first because case folding never changes a length, so texts of
    // different sizes skip the walk.
    return a.size() == b.size() && compare_ignore_case(a, b) == 0;
}

size_t find_char(std::string_view text, char c, size_t from) {
    // The walk starts at 0 even when from is larger, so hits fall on true boundaries; a from that
    // lands on a trail byte skips that character.
    for (size_t i = 0; i < text.size();) {
        if (i >= from && text[i] == c) return i;
        i += char_length(text, i);
    }
    return std::string_view::npos;
}

size_t find_text(std::string_view text, std::string_view what) {
    for (size_t i = 0; i < text.size();) {
        // compare clips to the bytes left, so a what that runs past the end never matches.
        if (text.compare(i, what.size(), what) == 0) return i;
        i += char_length(text, i);
    }
    // An empty what on an empty text never enters the loop; on any other text it already matched
    // at 0 inside the loop.
    return what.empty() ? 0 : std::string_view::npos;
}

size_t find_last_char(std::string_view text, char c) {
    size_t found = std::string_view::npos;
    for (size_t i = 0; i < text.size();) {
        // Overwritten at each hit, so the last hit on a character boundary wins.
        if (text[i] == c) found = i;
        i += char_length(text, i);
    }
    return found;
}

std::string replace_char(std::string_view text, char from, char to) {
    std::string out(text);
    for (size_t i = 0; i < out.size();) {
        size_t n = char_length(out, i);
        if (n == 1 && out[i] == from) out[i] = to;
        i += n;
    }
    return out;
}

bool ends_with_ignore_case(std::string_view text, std::string_view suffix) {
    if (suffix.size() > text.size()) return false;
    size_t start = text.size() - suffix.size();
    // The suffix must begin on a character boundary of the text.
    size_t i = 0;
    // Example: text 0x82 0x60 with suffix "`" (0x60) gives start 1, but the walk jumps from 0 to
    // 2. The suffix would begin on a trail byte, so the result is false.
    while (i < start)
        i += char_length(text, i);
    if (i != start) return false;
    return equals_ignore_case(text.substr(start), suffix);
}

int StringList::index_of(std::string_view s) const {
    for (size_t i = 0; i < items.size(); ++i) {
        // Linear scan, so the first of several items that match ignoring case is returned.
        if (equals_ignore_case(items[i], s)) return static_cast<int>(i);
    }
    return -1;
}

const std::string& StringList::at(int i) const {
    // A function-local static gives out-of-range callers a reference that stays valid for the
    // whole program.
    static const std::string empty;
    if (i < 0 || i >= count()) return empty;
    return items[static_cast<size_t>(i)];
}

std::string StringList::text() const {
    std::string out;
    for (const auto& s : items) {
        out += s;
        // Every item, the last included, is followed by CR LF. Since split_lines adds no empty
        // line for a final break, items free of CR, LF and zero bytes come back unchanged through
        // set_text.
        out += "\r\n";
    }
    return out;
}

void StringList::set_text(std::string_view text) {
    items = split_lines(text);
}

std::vector<std::string> split_lines(std::string_view text) {
    // The class library's list ends its text at the first zero byte; compiled scripts end
    // every text with one, so a zero inside a line would shift every text after it.
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        // Scanning bytes rather than characters is enough here, because CR and LF lie below 0x40
        // and so never occur as Shift-JIS trail bytes.
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // A CR directly followed by LF is one break, so "a\r\n\nb" gives "a", "" and "b".
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            ++i;
            start = i;
        } else {
            ++i;
        }
    }
    // Text after the last break becomes a line; an empty text gives no lines.
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

int32_t parse_int(std::string_view text) {
    size_t i = 0;
    // Blanks are skipped only before the sign; trailing blanks reach the digit loop and throw.
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    // A '$' or "0x"/"0X" selects base 16. "0x" needs a character after the 0, so a plain "0" stays
    // decimal.
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    // A prefix with no digits after it fails here, as "-", "$" and "0x" alone do.
    if (i >= text.size())
        throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    int64_t value = 0;
    // Negative decimals may reach 2147483648 so that "-2147483648" is accepted, and hex may use
    // all 32 bits. Checking after each digit keeps the int64 far from overflow, since value is at
    // most 0xFFFFFFFF before the next multiply.
    const int64_t limit = base == 16 ? 0xFFFFFFFFLL : (negative ? 2147483648LL : 2147483647LL);
    for (; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && std::isxdigit(c)) {
            // Reached only for a-f and A-F, so toupper maps 'a' to 10 just as it maps 'A'.
            digit = std::toupper(c) - 'A' + 10;
        } else {
            throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
        }
        value = value * base + digit;
        if (value > limit)
            throw ConvertError("'" + std::string(text) + "' is not a valid integer value");
    }
    // Hexadecimal texts may spell the full 32 bits (as two's complement).
    int32_t result = static_cast<int32_t>(static_cast<uint32_t>(value));
    // Negation is done on uint32 to avoid signed overflow: "-2147483648" gives 0x80000000, which
    // is INT_MIN, and 0u - 0x80000000 is 0x80000000 again. "$FFFFFFFF" gives -1.
    return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(result)) : result;
}

int32_t parse_int_or(std::string_view text, int32_t fallback) {
    try {
        // Only ConvertError is caught; other exceptions pass to the caller.
        return parse_int(text);
    } catch (const ConvertError&) {
        return fallback;
    }
}

}  // namespace vesk
