#include "scene/objects.h"

namespace vesk {

SceneObjectState scene_objects;
QuakeState quake;

// Filled in with the scene objects, face, scroll and quake.
void set_scene_object(int32_t, std::string_view, int32_t, int32_t) {}
void delete_scene_object(int32_t) {}
void animate_scene_object(int32_t, int32_t, int32_t, int32_t, int32_t) {}
void set_face_picture(std::string_view, int32_t) {}
void scroll_picture(std::string_view, int32_t, int32_t) {}

FacePicture face_picture;

}  // namespace vesk
