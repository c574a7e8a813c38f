// The picture store: every picture the scene shows comes through the picture cache as a soft
// image, tinted by the colour filter in S15; three part caches keep the graphs of background
// parts and character sprites alive across scene changes; `rebuild_graphs` makes every graph
// of the program again after they were all voided.
//
// Ownership: a soft image from `load_graphic` belongs to the picture cache. Its holder only
// borrows it, never deletes it, and must expect a later `load_graphic` to delete it. A soft
// image a layer builds itself, and every graph, belong to the holder that made them; after
// `rebuild_graphs` every graph handle kept anywhere is void until its owner makes it again.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vesk {

// A picture as the scene keeps it: the pixels in memory, where all composing is done, and
// the graph made from them for drawing. -1 means no handle.
struct PicturePair {
    int32_t soft_image = -1;
    int32_t graph = -1;
    int32_t width = 0;
    int32_t height = 0;
};

constexpr int32_t GRAPHIC_CACHE_SLOTS = 50;
constexpr int32_t GRAPHIC_CACHE_BUDGET_KB = 40000;
// The budget while the player asks for a small cache (G64).
constexpr int32_t GRAPHIC_CACHE_SMALL_BUDGET_KB = 20000;
// The name a filtered picture is stored under, so that no lookup ever finds it.
inline constexpr std::string_view FILTERED_PICTURE_NAME = "$$$$$";

struct GraphicCacheSlot {
    std::string name;  // as requested (exact bytes); "" empty
    int32_t soft_image = -1;
    int32_t size = 0;  // kilobytes: (width x height x 4) >> 10
    int32_t width = 0;
    int32_t height = 0;
};

// The picture cache: a ring of 50 slots under a size budget.
struct GraphicCache {
    GraphicCacheSlot slots[GRAPHIC_CACHE_SLOTS];
    int32_t total = 0;        // kilobytes held by all filled slots
    int32_t count = 0;        // lookups search slots 0 to count - 1
    int32_t cursor = 0;       // the slot the next loaded picture fills
    int32_t filter_seen = 0;  // S15 when the cache was last flushed for a filter change
};

constexpr int32_t PART_CACHE_MAX_SLOTS = 40;

struct PartCacheSlot {
    std::string name;         // "" free
    int32_t graph = -1;       // owned by the cache
    int32_t soft_image = -1;  // borrowed from the picture cache
    int32_t width = 0;
    int32_t height = 0;
    int32_t life = 0;  // 0 free; counts down with every lookup of the cache
    // Drawing offset, written by the background and sprite layers.
    int32_t x = 0;
    int32_t y = 0;
};

// A small cache of graphs freed by life counters.
struct PartCache {
    int32_t slot_count;
    int32_t life;  // given on a hit or a load
    // The character-part cache takes only a slot that is free before it looks for the name,
    // and forgets the soft image of a freed slot.
    bool parts;
    PartCacheSlot slots[PART_CACHE_MAX_SLOTS];
};

struct PictureStore {
    GraphicCache graphic_cache;
    PartCache background_parts{10, 10, false, {}};
    PartCache sprite_bodies{40, 10, false, {}};
    PartCache sprite_parts{40, 39, true, {}};
};
extern PictureStore picture_store;

// The soft image of the named picture (callers pass upper-cased names), or -1 with a report
// when no archive holds it or it cannot be decoded. Width and height are written only when a
// picture is returned. The empty name flushes the picture cache and gives -1.
int32_t load_graphic(std::string_view name, int32_t* width, int32_t* height);

// Slot index in the respective part cache of the named picture (its graph, soft image and
// size are in that slot), or -1. The empty name flushes that cache.
int32_t get_background_part(std::string_view name);
int32_t get_sprite_body_image(std::string_view name);
int32_t get_sprite_part_image(std::string_view name);

// Empties the character body and part caches, sets `sprite_count` to 0 and starts the
// transition.
void clear_sprite_caches(int32_t transition);

// Makes every graph of the scene, the message window and the open screens again after all
// graphs were voided. full 0 leaves the layers of the game mode and the open screen without
// graphs until their setters run again; full 1 rebuilds those too.
enum GraphRebuild : int32_t {
    REBUILD_PARTIAL = 0,
    REBUILD_FULL = 1,
};
void rebuild_graphs(int32_t full);

// The background, the character sprites and the overlay made again from their names, without
// a transition.
void rebuild_scene_layers();

// Registered with the kit at start-up: the drawing device was lost and is back.
void on_graphics_restored();

}  // namespace vesk
