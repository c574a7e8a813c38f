// Scene objects, the face picture, the scroll of a large picture and the quake. An object's
// words live in S200 + 8i to S207 + 8i; its name and graph here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

constexpr int SCENE_OBJECT_COUNT = 32;

struct SceneObjectState {
    std::string names[SCENE_OBJECT_COUNT];
    int32_t soft_images[SCENE_OBJECT_COUNT] = {};  // borrowed from the picture cache
    int32_t graphs[SCENE_OBJECT_COUNT] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1,
                                          -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};
extern SceneObjectState scene_objects;

struct QuakeState {
    int32_t type = 0;  // 0 none, 1 horizontal, 2 vertical, 3 random
    int32_t amplitude = 0;
    int32_t count = 0;
    int32_t tick = 0;
    int32_t period = 0;
};
extern QuakeState quake;

void set_scene_object(int32_t slot, std::string_view name, int32_t x, int32_t y);
// One object, or all for 255 or -1.
void delete_scene_object(int32_t slot);
// OBJ_IN (0), OBJ_OUT (1), OBJ_MOV (2) over `time` ms; runs its own frames.
void animate_scene_object(int32_t kind, int32_t slot, int32_t time, int32_t x, int32_t y);
// After a load: every object's graph made again from its picture.
void restore_scene_objects();
// "" removes the face.
void set_face_picture(std::string_view name, int32_t transition);
// Scrolls a picture larger than the screen (direction 0-3, speed 0-5); runs its own frames.
void scroll_picture(std::string_view name, int32_t direction, int32_t speed);

// The face picture beside the message text.
struct FacePicture {
    std::string face_name;  // upper case, "" none; saved with games
    int32_t shown = 0;      // 0 none, 1 base only, 2 base and part
    int32_t base_graph = -1;
    int32_t part_graph = -1;
    int32_t base_image = -1;  // borrowed from the picture cache
    int32_t part_image = -1;
    int32_t x = 0;  // top-left of the base
    int32_t y = 0;
    int32_t part_x = 0;  // the part relative to the base
    int32_t part_y = 0;
    int32_t text_shift = 0;
};
extern FacePicture face_picture;

}  // namespace vesk
