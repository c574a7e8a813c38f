// Conversion between the engine's Shift-JIS (code page 932) and UTF-8, used only at the
// boundary: file names, the window title, the font rasteriser, text input and the
// diagnostics on stderr.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Invalid bytes become '?'.
std::string cp932_to_utf8(std::string_view sjis);
// For messages: invalid bytes show as \xNN, so that none is lost from sight.
std::string cp932_to_utf8_escaped(std::string_view sjis);
// nullopt when the text is not valid UTF-8 or holds characters code page 932 lacks.
std::optional<std::string> utf8_to_cp932(std::string_view utf8);
// Whether the code page 932 decoder takes every byte of the text.
bool is_cp932_text(std::string_view text);

}  // namespace vesk
