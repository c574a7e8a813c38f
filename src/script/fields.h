// Fields of command arguments, definition-text lines and backlog records: short lists split
// at ',' and ':' alike. Also the script's integer syntax and two path helpers of start-up.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// Field n (from 0) after leading blanks; empty when the text ends before it begins.
std::string get_list_field(std::string_view text, int32_t n);
// As get_list_field, but "_EOL_" for a field past the end, so a missing operand differs
// from an empty one.
std::string get_list_field_or_eol(std::string_view text, int32_t n);
// parse_script_int of field n; 0 when it does not exist.
int32_t get_list_field_int(std::string_view text, int32_t n);

// A position, size or offset in pixels this far from 0 lies off every screen and picture
// (a picture is at most 16384 pixels a side). Such numbers read from data are held
// within it, so that sums and differences of a few of them, or one times a count below
// 64, stay within 32 bits.
constexpr int32_t kFarPixels = 1 << 24;
// The number held within -kFarPixels..kFarPixels.
int32_t bound_pixels(int64_t value);
// get_list_field_int held within -kFarPixels..kFarPixels.
int32_t get_list_field_pixels(std::string_view text, int32_t n);

// Decimal, or hexadecimal after '$'; a '-' comes before the '$'. Reading stops at the
// first character that is not a digit; no digits give 0. Wraps at 32 bits.
int32_t parse_script_int(std::string_view text);
// As parse_script_int without the wrap, so that a number too wide for an operand can be
// told; magnitudes past 2^40 read as 2^40.
int64_t parse_script_int_wide(std::string_view text);

// The path with each component spelled as the file system stores it; unchanged when the
// path does not exist. Components are separated by '\' (or '/').
std::string expand_long_path(std::string_view path);
// A folder path cut at its first NUL and expanded, keeping one trailing separator when it
// had one.
std::string normalize_folder_path(std::string_view path);

}  // namespace vesk
