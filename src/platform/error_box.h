// The last word of a program that failed: a message box with an OK button, or the error
// stream when there is no display.
#pragma once

#include <string_view>

namespace vesk {

// Shows the Shift-JIS message under the title and waits for OK. Headless, or when no box
// can be shown, the message goes to stderr instead.
void show_error_box(std::string_view sjis_title, std::string_view sjis_message);

}  // namespace vesk
