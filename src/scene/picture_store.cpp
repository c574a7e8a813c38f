#include "scene/picture_store.h"

namespace vesk {

// Filled in with the picture store.
void rebuild_graphs(int32_t) {}

}  // namespace vesk
