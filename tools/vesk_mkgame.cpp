// vesk-mkgame: builds a game folder from a readable game source folder.
#include "tools/game_maker.h"

int main(int argc, char** argv) {
    return vesk::run_make_game(argc, argv);
}
