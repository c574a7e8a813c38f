// What a program says outside its window: the last word of a program that failed (a message
// box with an OK button, or the error stream when there is no display), and diagnostic
// lines on the error stream.
#pragma once

#include <string_view>

namespace vesk {

// Shows the Shift-JIS message under the title and waits for OK. Headless, or when no box
// can be shown, the message goes to stderr instead.
void show_error_box(std::string_view sjis_title, std::string_view sjis_message);

// One line of engine text (Shift-JIS) on stderr, in UTF-8 as a terminal shows it; a byte
// that does not convert shows as \xNN. The engine's text reaches stderr only through here.
void print_diagnostic(std::string_view sjis_line);

}  // namespace vesk
