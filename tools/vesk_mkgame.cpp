// vesk-mkgame: builds a game folder from a readable game source folder.
#include "platform/signals.h"
#include "tools/game_maker.h"

int main(int argc, char** argv) {
    vesk::ignore_file_size_signal();
    vesk::clean_up_on_stop_signals();
    return vesk::run_make_game(argc, argv);
}
