// The scene snapshot: a game-sized soft image composed from the layers' soft images, for
// the save thumbnails and the save screen's background.
#pragma once

#include <cstdint>

namespace vesk {

struct SnapshotState {
    int32_t screen_snapshot = -1;  // soft image owned here; -1 none
};
extern SnapshotState snapshot;

// Deletes the previous snapshot and composes a new one.
void compose_scene_snapshot();

}  // namespace vesk
