// Movies decoded into a graph, their sound into the mixer. A movie lives with its graph:
// deleting the graph (dxlib_delete_graph) lets the movie go with the next movie call.
// Frames are decoded as the kit's clock passes (headless: the virtual clock), whenever
// the movie's state is asked for, so a caller that asks once a frame sees every frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vesk {

// A movie graph of the movie's size showing its first frame, or -1 when the file cannot
// be opened or holds no decodable picture.
int dxlib_open_movie_to_graph(std::string_view path);
// Whether a file of these bytes opens in dxlib_open_movie_to_graph's demuxer: libav's
// probing of its first bytes (at most 1 MiB) picks an MPEG program stream, a transport
// stream or bare MPEG video, as it does when a movie opens. Loads libav (without it every
// file passes, after its report); reads no further: a stream damaged after its start
// passes. The tools check the movies they pack with it.
bool mpeg_stream_start_valid(const uint8_t* bytes, size_t size);
// Volume 0-10000 of the movie's sound (amplitude linear; 0 silent).
int dxlib_set_movie_volume_to_graph(int volume, int graph);
// Starts playing, or goes on after a pause. 0, or -1 for a graph that is no movie.
int dxlib_play_movie_to_graph(int graph);

// Brings the graph up to the clock; 1 while the movie plays, 0 when it is paused or
// ended, -1 for a graph that is no movie.
int dxlib_get_movie_state_graph(int graph);
int dxlib_pause_movie_to_graph(int graph);

// Closes every movie (their graphs stay; tests and shutdown).
void close_all_movies();

}  // namespace vesk
