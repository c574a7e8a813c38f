// The engine: plays the game in the current folder. The command line is kept, not read.
#include <string>

#include "platform/files.h"
#include "platform/signals.h"
#include "shell/startup.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build's leak check at exit: the D-Bus library keeps what SDL's video start-up
// asked of it until the process ends. That memory is not the game's; nothing else is hidden.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}
#endif

int main(int argc, char** argv) {
    vesk::ignore_file_size_signal();
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += vesk::from_os_path(argv[i]);
    }
    return vesk::win_main(command_line);
}
