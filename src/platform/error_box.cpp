/*
 * Reports failures outside the window: an SDL message box when there is a display. When headless,
 * or when the box fails, the text goes to stderr as a line converted from Shift-JIS, with
 * undecodable bytes shown as \xNN.
 */
#include "platform/error_box.h"

#include <SDL.h>

#include <cstdio>
#include <string>

#include "platform/encoding.h"
#include "platform/kit.h"

namespace vesk {

void show_error_box(std::string_view sjis_title, std::string_view sjis_message) {
    const std::string title = cp932_to_utf8(sjis_title);
    const std::string message = cp932_to_utf8(sjis_message);
    // A zero return means the box was shown and dismissed.
    if (!dxlib_is_headless() && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title.c_str(),
                                                         message.c_str(), nullptr) == 0) {
        return;
    }
    print_diagnostic(std::string(sjis_title) + ": " + std::string(sjis_message));
}

void print_diagnostic(std::string_view sjis_line) {
    const std::string line = cp932_to_utf8_escaped(sjis_line) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace vesk
