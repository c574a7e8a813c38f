// Any bytes as a movie file of vk_anim.vsk (copied out into the private temporary folder, as
// the engine does), opened by the movie player, its sound at the volume the engine gives it,
// and played for a bounded number of frames as the renderer asks for them.
#include <cstddef>
#include <cstdint>

#include "media_support.h"
#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/movies.h"
#include "platform/sound.h"

namespace {

constexpr uint32_t kFrameMs = 16;
constexpr uint32_t kPlayMs = 400;  // ten pictures at 25 a second

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vesk;
    fuzz::start_headless_kit(64, 48);
    const std::string path = fuzz::write_media_file("MOVIE.mpg", data, size);

    kit_state.virtual_now = 1000;
    reset_sound_mixer();
    mpeg_stream_start_valid(data, size);  // the game maker's look at the first bytes
    const int graph = dxlib_open_movie_to_graph(path);
    if (graph < 0) return 0;
    dxlib_set_movie_volume_to_graph(10000, graph);
    dxlib_play_movie_to_graph(graph);
    while (kit_state.virtual_now < 1000 + kPlayMs) {
        kit_state.virtual_now += kFrameMs;
        if (dxlib_get_movie_state_graph(graph) != 1) break;
    }
    dxlib_pause_movie_to_graph(graph);
    dxlib_delete_graph(graph);
    close_all_movies();
    return 0;
}
