// Shared by the gallery viewer's files only: its pages and music room, the full view of a
// picture, the scene recollection and the character viewer.
#pragma once

#include <cstdint>
#include <string_view>

#include "screens/gallery_viewer.h"
#include "screens/view_definition.h"
#include "script/variables.h"

namespace vesk {

inline ViewDefinition& view() {
    return view_definition;
}
inline int32_t& svar(int32_t n) {
    return system_word(n);
}

// The shown page; a page out of range becomes the first.
ViewPage& current_page();
// The first field of an item's list that names a variant picture.
int32_t first_variant_field();

void free_picture(ViewerPicture& p);
void remake_graph(ViewerPicture& p);
// Our own copy of a stored picture, alpha kept: the picture cache may drop its original.
ViewerPicture load_own_copy(std::string_view name);
void blend_onto(int32_t dst, int32_t x, int32_t y, int32_t src);

// The full view of a gallery picture, growing out of its thumbnail.
void open_full_view(int32_t item);
void close_full_view();
void draw_full_view();

// Scene recollection: the window menu's end item, and replays from the viewer.
void add_end_recollection_item();
// keep: remember where the replay began, for leaving the recollection.
void start_replay(std::string_view script, std::string_view label, bool keep);
void start_item_replay(const ViewItem& item);

// The character viewer: its pictures, a press on one of its controls, and drawing.
void open_character_viewer();
void close_character_viewer();
void rebuild_character_viewer_graphs();
void character_control(int32_t id);
void draw_character_viewer();

}  // namespace vesk
