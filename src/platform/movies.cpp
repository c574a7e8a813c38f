#include "platform/movies.h"

namespace vesk {

// Filled in with the movie player; until then no movie opens.
int dxlib_open_movie_to_graph(std::string_view) {
    return -1;
}
int dxlib_set_movie_volume_to_graph(int, int) {
    return -1;
}
int dxlib_play_movie_to_graph(int) {
    return -1;
}

int dxlib_get_movie_state_graph(int) {
    return -1;
}
int dxlib_pause_movie_to_graph(int) {
    return -1;
}

}  // namespace vesk
