#include "platform/launch.h"

#include <spawn.h>
#include <sys/wait.h>

#include "platform/encoding.h"
#include "platform/kit.h"
#include "platform/sjis.h"

extern char** environ;

namespace vesk {

LaunchState launch_state;

namespace {

bool starts_with_ignore_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           equals_ignore_case(text.substr(0, prefix.size()), prefix);
}

// Collects the exit status of the handlers that have ended. xdg-open may stay until the
// browser ends; one that still runs is looked at again next time.
void reap_ended_handlers() {
    // waitpid with WNOHANG answers 0 only for a child still running, so a pid that ended, or that
    // can no longer be waited for, is dropped.
    std::erase_if(launch_state.handlers,
                  [](int pid) { return waitpid(pid, nullptr, WNOHANG) != 0; });
}

}  // namespace

bool is_web_address(std::string_view address) {
    for (unsigned char c : address) {
        // Bytes of 0x80 and up pass, so Shift JIS double-byte text stays allowed.
        if (c <= 0x20 || c == 0x7F) return false;
    }
    if (starts_with_ignore_case(address, "http://")) return address.size() > 7;
    if (starts_with_ignore_case(address, "https://")) return address.size() > 8;
    if (starts_with_ignore_case(address, "www.")) return address.size() > 4;
    return false;
}

int open_web_address(std::string_view sjis_address) {
    if (!is_web_address(sjis_address)) return -1;
    std::string address = cp932_to_utf8(sjis_address);
    if (starts_with_ignore_case(address, "www.")) address = "http://" + address;
    launch_state.last_address = address;
    if (dxlib_is_headless()) return 0;

    reap_ended_handlers();
    char program[] = "xdg-open";
    // The address reaches xdg-open as one argument of its own, so no shell splits or reads it.
    char* argv[] = {program, address.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return -1;
    launch_state.handlers.push_back(pid);
    return 0;
}

}  // namespace vesk
