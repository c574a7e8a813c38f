// The picture store: soft images through the picture cache, and the graphs made from them.
#pragma once

#include <cstdint>

namespace vesk {

// Re-creates every graph from its soft image (full: 0 or 1).
void rebuild_graphs(int32_t full);

}  // namespace vesk
