// The engine: plays the game in the current folder. The command line is kept, not read.
#include <string>

#include "platform/files.h"
#include "shell/startup.h"

int main(int argc, char** argv) {
    std::string command_line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) command_line += ' ';
        command_line += vesk::from_os_path(argv[i]);
    }
    return vesk::win_main(command_line);
}
