// Runs a game folder headless: see shell/replay.h.
#include "shell/replay.h"

int main(int argc, char** argv) {
    return vesk::run_replay_command(argc, argv);
}
