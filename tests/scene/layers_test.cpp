#include "scene/layers.h"

#include "scene_fixture.h"

namespace vesk {
namespace {

using test::Rect;

const std::string kMissing = " \x82\xaa\x82\xc8\x82\xa2";  // " がない"
const std::string kRetry = "\x95`\x89\xe6\x83\x8a\x83g\x83\x89\x83\x43:";

struct LayerTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        add_jpeg("jpeg/BG1.jpg", kW, kH,
                 [](int x, int y) { return 0xFF000000u | (x * 4) << 16 | (y * 5) << 8 | 0x80; });
        add_png("pictures/BASE.png", kW, kH,
                [](int x, int y) { return ((x / 8 + y / 8) % 2) ? 0xFF3060A0u : 0xFFE0D0C0u; });
        // Alpha from 0 to 230 across, opaque in the last row.
        add_png("pictures/PART.png", 24, 16, [](int x, int y) {
            const uint32_t a = y == 15 ? 255 : x * 10;
            return a << 24 | 0xD02010u;
        });
        add_png("pictures/PART2.png", 24, 16,
                [](int, int y) { return static_cast<uint32_t>(y * 17) << 24 | 0x1040F0u; });
        // A translucent white band, an opaque green top, transparent elsewhere.
        add_png("pictures/OVR.png", kW, kH, [](int x, int y) {
            if (y < 4) return 0xFF00C000u;
            return x >= 16 && x < 48 ? 0x80FFFFFFu : 0x00FFFFFFu;
        });
        // Four quadrants with a grid, twice the game size.
        add_png("pictures/BIG.png", 2 * kW, 2 * kH, [](int x, int y) {
            if (x % 16 == 0 || y % 16 == 0) return 0xFF000000u;
            const uint32_t q[4] = {0xFFFF4040u, 0xFF40FF40u, 0xFF4040FFu, 0xFFFFFF40u};
            return q[(x >= kW) + 2 * (y >= kH)];
        });
        add_png("pictures/OBJ.png", 12, 12, [](int, int) { return 0xFF2040F0u; });
        add_png("pictures/SKY.png", kW, kH, [](int, int) { return 0xFF2040F0u; });
        open_game();
        rule_sets.background_rules.set_text("#DEF\nBASE\nPART,20,10\n\nPART2,2,30\n#END\n");
    }
    // A scene object of the picture in `layer` at x, y.
    void put_object(int i, int layer, int x, int y) {
        int32_t w = 0, h = 0;
        scene_objects.graphs[i] = dxlib_create_graph_from_soft_image(load_graphic("OBJ", &w, &h));
        int32_t* words = &system_word(S_OBJECTS + 8 * i);
        words[0] = layer;
        words[1] = x;
        words[2] = y;
        words[3] = 255;
    }
};

TEST_F(LayerTest, SolidColourNames) {
    EXPECT_EQ(parse_rgb_hex3("000"), 0x000000);
    EXPECT_EQ(parse_rgb_hex3("FFF"), 0xF0F0F0);
    EXPECT_EQ(parse_rgb_hex3("GGG"), 0xFFFFFF);
    EXPECT_EQ(parse_rgb_hex3("9a0"), 0x90FF00);
    struct Case {
        const char* name;
        uint32_t colour;
    } cases[] = {{"S000", 0x000000},
                 {"SFFF", 0xF0F0F0},
                 {"SGGG", 0xFFFFFF},
                 {"s08f", 0x0080F0},  // background names are upper-cased first
                 {"S1239", 0x102030}};
    for (const Case& c : cases) {
        set_background(c.name, -1);
        draw_screen();
        EXPECT_EQ(at(5, 7), c.colour) << c.name;
        EXPECT_EQ(at(kW - 1, kH - 1), c.colour) << c.name;
        EXPECT_EQ(layers.background.bg_name, c.name);
    }
    // "" changes only the name; a three-letter name is a picture like any other.
    set_background("", -1);
    draw_screen();
    EXPECT_EQ(at(5, 7), 0x102030u);
    EXPECT_EQ(layers.background.bg_name, "");
    set_background("S00", -1);
    EXPECT_EQ(layers.background.graph, -1);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "GRA:S00" + kMissing);
}

TEST_F(LayerTest, JpegBackgroundAndGalleryMark) {
    vars.v_vars[V_MARK_SEEN_NAMES] = 1;
    set_background("bg1_", -1);
    EXPECT_EQ(layers.background.bg_name, "bg1_");
    draw_screen();
    expect_screen("jpeg_background");
    EXPECT_TRUE(reports.empty());
    // The same picture again keeps its graph, also when named by the layer's own name.
    const int32_t graph = layers.background.graph;
    set_background("BG1", -1);
    EXPECT_EQ(layers.background.graph, graph);
    set_background(layers.background.bg_name, -1);
    EXPECT_EQ(layers.background.graph, graph);
    EXPECT_EQ(layers.background.bg_name, "BG1");
}

TEST_F(LayerTest, DefinitionWithTranslucentParts) {
    set_background("#DEF", -1);
    EXPECT_EQ(layers.background.part_count, 3);
    EXPECT_EQ(layers.background.part_slots[1], -1);  // the empty line
    draw_screen();
    expect_screen("definition", {{20, 10, 44, 26}, {2, 30, 26, 46}});

    // A part whose graph was lost is fetched again while drawing.
    PartCacheSlot& part = picture_store.background_parts.slots[layers.background.part_slots[0]];
    dxlib_delete_graph(part.graph);
    draw_screen();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), kRetry + "PART");
    EXPECT_EQ(part.life, 9);
    EXPECT_TRUE(dxlib_is_graph(part.graph));
    expect_screen("definition", {{20, 10, 44, 26}, {2, 30, 26, 46}});

    // Only nine part lines follow the base; the tenth line on is not read.
    std::string twelve = "#MANY\nBASE\n";
    for (int i = 0; i < 12; ++i)
        twelve += "PART," + std::to_string(i) + ",0\n";
    rule_sets.background_rules.set_text(twelve + "#END\n");
    set_background("#MANY", -1);
    EXPECT_EQ(layers.background.part_count, 9);

    reports.clear();
    set_background("#NONE", 3);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "GRA:#NONE" + kMissing);
    EXPECT_EQ(layers.background.bg_name, "#NONE");
}

TEST_F(LayerTest, OverlayInEachPlace) {
    set_background("BG1", -1);
    put_object(0, 1, 10, 2);
    put_object(1, 2, 26, 8);
    put_object(2, 3, 44, 30);
    set_overlay_layer("OVR", -1);
    for (int place : {0, 1, 2}) {
        system_word(S_OVERLAY_ORDER) = place;
        draw_screen();
        expect_screen("overlay_" + std::to_string(place), {{16, 4, 48, kH}});
    }
    // The packed picture's alpha over a solid colour.
    set_background("S48C", -1);
    draw_screen();
    expect_screen("overlay_on_solid", {{16, 4, 48, kH}});
    // A missing picture keeps the overlay; "S" and four colour characters is a solid colour
    // with alpha (no upper-casing: 'f' gives 255); "OFF" removes it.
    const int32_t graph = layers.overlay.graph;
    set_overlay_layer("NOPE", -1);
    EXPECT_EQ(layers.overlay.graph, graph);
    set_background("SFFF", -1);
    set_overlay_layer("S000F", -1);
    draw_screen();
    EXPECT_EQ(at(60, 2), 0x0E0E0Eu);  // 240 at alpha 240: 240 x 15 / 255
    set_overlay_layer("S00ff", -1);
    draw_screen();
    EXPECT_EQ(at(60, 2), 0x0000FFu);
    set_overlay_layer("OFF", -1);
    EXPECT_EQ(layers.overlay.graph, -1);
    draw_screen();
    EXPECT_EQ(at(60, 2), 0xF0F0F0u);
}

TEST_F(LayerTest, ZoomedBackground) {
    set_background_zoom(2000, 0, 32, 24);
    EXPECT_EQ(system_word(S_ZOOM_MODE), 1);
    set_background("BIG", -1);
    EXPECT_EQ(system_word(S_ZOOM_MODE), 2);
    EXPECT_EQ(system_word(S_ZOOM_WIDTH), 2 * kW);
    EXPECT_EQ(system_word(S_ZOOM_HEIGHT), 2 * kH);
    EXPECT_EQ(layers.zoom.cache[0].name, "BIG");
    draw_screen();
    expect_screen("zoom", {{0, 0, kW, kH}});

    // 1000 ms at 60 Hz is 1000 / 16 = 62 frames; the centre ends on its target.
    set_background_zoom(1000, 1000, 64, 48);
    EXPECT_EQ(system_word(S_ZOOM_FRAMES), 62);
    for (int i = 0; i < 62; ++i)
        draw_screen();
    EXPECT_EQ(system_word(S_ZOOM_FRAMES), 0);
    EXPECT_EQ(system_word(S_ZOOM_CENTRE_X), 64 << 8);
    EXPECT_NEAR(system_word(S_ZOOM) >> 8, 1000, 1);

    // Other pictures go through the large-picture cache, most recent first.
    set_background("BG1", -1);
    EXPECT_EQ(layers.zoom.cache[0].name, "BG1");
    EXPECT_EQ(layers.zoom.cache[1].name, "BIG");
    set_background("BIG", -1);
    EXPECT_EQ(layers.zoom.cache[0].name, "BIG");
    EXPECT_EQ(system_word(S_ZOOM_WIDTH), 2 * kW);

    // Zoom 0 releases it; the next background ends it and empties the cache.
    set_background_zoom(0, 0, 0, 0);
    EXPECT_EQ(system_word(S_ZOOM_MODE), 3);
    set_background("BG1", -1);
    EXPECT_EQ(system_word(S_ZOOM_MODE), 0);
    EXPECT_EQ(layers.zoom.picture, -1);
    draw_screen();
    expect_screen("jpeg_background");

    // Any name beginning with 'S' ends an active zoom: a picture so named shows unzoomed.
    set_background_zoom(1500, 0, 0, 0);
    set_background("BIG", -1);
    ASSERT_EQ(system_word(S_ZOOM_MODE), 2);
    set_background("SKY", -1);
    EXPECT_EQ(system_word(S_ZOOM_MODE), 0);
    EXPECT_EQ(layers.zoom.picture, -1);
    draw_screen();
    EXPECT_EQ(at(30, 30), 0x2040F0u);

    // A solid colour ends an active zoom at once.
    set_background_zoom(1500, 0, 0, 0);
    set_background("BIG", -1);
    EXPECT_EQ(system_word(S_ZOOM_CENTRE_X), kW << 8);  // the picture's centre
    set_background("S000", -1);
    EXPECT_EQ(system_word(S_ZOOM_MODE), 0);
    draw_screen();
    EXPECT_EQ(at(30, 30), 0u);
}

TEST_F(LayerTest, ZoomJumpsWhileSkippingOrShort) {
    set_background_zoom(1500, 0, 0, 0);
    set_background("BIG", -1);
    set_background_zoom(1000, 16, 10, 20);  // one frame: at once
    EXPECT_EQ(system_word(S_ZOOM_FRAMES), 0);
    EXPECT_EQ(system_word(S_ZOOM), 1000 << 8);
    EXPECT_EQ(system_word(S_ZOOM_CENTRE_Y), 20 << 8);
    // A refresh rate the display did not report reads as 60 Hz.
    system_word(S_REFRESH_RATE) = 0;
    set_background_zoom(2000, 320, 0, 0);
    EXPECT_EQ(system_word(S_ZOOM_FRAMES), 20);
    EXPECT_EQ(system_word(S_ZOOM_TARGET_X), 10 << 8);  // 0, 0 keeps the centre
    // A second zoom during an animation first jumps to the running target.
    draw_screen();
    set_background_zoom(1000, 320, 30, 30);
    EXPECT_EQ(system_word(S_ZOOM_CENTRE_X), 10 << 8);
    message_text.skip_active = 1;
    set_background_zoom(1200, 5000, 5, 6);
    EXPECT_EQ(system_word(S_ZOOM_FRAMES), 0);
    EXPECT_EQ(system_word(S_ZOOM), 1200 << 8);
}

}  // namespace
}  // namespace vesk
