#include "scene/picture_store.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data/archives.h"
#include "data/packed_image.h"
#include "platform/graphs.h"
#include "platform/soft_image.h"
#include "scene/layers.h"
#include "scene/objects.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "script/variables.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"
#include "test_support.h"
#include "tools/archive_writer.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kMissingSuffix = " \x82\xaa\x82\xc8\x82\xa2";
const std::string kDesignFault = "\x83G\x83\x93\x83W\x83\x93\x82\xcc\x90\xdd\x8cv\x83~\x83X";

// A picture of one colour (bytes B, G, R, A).
Bytes solid(int w, int h, uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    Bytes p(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < p.size(); i += 4) {
        p[i] = b;
        p[i + 1] = g;
        p[i + 2] = r;
        p[i + 3] = a;
    }
    return encode_packed_image(p.data(), w, h);
}

std::string pic(int i) {
    return "P" + std::to_string(i);
}

struct PictureStoreTest : ::testing::Test {
    test::TempDir dir{true};
    std::vector<std::pair<int, std::string>> reports;

    void SetUp() override {
        reset_engine_state();
        set_report_observer(
            [this](int kind, std::string_view m) { reports.emplace_back(kind, std::string(m)); });
    }
    // Other tests of a binary find the engine as it starts, not as this test left it.
    void TearDown() override {
        reset_engine_state();
        dxlib_delete_all_soft_images();
        dxlib_delete_all_graphs();
    }
    // vk_gra.vsk with the given entries, plus the script archive the set needs.
    void open(std::vector<ArchiveWriterEntry> pictures) {
        ASSERT_TRUE(write_archive("vk_scr.vsk", ArchiveFamily::script, {{"_START", {}, 0}}));
        ASSERT_TRUE(write_archive("vk_gra.vsk", ArchiveFamily::graphics, pictures));
        ASSERT_EQ(open_archives(), 0);
    }
    void open_small(int n) {
        std::vector<ArchiveWriterEntry> e;
        for (int i = 1; i <= n; ++i)
            e.push_back({pic(i), solid(2, 2, i, 0, 0, 255)});
        open(std::move(e));
    }
    int load(std::string_view name) { return load_graphic(name, nullptr, nullptr); }
};

TEST_F(PictureStoreTest, HitsAndTheRingOfFiftySlots) {
    open_small(53);
    const GraphicCache& c = picture_store.graphic_cache;
    std::vector<int> images(53);
    for (int i = 1; i <= 49; ++i)
        images[i] = load(pic(i));
    EXPECT_EQ(c.count, 49);
    for (int i = 1; i <= 49; ++i)
        EXPECT_EQ(load(pic(i)), images[i]) << i;  // hits
    EXPECT_EQ(c.slots[48].name, pic(49));

    images[50] = load(pic(50));
    EXPECT_EQ(c.slots[49].soft_image, images[50]);
    EXPECT_EQ(c.count, 49);
    EXPECT_EQ(c.cursor, 0);
    EXPECT_EQ(c.total, 0);  // 2 x 2 pictures are 0 KB

    // The 51st replaces the oldest, the 52nd the next.
    EXPECT_NE(load(pic(51)), images[1]);
    EXPECT_FALSE(dxlib_is_soft_image(images[1]));
    EXPECT_EQ(c.slots[0].name, pic(51));
    load(pic(52));
    EXPECT_EQ(c.slots[1].name, pic(52));
    EXPECT_FALSE(dxlib_is_soft_image(images[2]));
    EXPECT_EQ(load(pic(3)), images[3]);

    // The 50th picture is never found: asking again loads it once more into the ring.
    const int again = load(pic(50));
    EXPECT_NE(again, images[50]);
    EXPECT_EQ(c.slots[2].soft_image, again);
    EXPECT_TRUE(reports.empty());

    // Width and height of a hit.
    int32_t w = -1, h = -1;
    EXPECT_EQ(load_graphic(pic(4), &w, &h), images[4]);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 2);
}

TEST_F(PictureStoreTest, MissingPictureReportsAndLeavesTheCache) {
    open_small(2);
    const int first = load(pic(1));
    int32_t w = 77, h = 88;
    EXPECT_EQ(load_graphic("NOPE", &w, &h), -1);
    EXPECT_EQ(w, 77);
    EXPECT_EQ(h, 88);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].first, report_runtime);
    EXPECT_EQ(reports[0].second, "GRA:NOPE" + kMissingSuffix);
    EXPECT_EQ(picture_store.graphic_cache.count, 1);
    EXPECT_EQ(picture_store.graphic_cache.cursor, 1);
    EXPECT_EQ(load(pic(1)), first);

    // A picture that cannot be decoded is missing too.
    Bytes broken = solid(4, 4, 1, 2, 3, 4);
    broken.resize(broken.size() / 2);
    open({{"BROKEN", broken}});
    reports.clear();
    EXPECT_EQ(load("BROKEN"), -1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].second, "GRA:BROKEN" + kMissingSuffix);
}

TEST_F(PictureStoreTest, EvictsByBudgetChosenAtEachLoad) {
    // Four pictures of 10000 KB each.
    std::vector<ArchiveWriterEntry> e;
    for (int i = 1; i <= 4; ++i)
        e.push_back({pic(i), solid(1600, 1600, i, i, i, 255)});
    open(std::move(e));
    const GraphicCache& c = picture_store.graphic_cache;
    const int a = load(pic(1)), b = load(pic(2)), d = load(pic(3));
    EXPECT_EQ(c.total, 30000);
    EXPECT_EQ(c.count, 3);

    // With the small cache the next load first drops the oldest until 20000 KB are left.
    vars.user_settings.g[SETTING_SMALL_PICTURE_CACHE] = 1;
    load(pic(4));
    EXPECT_FALSE(dxlib_is_soft_image(a));
    EXPECT_EQ(c.total, 30000);
    EXPECT_EQ(c.count, 3);
    EXPECT_EQ(c.slots[0].name, pic(2));
    EXPECT_EQ(c.slots[1].name, pic(3));
    EXPECT_EQ(c.slots[2].name, pic(4));
    EXPECT_EQ(load(pic(2)), b);  // hits never evict
    EXPECT_EQ(load(pic(3)), d);

    // A missing picture still evicts before it fails.
    EXPECT_EQ(load("NOPE"), -1);
    EXPECT_FALSE(dxlib_is_soft_image(b));
    EXPECT_EQ(c.total, 20000);
    EXPECT_EQ(c.count, 2);
}

TEST_F(PictureStoreTest, EmptyNameFlushesOnlyThePictureCache) {
    open_small(3);
    const int body = get_sprite_body_image(pic(1));
    ASSERT_EQ(body, 0);
    const PartCacheSlot& slot = picture_store.sprite_bodies.slots[0];
    const int graph = slot.graph;
    const int image = load(pic(2));
    EXPECT_EQ(load(""), -1);
    const GraphicCache& c = picture_store.graphic_cache;
    EXPECT_EQ(c.count, 0);
    EXPECT_EQ(c.cursor, 0);
    EXPECT_EQ(c.total, 0);
    EXPECT_EQ(c.slots[0].name, "");
    EXPECT_FALSE(dxlib_is_soft_image(image));
    // The part cache keeps its graph; the soft image it borrowed is gone.
    EXPECT_EQ(slot.graph, graph);
    EXPECT_TRUE(dxlib_is_graph(graph));
    EXPECT_FALSE(dxlib_is_soft_image(slot.soft_image));
    EXPECT_EQ(get_sprite_body_image(pic(1)), 0);  // a hit on the graph
    EXPECT_EQ(slot.graph, graph);
}

TEST_F(PictureStoreTest, BorrowedImagesOutliveTheirLayer) {
    open_small(3);
    const int32_t s = get_sprite_part_image(pic(1));
    ASSERT_GE(s, 0);
    const PartCacheSlot& slot = picture_store.sprite_parts.slots[s];
    const int image = slot.soft_image, graph = slot.graph;
    EXPECT_EQ(load(pic(1)), image);  // the part cache borrowed the cache's picture
    get_sprite_part_image("");       // the layer lets go
    EXPECT_FALSE(dxlib_is_graph(graph));
    EXPECT_EQ(slot.soft_image, -1);
    EXPECT_TRUE(dxlib_is_soft_image(image));
    EXPECT_EQ(load(pic(1)), image);
}

// Bytes of the first pixel of a picture loaded under the current filter.
Bytes first_pixel(int image) {
    const uint8_t* p = dxlib_get_soft_image_pixels(image);
    return Bytes(p, p + 4);
}

TEST_F(PictureStoreTest, ColourFilter) {
    open({{"PIC", solid(3, 3, 30, 100, 201, 9)}});
    struct Case {
        int32_t filter;
        Bytes want;  // B, G, R, A
    };
    const Case cases[] = {
        {0, {30, 100, 201, 9}},
        // Grey tint: grey = 331 / 3 = 110; 110 x 255 >> 8, 110 x 128 >> 8, 110 x 1 >> 8.
        {0x000180ff, {109, 55, 0, 9}},
        // Channel multiply: B x 255 >> 8, G x 128 >> 8, R x 1 >> 8.
        {0x010180ff, {29, 50, 0, 9}},
        {0x020180ff, {30, 100, 201, 9}},
        {0x070180ff, {30, 100, 201, 9}},
        {static_cast<int32_t>(0xf8000000u | 0x0180ffu), {109, 55, 0, 9}},  // high bits ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.filter);
        vars.system_vars[S_COLOUR_FILTER] = c.filter;
        const int a = load("PIC");
        ASSERT_GE(a, 0);
        EXPECT_EQ(first_pixel(a), c.want);
        const int b = load("PIC");
        if (c.filter != 0) {
            // Filtered pictures are stored under a name no lookup finds.
            EXPECT_NE(a, b);
            EXPECT_EQ(picture_store.graphic_cache.slots[0].name,
                      std::string(FILTERED_PICTURE_NAME));
        } else {
            EXPECT_EQ(a, b);
        }
        EXPECT_EQ(first_pixel(b), c.want);
    }
}

TEST_F(PictureStoreTest, FilterChangeFlushesEveryCache) {
    open_small(4);
    for (int32_t filter : {0x01ffffff, 0}) {
        SCOPED_TRACE(filter);
        const int image = load(pic(1));
        ASSERT_EQ(get_background_part(pic(2)), 0);
        ASSERT_EQ(get_sprite_body_image(pic(3)), 0);
        ASSERT_EQ(get_sprite_part_image(pic(4)), 0);
        const int graphs[] = {picture_store.background_parts.slots[0].graph,
                              picture_store.sprite_bodies.slots[0].graph,
                              picture_store.sprite_parts.slots[0].graph};
        vars.system_vars[S_COLOUR_FILTER] = filter;
        load(pic(1));
        EXPECT_FALSE(dxlib_is_soft_image(image));
        for (int g : graphs)
            EXPECT_FALSE(dxlib_is_graph(g));
        for (const PartCache* c : {&picture_store.background_parts, &picture_store.sprite_bodies,
                                   &picture_store.sprite_parts}) {
            EXPECT_EQ(c->slots[0].name, "");
            EXPECT_EQ(c->slots[0].life, 0);
        }
        EXPECT_EQ(picture_store.graphic_cache.filter_seen, filter);
    }
}

TEST_F(PictureStoreTest, PartCacheLives) {
    open_small(12);
    PartCache& bodies = picture_store.sprite_bodies;
    ASSERT_EQ(get_sprite_body_image(pic(1)), 0);
    const int graph = bodies.slots[0].graph;
    EXPECT_EQ(bodies.slots[0].life, 10);
    EXPECT_EQ(bodies.slots[0].width, 2);
    EXPECT_EQ(get_sprite_body_image(pic(1)), 0);  // a hit keeps the graph
    EXPECT_EQ(bodies.slots[0].graph, graph);
    // Nine further lookups leave it alive, the tenth frees it.
    for (int i = 2; i <= 10; ++i)
        get_sprite_body_image(pic(i));
    EXPECT_EQ(bodies.slots[0].name, pic(1));
    EXPECT_EQ(bodies.slots[0].life, 1);
    get_sprite_body_image(pic(11));
    EXPECT_FALSE(dxlib_is_graph(graph));
    // The freed slot (life 0) is the one filled.
    EXPECT_EQ(bodies.slots[0].name, pic(11));

    // A body drawn last frame (life 4) goes at the fourth lookup.
    bodies.slots[1].life = 4;
    for (int i = 0; i < 3; ++i)
        get_sprite_body_image(pic(11));
    EXPECT_EQ(bodies.slots[1].name, pic(2));
    get_sprite_body_image(pic(11));
    EXPECT_EQ(bodies.slots[1].name, "");

    // A miss takes the first slot of the lowest life.
    PartCache& bg = picture_store.background_parts;
    for (int i = 0; i < 10; ++i) {
        bg.slots[i].name = pic(i + 100);
        bg.slots[i].life = 9 - (i % 4);
    }
    // Lives after ageing: 8, 7, 6, 5, 8, 7, 6, 5, 8, 7: slot 3 is the first of the lowest.
    EXPECT_EQ(get_background_part(pic(5)), 3);
    EXPECT_EQ(bg.slots[3].life, 10);
    EXPECT_EQ(bg.slots[3].name, pic(5));

    // A picture that fails to load leaves the chosen slot (now slot 7) as it was.
    EXPECT_EQ(get_background_part("NOPE"), -1);
    EXPECT_EQ(bg.slots[7].name, pic(107));
    EXPECT_EQ(bg.slots[7].life, 4);
}

TEST_F(PictureStoreTest, FortyLivePartsRefuseEveryLookup) {
    open_small(3);
    PartCache& parts = picture_store.sprite_parts;
    ASSERT_EQ(get_sprite_part_image(pic(1)), 0);
    // Forty distinct lookups free the oldest part at the last one, so forty live parts come
    // from lives the renderer sets; here set directly.
    for (int i = 1; i < 40; ++i) {
        parts.slots[i].name = "X" + std::to_string(i);
        parts.slots[i].life = 3;
    }
    EXPECT_EQ(get_sprite_part_image(pic(2)), -1);
    EXPECT_EQ(get_sprite_part_image(pic(1)), -1);  // even a cached part
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].first, report_runtime);
    EXPECT_EQ(reports[0].second, kDesignFault);
    EXPECT_EQ(reports[1].second, kDesignFault);
    // The refused lookups still aged every slot: now slot 1 runs out and takes the part.
    EXPECT_EQ(get_sprite_part_image(pic(2)), 1);
    EXPECT_EQ(parts.slots[0].life, 36);
}

TEST_F(PictureStoreTest, ClearSpriteCaches) {
    open_small(3);
    get_sprite_body_image(pic(1));
    get_sprite_part_image(pic(2));
    get_background_part(pic(3));
    const int body_graph = picture_store.sprite_bodies.slots[0].graph;
    const int body_image = picture_store.sprite_bodies.slots[0].soft_image;
    sprites.sprite_count = 3;
    clear_sprite_caches(-1);
    EXPECT_EQ(sprites.sprite_count, 0);
    EXPECT_FALSE(dxlib_is_graph(body_graph));
    EXPECT_TRUE(dxlib_is_soft_image(body_image));  // only borrowed
    for (const PartCache* c : {&picture_store.sprite_bodies, &picture_store.sprite_parts}) {
        EXPECT_EQ(c->slots[0].name, "");
        EXPECT_EQ(c->slots[0].graph, -1);
        EXPECT_EQ(c->slots[0].life, 0);
    }
    EXPECT_EQ(picture_store.sprite_parts.slots[0].soft_image, -1);
    EXPECT_EQ(picture_store.background_parts.slots[0].name, pic(3));
}

TEST_F(PictureStoreTest, RebuildMakesEveryGraphAgain) {
    open_small(4);
    for (int full : {0, 1}) {
        SCOPED_TRACE(full);
        // Each rebuild starts from a scene without background or objects.
        layers = LayerState{};
        scene_objects = SceneObjectState{};
        frame_loop.game_mode = GAME_MODE_ADVENTURE;
        set_background(pic(1), -1);
        const int bg_graph = layers.background.graph;
        ASSERT_TRUE(dxlib_is_graph(bg_graph));
        get_sprite_body_image(pic(2));
        get_background_part(pic(2));
        const int body_graph = picture_store.sprite_bodies.slots[0].graph;
        scene_objects.names[3] = pic(3);
        scene_objects.graphs[3] = dxlib_create_graph_from_soft_image(load(pic(3)));
        const int object_graph = scene_objects.graphs[3];
        const int cached = load(pic(4));
        transitions.rule_graph = dxlib_make_graph(4, 4);

        rebuild_graphs(full);
        for (int g : {bg_graph, body_graph, object_graph})
            EXPECT_FALSE(dxlib_is_graph(g));
        EXPECT_EQ(transitions.rule_graph, -1);
        EXPECT_EQ(transitions.capture, -1);
        for (const PartCache* c : {&picture_store.sprite_bodies, &picture_store.sprite_parts,
                                   &picture_store.background_parts}) {
            EXPECT_EQ(c->slots[0].name, "");
            EXPECT_EQ(c->slots[0].graph, -1);
            EXPECT_EQ(c->slots[0].life, 0);
        }
        // Objects with a name get their graph again, the others stay without one.
        EXPECT_TRUE(dxlib_is_graph(scene_objects.graphs[3]));
        EXPECT_EQ(scene_objects.graphs[4], -1);
        // The picture cache is untouched: borrowed soft images stay valid.
        EXPECT_EQ(load(pic(4)), cached);
        // Only the full rebuild sets the background again.
        if (full == 0) {
            EXPECT_EQ(layers.background.graph, -1);
        } else {
            EXPECT_TRUE(dxlib_is_graph(layers.background.graph));
            EXPECT_EQ(layers.background.bg_name, pic(1));
        }
    }
}

}  // namespace
}  // namespace vesk
