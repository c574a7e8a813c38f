#include "scene/snapshot.h"

namespace vesk {

SnapshotState snapshot;

// Filled in with the scene snapshot.
void compose_scene_snapshot() {}

}  // namespace vesk
