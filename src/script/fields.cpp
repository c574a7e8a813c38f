/*
 * Splits short lists at ',' or ':' after leading blanks, and reads the script's integer syntax.
 * The three field getters share one finder and differ only in what a missing field gives: empty
 * text, "_EOL_" or 0. One parser keeps both a value wrapped at 32 bits and one held at 2^40, and
 * each public reader takes one of them. The path helpers recurse from the last separator back to
 * the root, respelling each component as stored.
 */
#include "script/fields.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/sjis.h"

namespace vesk {

namespace {

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
// Neither byte can be part of a double-byte character, so a byte walk is safe.
bool is_field_separator(char c) {
    return c == ',' || c == ':';
}

// Field n of the text; false when the text ends before the field begins.
bool find_field(std::string_view text, int32_t n, std::string_view& field) {
    size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    // The loop's ++i also steps past the separator that ends field n - 1, so i lands on field n's
    // first byte. Example: " a,b:c" with n 2 skips the blank to i 1, passes separators at 2 and 4,
    // and ends at i 5, giving "c".
    for (int32_t passed = 0; passed < n; ++i) {
        if (i >= text.size()) return false;
        if (is_field_separator(text[i])) ++passed;
    }
    // A text that ends in a separator, such as "a," with n 1, gives false here rather than an
    // empty field.
    if (i >= text.size()) return false;
    size_t end = i;
    while (end < text.size() && !is_field_separator(text[end]))
        ++end;
    field = text.substr(i, end - i);
    return true;
}

bool is_path_separator(char c) {
    return c == '\\' || c == '/';
}

// Position of the last separator that starts a character, or npos.
size_t last_separator(std::string_view path) {
    size_t found = std::string_view::npos;
    // Stepping by char_length tests only bytes that start a character, so a second byte of a
    // double-byte character equal to '\' is passed over.
    for (size_t i = 0; i < path.size(); i += char_length(path, i)) {
        if (is_path_separator(path[i])) found = i;
    }
    return found;
}

}  // namespace

std::string get_list_field(std::string_view text, int32_t n) {
    std::string_view field;
    return find_field(text, n, field) ? std::string(field) : std::string();
}

std::string get_list_field_or_eol(std::string_view text, int32_t n) {
    std::string_view field;
    return find_field(text, n, field) ? std::string(field) : std::string("_EOL_");
}

int32_t get_list_field_int(std::string_view text, int32_t n) {
    std::string_view field;
    return find_field(text, n, field) ? parse_script_int(field) : 0;
}

namespace {

constexpr uint64_t kWideLimit = uint64_t{1} << 40;

// The script's integer syntax: the value in its low 32 bits, as the engine keeps it, and
// held at +-2^40, as written.
struct ScriptInt {
    uint32_t low = 0;
    int64_t wide = 0;
};

ScriptInt read_script_int(std::string_view text) {
    const std::string t = to_upper_sjis(text);
    size_t i = 0;
    while (i < t.size() && is_blank(t[i]))
        ++i;
    if (i >= t.size()) return {};
    bool negative = false;
    if (t[i] == '-') {
        negative = true;
        ++i;
    }
    bool hex = false;
    if (i < t.size() && t[i] == '$') {
        hex = true;
        ++i;
    }
    // A decimal number must start with a digit; after '$' no digit is required, so "$" or "-$"
    // alone reads as 0.
    if (!hex && (i >= t.size() || t[i] < '0' || t[i] > '9')) return {};
    uint32_t value = 0;
    uint64_t wide = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        uint32_t digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<uint32_t>(c - '0');
        } else if (hex && c >= 'A' && c <= 'F') {
            digit = static_cast<uint32_t>(c - 'A' + 10);
        } else {
            break;
        }
        // Unsigned arithmetic wraps modulo 2^32: "$1FFFFFFFF" gives low 0xFFFFFFFF, which
        // parse_script_int returns as -1.
        value = value * (hex ? 16u : 10u) + digit;
        wide = std::min(wide * (hex ? 16u : 10u) + digit, kWideLimit);
    }
    const int64_t signed_wide = static_cast<int64_t>(wide);
    // Negating the unsigned value also wraps: "-2147483648" gives low 0x80000000, read back as
    // INT32_MIN.
    return {negative ? 0u - value : value, negative ? -signed_wide : signed_wide};
}

}  // namespace

int32_t bound_pixels(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, -kFarPixels, kFarPixels));
}

int32_t get_list_field_pixels(std::string_view text, int32_t n) {
    // The bound applies to the already wrapped 32-bit value, so "$100000005" reads as 5, not as a
    // far position.
    return bound_pixels(get_list_field_int(text, n));
}

int32_t parse_script_int(std::string_view text) {
    return static_cast<int32_t>(read_script_int(text).low);
}

int64_t parse_script_int_wide(std::string_view text) {
    return read_script_int(text).wide;
}

std::string expand_long_path(std::string_view path) {
    if (path.size() == 2 && path[1] == ':') return to_upper_sjis(path);  // a drive
    if (path.empty() || (!file_exists(path) && !folder_exists(path))) return std::string(path);
    const size_t cut = last_separator(path);
    if (cut == std::string_view::npos) {
        std::string stored = stored_name("", path);
        return stored.empty() ? std::string(path) : stored;
    }
    const std::string_view parent = path.substr(0, cut);
    const std::string_view name = path.substr(cut + 1);
    std::string stored;
    // A root-level name such as "\a" has an empty parent, so the lookup uses the separator itself
    // as the folder, and the recursion on "" adds nothing.
    if (!name.empty()) stored = stored_name(parent.empty() ? path.substr(0, 1) : parent, name);
    if (stored.empty()) stored = name;
    return expand_long_path(parent) + path[cut] + stored;
}

std::string normalize_folder_path(std::string_view path) {
    path = path.substr(0, path.find('\0'));
    if (path.empty()) return {};
    const size_t last = last_separator(path);
    // With a trailing separator the folder is expanded without it, then the separator is put back:
    // "c:\" becomes "C:" plus '\'.
    if (last != path.size() - 1) return expand_long_path(path);
    return expand_long_path(path.substr(0, last)) + path[last];
}

}  // namespace vesk
