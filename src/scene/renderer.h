// The per-frame screen renderer and what it plays out by itself.
#pragma once

#include <cstdint>

namespace vesk {

struct RendererState {
    int32_t movie_graph = -1;  // the playing movie; -1 none
};
extern RendererState renderer;

}  // namespace vesk
