/*
 * Sets the process's signal handling, then runs the build tool and returns its status.
 */
#include "platform/signals.h"
#include "tools/build_tool.h"

int main(int argc, char** argv) {
    vesk::ignore_file_size_signal();
    vesk::clean_up_on_stop_signals();
    return vesk::run_build_tool(argc, argv);
}
