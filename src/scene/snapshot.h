// The scene snapshot: a game-sized soft image composed from the layers' soft images, for
// the save thumbnails and the save screen's background.
#pragma once

#include <cstdint>

namespace vesk {

struct SnapshotState {
    int32_t screen_snapshot = -1;  // soft image owned here; -1 none
};
extern SnapshotState snapshot;

// Deletes the previous snapshot and composes a new one from the scene's soft images (the
// graphs on screen are never read back). Readers may take the picture over and set
// screen_snapshot to -1.
void compose_scene_snapshot();

// Blends the soft image of every scene object on `layer` onto the snapshot at its x, y
// (opacity and quake are left out).
void blend_scene_objects(int32_t layer);

}  // namespace vesk
