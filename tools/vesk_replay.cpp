// Runs a game folder headless: see tools/replay.h.
#include "platform/signals.h"
#include "tools/replay.h"

int main(int argc, char** argv) {
    vesk::ignore_file_size_signal();
    vesk::clean_up_on_stop_signals();
    return vesk::run_replay_command(argc, argv);
}
