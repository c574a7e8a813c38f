// Runs a game folder headless: see tools/replay.h.
#include "tools/replay.h"

int main(int argc, char** argv) {
    return vesk::run_replay_command(argc, argv);
}
