// Movies decoded into a graph, their sound into the mixer.
#pragma once

#include <string_view>

namespace vesk {

// A movie graph for the movie file, or -1.
int dxlib_open_movie_to_graph(std::string_view path);
// Volume 0-10000 of the movie's sound.
int dxlib_set_movie_volume_to_graph(int volume, int graph);
int dxlib_play_movie_to_graph(int graph);

// 1 while the movie plays, 0 when it stopped, -1 for an invalid graph.
int dxlib_get_movie_state_graph(int graph);
int dxlib_pause_movie_to_graph(int graph);

}  // namespace vesk
