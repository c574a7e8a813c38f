// Shift-JIS (code page 932) text. All text inside the engine is Shift-JIS bytes in a
// std::string; every walk steps by character, since a trail byte can look like '\', '/',
// a letter or a digit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Lead bytes of double-byte characters: 0x81-0x9F and 0xE0-0xFC.
constexpr bool is_lead_byte(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Length in bytes of the character that starts at `pos`: 2 for a lead byte followed by
// another byte, else 1 (a lead byte at the very end counts alone).
inline size_t char_length(std::string_view text, size_t pos) {
    return (is_lead_byte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

// ASCII a-z upper-cased; trail bytes and everything else untouched.
std::string to_upper_sjis(std::string_view text);
// The same in place, for callers that reuse one buffer.
void upper_sjis_in_place(std::string& text);

// Case-insensitive equality (ASCII letters only), character by character.
bool equals_ignore_case(std::string_view a, std::string_view b);

// Case-insensitive ordering on character boundaries: < 0, 0, > 0.
int compare_ignore_case(std::string_view a, std::string_view b);

// Position of the first byte `c` that starts a character (not a trail byte), or npos.
size_t find_char(std::string_view text, char c, size_t from = 0);

// Position of the first occurrence of `what` that begins on a character boundary, or npos.
size_t find_text(std::string_view text, std::string_view what);

// Position of the last byte `c` that starts a character, or npos.
size_t find_last_char(std::string_view text, char c);

// Replaces every character `from` (never a trail byte) by `to`.
std::string replace_char(std::string_view text, char from, char to);

// Whether `text` ends with `suffix` on a character boundary, ignoring ASCII case.
bool ends_with_ignore_case(std::string_view text, std::string_view suffix);

// The class library's string list: never sorted, linear case-insensitive look-up that
// returns the first match.
struct StringList {
    std::vector<std::string> items;

    int count() const { return static_cast<int>(items.size()); }
    void add(std::string s) { items.push_back(std::move(s)); }
    void clear() { items.clear(); }
    // -1 when absent.
    int index_of(std::string_view s) const;
    // Empty text for an index out of range.
    const std::string& at(int i) const;
    // The whole list joined with CR LF after every line, as the list's text property.
    std::string text() const;
    // Replaces the list by the lines of `text` (split as split_lines does).
    void set_text(std::string_view text);
};

// Splits a text into lines at CR LF, LF or a lone CR; a final line break adds no empty line.
// The text ends at its first zero byte.
std::vector<std::string> split_lines(std::string_view text);

// Integer parsing as the class library does it: optional blanks, sign, decimal digits, or
// hexadecimal with a leading '$' or "0x"; anything else throws ConvertError. The value must
// fit 32 bits.
int32_t parse_int(std::string_view text);
// As parse_int, but returns `fallback` instead of throwing.
int32_t parse_int_or(std::string_view text, int32_t fallback);

}  // namespace vesk
