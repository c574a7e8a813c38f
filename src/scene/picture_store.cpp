/*
 * Loads every scene picture through one size-limited ring of soft images, and keeps three
 * life-counted caches of graphs built from those images. load_graphic is the single entry point.
 * It flushes all caches when the colour filter word changes, and searches the ring only while no
 * filter is set. On a miss it decodes from the archives, tints, and files the result at the
 * cursor. The part-cache lookups call load_graphic on a miss, so their soft images are borrowed
 * from the ring. rebuild_graphs runs after every graph was voided: owners forget their handles,
 * then each makes its graphs again.
 */
#include "scene/picture_store.h"

#include <algorithm>
#include <string>
#include <utility>

#include "data/archive_images.h"
#include "platform/graphs.h"
#include "platform/soft_image.h"
#include "scene/choices.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/game_hooks.h"
#include "screens/panels.h"
#include "screens/screen_handlers.h"
#include "script/variables.h"
#include "shell/diagnostics.h"

namespace vesk {

PictureStore picture_store;

namespace {

// Walks all 50 slots, not just the searchable ones, so the picture in slot 49 is deleted too; the
// ring restarts empty with the cursor at 0.
void flush_graphic_cache() {
    GraphicCache& c = picture_store.graphic_cache;
    for (GraphicCacheSlot& slot : c.slots) {
        if (slot.soft_image != -1) dxlib_delete_soft_image(slot.soft_image);
        slot.name.clear();
        slot.size = 0;
        slot.soft_image = -1;
    }
    c.total = 0;
    c.count = 0;
    c.cursor = 0;
}

// Drops the oldest searchable pictures while the cache is over the budget chosen now.
void evict_over_budget() {
    GraphicCache& c = picture_store.graphic_cache;
    // The budget is read on every call, so changing G64 takes effect at the next load.
    const int32_t budget = vars.user_settings.g[SETTING_SMALL_PICTURE_CACHE] != 0
                               ? GRAPHIC_CACHE_SMALL_BUDGET_KB
                               : GRAPHIC_CACHE_BUDGET_KB;
    // Slot 49 counts in the total but is never a victim: with nothing searchable left the
    // load goes on over the budget.
    while (c.total > budget && c.count > 0) {
        // The cursor slot is the one the ring would overwrite next, so it holds the oldest
        // searchable picture; while the ring is still growing (cursor equal to count) slot 0 is
        // the oldest.
        const int32_t victim = c.cursor < c.count ? c.cursor : 0;
        dxlib_delete_soft_image(c.slots[victim].soft_image);
        c.total -= c.slots[victim].size;
        // Later slots move down one so lookups still see slots 0 to count - 1 without holes;
        // example count 5, victim 2: slots 3 and 4 move to 2 and 3, and slot 4 is cleared as the
        // moved-out duplicate.
        for (int32_t i = victim; i < c.count - 1; ++i)
            c.slots[i] = std::move(c.slots[i + 1]);
        GraphicCacheSlot& last = c.slots[std::max(victim, c.count - 1)];
        last.size = 0;
        last.soft_image = -1;
        last.name.clear();
        c.count -= 1;
        // Keeps the cursor inside the shrunk range, so the next load appends at count at most.
        if (c.cursor > c.count) c.cursor = c.count;
    }
}

// Tints the picture in place; the alpha bytes stay.
void apply_colour_filter(int32_t image, int32_t width, int32_t height, int32_t filter) {
    // Filter word layout: the byte for p[0] in bits 0-7, p[1] in 8-15, p[2] in 16-23, and a mode
    // in bits 24-26; modes above 1 leave the picture as decoded.
    const uint32_t b = filter & 0xff;
    const uint32_t g = (filter >> 8) & 0xff;
    const uint32_t r = (filter >> 16) & 0xff;
    const int32_t mode = (filter >> 24) & 7;
    if (mode > 1) return;
    uint8_t* p = dxlib_get_soft_image_pixels(image);
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < n; ++i, p += 4) {
        if (mode == 0) {
            // Mode 0 greys the pixel, then scales each channel by its filter byte over 256;
            // example grey 120 with a first byte of 64 gives 120 * 64 >> 8 = 30, and a byte of 255
            // gives 119.
            const uint32_t grey = (p[0] + p[1] + p[2]) / 3u;
            p[0] = static_cast<uint8_t>(grey * b >> 8);
            p[1] = static_cast<uint8_t>(grey * g >> 8);
            p[2] = static_cast<uint8_t>(grey * r >> 8);
        } else {
            // Mode 1 scales the pixel's own channels the same way.
            p[0] = static_cast<uint8_t>(p[0] * b >> 8);
            p[1] = static_cast<uint8_t>(p[1] * g >> 8);
            p[2] = static_cast<uint8_t>(p[2] * r >> 8);
        }
    }
}

// Only the parts cache drops its borrowed soft image here; the other two keep the old handle until
// a load into that slot overwrites it.
void free_part_slot(const PartCache& cache, PartCacheSlot& slot) {
    if (slot.graph != -1) dxlib_delete_graph(slot.graph);
    slot.graph = -1;
    slot.name.clear();
    if (cache.parts) slot.soft_image = -1;
}

// Lives go to 0 as well, so every slot counts as free afterwards.
void flush_part_cache(PartCache& cache) {
    for (int32_t i = 0; i < cache.slot_count; ++i) {
        free_part_slot(cache, cache.slots[i]);
        cache.slots[i].life = 0;
    }
}

// Empties a part cache without deleting graphs: they are already void.
void forget_part_cache(PartCache& cache) {
    // Soft images stay, since the picture cache still holds them.
    for (int32_t i = 0; i < cache.slot_count; ++i) {
        PartCacheSlot& slot = cache.slots[i];
        slot.name.clear();
        slot.graph = -1;
        slot.life = 0;
    }
}

int32_t part_cache_lookup(PartCache& cache, std::string_view name) {
    // The empty name is a flush request, not a lookup.
    if (name.empty()) {
        flush_part_cache(cache);
        return -1;
    }
    // Each lookup ages every live slot by one and frees the one reaching 0; example: a background
    // part loaded with life 10 and not looked up again is freed by the tenth later lookup of that
    // cache.
    for (int32_t i = 0; i < cache.slot_count; ++i) {
        PartCacheSlot& slot = cache.slots[i];
        if (slot.life > 0 && --slot.life == 0) free_part_slot(cache, slot);
    }
    int32_t target = -1;
    // The parts cache picks its target before the name search, so with no free slot it fails even
    // for a name it already holds.
    if (cache.parts) {
        for (int32_t i = 0; i < cache.slot_count && target < 0; ++i)
            if (cache.slots[i].life == 0) target = i;
        if (target < 0) {
            report_script_error(report_runtime,
                                "\x83G\x83\x93\x83W\x83\x93\x82\xcc\x90\xdd\x8cv\x83~\x83X");
            return -1;
        }
    }
    for (int32_t i = 0; i < cache.slot_count; ++i) {
        // A hit restarts the slot's life; a slot freed by the ageing above has an empty name and
        // cannot match.
        if (cache.slots[i].name == name) {
            cache.slots[i].life = cache.life;
            return i;
        }
    }
    if (!cache.parts) {
        // The first slot with the lowest life; a free slot (life 0) wins.
        target = 0;
        for (int32_t i = 1; i < cache.slot_count; ++i)
            if (cache.slots[i].life < cache.slots[target].life) target = i;
    }
    int32_t width = 0, height = 0;
    // A failed load returns before the chosen slot is touched.
    const int32_t image = load_graphic(name, &width, &height);
    if (image == -1) return -1;
    PartCacheSlot& slot = cache.slots[target];
    // A full non-parts cache reuses its lowest-life slot, whose live graph is deleted before it is
    // replaced.
    if (slot.graph != -1) dxlib_delete_graph(slot.graph);
    slot.graph = dxlib_create_graph_from_soft_image(image);
    slot.soft_image = image;
    slot.name = std::string(name);
    slot.width = width;
    slot.height = height;
    slot.life = cache.life;
    return target;
}

}  // namespace

int32_t load_graphic(std::string_view name, int32_t* width, int32_t* height) {
    GraphicCache& c = picture_store.graphic_cache;
    const int32_t filter = vars.system_vars[S_COLOUR_FILTER];
    // A new S15 invalidates every cached picture and the part caches whose graphs came from them;
    // filter_seen starts at 0, so the first nonzero filter already flushes.
    if (filter != c.filter_seen) {
        c.filter_seen = filter;
        flush_graphic_cache();
        flush_part_cache(picture_store.sprite_parts);
        flush_part_cache(picture_store.background_parts);
        flush_part_cache(picture_store.sprite_bodies);
    }
    if (name.empty()) {
        flush_graphic_cache();
        return -1;
    }
    // Only unfiltered loads search, so a filtered picture is decoded and tinted again on every
    // request.
    if (filter == 0) {
        for (int32_t i = 0; i < c.count; ++i) {
            const GraphicCacheSlot& slot = c.slots[i];
            if (slot.name == name) {
                if (width) *width = slot.width;
                if (height) *height = slot.height;
                return slot.soft_image;
            }
        }
    }
    // Eviction runs before the load, so the new picture may leave the total over budget until the
    // next load.
    evict_over_budget();
    const int32_t image = load_archive_image(name);
    if (image == -1) {
        report_script_error(report_runtime,
                            "GRA:" + std::string(name) + " \x82\xaa\x82\xc8\x82\xa2");
        return -1;
    }
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    if (filter != 0) apply_colour_filter(image, w, h, filter);

    // The cursor slot may still hold an older picture counted in the total; it is deleted and its
    // size subtracted first.
    GraphicCacheSlot& slot = c.slots[c.cursor];
    if (slot.soft_image != -1) {
        dxlib_delete_soft_image(slot.soft_image);
        c.total -= slot.size;
    }
    slot.name = filter != 0 ? std::string(FILTERED_PICTURE_NAME) : std::string(name);
    slot.soft_image = image;
    slot.width = w;
    slot.height = h;
    // Example: 800 x 600 is 1,920,000 bytes, filed as 1875 kilobytes.
    slot.size = static_cast<int32_t>((static_cast<int64_t>(w) * h * 4) >> 10);
    c.total += slot.size;

    // While count equals cursor the ring grows, both advancing together; filling slot 49 sends the
    // cursor back to 0 without raising count to 50, so slot 49 is never searched. Once count is
    // ahead, only the cursor moves, overwriting the oldest pictures in turn.
    if (c.count == c.cursor) {
        if (c.cursor == GRAPHIC_CACHE_SLOTS - 1) {
            c.cursor = 0;
        } else {
            c.count += 1;
            c.cursor += 1;
        }
    } else {
        c.cursor += 1;
    }
    if (width) *width = w;
    if (height) *height = h;
    return image;
}

int32_t get_background_part(std::string_view name) {
    return part_cache_lookup(picture_store.background_parts, name);
}

int32_t get_sprite_body_image(std::string_view name) {
    return part_cache_lookup(picture_store.sprite_bodies, name);
}

int32_t get_sprite_part_image(std::string_view name) {
    return part_cache_lookup(picture_store.sprite_parts, name);
}

// The sprite count goes to 0 with the caches, so no draw walks slots pointing into the flushed
// caches.
void clear_sprite_caches(int32_t transition) {
    flush_part_cache(picture_store.sprite_bodies);
    flush_part_cache(picture_store.sprite_parts);
    sprites.sprite_count = 0;
    start_transition(transition);
}

void rebuild_graphs(int32_t full) {
    // Every graph handle in the program is void from here; each following call rebuilds or forgets
    // the graphs of one owner.
    dxlib_delete_all_graphs();
    rebuild_window_graphs();
    rebuild_glyph_graphs();
    rebuild_window_layer_graphs();
    rebuild_quick_button_graphs();
    forget_choice_graphs();
    rebuild_click_wait_graph();
    // The debug panes keep no graphs.
    layers.background.graph = -1;
    transitions.capture = -1;
    transitions.rule_graph = -1;
    // Every graph is void already: the caches forget theirs without deleting them.
    forget_part_cache(picture_store.sprite_bodies);
    forget_part_cache(picture_store.sprite_parts);
    for (int32_t& graph : scene_objects.graphs)
        graph = -1;
    forget_part_cache(picture_store.background_parts);
    // The confirmation panel holds graphs only while it is open.
    if (panel_state.panel_kind != PANEL_NONE) kConfirmationPanel.create_graphs();
    for (int32_t i = 0; i < SCENE_OBJECT_COUNT; ++i) {
        if (scene_objects.names[i].empty()) continue;
        int32_t w = 0, h = 0;
        const int32_t image = load_graphic(scene_objects.names[i], &w, &h);
        // Objects without a name or whose picture no longer loads keep graph -1.
        if (image == -1) continue;
        scene_objects.soft_images[i] = image;
        scene_objects.graphs[i] = dxlib_create_graph_from_soft_image(image);
    }
    game_hook_restore();
    // With REBUILD_PARTIAL the overlay screen and the game mode keep void handles until their
    // setters run.
    if (full == 0) return;

    if (const ScreenHandlerSet* over = overlay_screen_handlers(); over && over->create_graphs)
        over->create_graphs();
    if (const ScreenHandlerSet* mode = game_mode_handlers(); mode && mode->create_graphs)
        mode->create_graphs();
}

void rebuild_scene_layers() {
    // The setters assign the names they are given: pass copies.
    const std::string bg = layers.background.bg_name;
    const std::string overlay = layers.overlay.overlay_name;
    layers.background.source_picture = -1;
    set_background(bg, -1);
    show_character_sprites(-1);
    set_overlay_layer(overlay, -1);
}

void on_graphics_restored() {
    rebuild_graphs(REBUILD_FULL);
}

}  // namespace vesk
