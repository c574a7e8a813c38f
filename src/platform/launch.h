// Hands a web address to the desktop's default handler.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct LaunchState {
    std::string last_address;   // the last address handed on (UTF-8), also headless
    std::vector<int> handlers;  // process ids of handlers started and not yet reaped
};
extern LaunchState launch_state;

// Whether the text is an http or https address or a host beginning with "www." (letter
// case ignored), holding no control characters or blanks.
bool is_web_address(std::string_view sjis_address);

// Opens a web address with `xdg-open`, started directly (no shell). Handlers that ended are
// reaped when the next one starts, so no thread waits for them. 0 when the handler was started
// (headless: nothing starts, 0), -1 when the text is no web address or the start failed. A "www."
// host is opened as http.
int open_web_address(std::string_view sjis_address);

}  // namespace vesk
