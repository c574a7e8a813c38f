#include "scene/objects.h"

#include <cstdlib>
#include <iterator>
#include <tuple>

#include "platform/input.h"
#include "platform/random.h"
#include "scene/message_window.h"
#include "scene_fixture.h"
#include "shell/config.h"

namespace vesk {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlue = 0x0000FF;

// Each channel within 1: translucent pixels are composed with rounding.
bool near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) -
                     static_cast<int>((b >> shift) & 0xFF)) > 1)
            return false;
    return true;
}

struct ObjectsTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        reset_input();
        add_png("pictures/DOT.png", 8, 8, [](int, int) { return 0xFFFFFFFFu; });
        add_png("pictures/FACE.png", 8, 6, [](int, int) { return 0xFF00FF00u; });
        add_png("pictures/PART.png", 2, 2, [](int, int) { return 0xFFFF0000u; });
        // Each pixel tells where it stands in the picture.
        add_png("pictures/BIG.png", 96, 96, [](int x, int y) {
            return 0xFF000000u | static_cast<uint32_t>(x) << 16 | static_cast<uint32_t>(y) << 8;
        });
    }

    // Frames flipped since `start` on the virtual clock.
    static int frames_since(uint32_t start) {
        return static_cast<int>(kit_state.virtual_now - start) / 16;
    }

    // A shown message window of the game's width and `height` rows, at y.
    void show_window(int y, int height) {
        const int plate = dxlib_make_soft_image(kW, height);
        dxlib_fill_soft_image(plate, 0, 0, 255, 255);
        window_graphs.window = dxlib_create_graph_from_soft_image(plate);
        message_window.window_height = height;
        system_word(S_WINDOW_X) = 0;
        system_word(S_WINDOW_Y) = y;
        system_word(S_WINDOW_SHOWN) = 1;
        system_word(S_WINDOW_LAYOUT) = 0;
        setting(SETTING_WINDOW_OPACITY) = 255;
    }

    int32_t& word(int slot, int k) { return system_word(S_OBJECTS + 8 * slot + k); }
};

TEST_F(ObjectsTest, ObjectsDrawByLayerAndOpacity) {
    open_game();
    set_background("S000", -1);
    show_window(20, 16);
    struct Case {
        int layer, opacity, y;
        uint32_t seen;
    } cases[] = {
        {0, 255, 0, 0},         // no layer: not drawn
        {1, 255, 0, kWhite},    // under the sprites
        {2, 128, 0, 0x808080},  // half opaque over black
        {1, 255, 24, kBlue},    // the window covers layers 1 and 2
        {2, 255, 24, kBlue},    //
        {3, 255, 24, kWhite},   // over the window
        {3, 64, 24, 0x4040FF},  // blended onto the window
    };
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        set_scene_object(i, "DOT", 8 * i, cases[i].y);
        word(i, 0) = cases[i].layer;
        word(i, 3) = cases[i].opacity;
    }
    draw_screen();
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i)
        EXPECT_TRUE(near(at(8 * i + 3, cases[i].y + 3), cases[i].seen))
            << "object " << i << ": " << std::hex << at(8 * i + 3, cases[i].y + 3);
}

TEST_F(ObjectsTest, SetDeleteAndRestoreKeepTheirSlots) {
    open_game();
    for (int k = 0; k < 8; ++k)
        word(3, k) = 9;
    set_scene_object(3, "DOT", 5, -6);
    const int32_t expected[8] = {2, 5, -6, 255, 0, 0, 0, 9};
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(word(3, k), expected[k]) << "word " << k;
    EXPECT_EQ(scene_objects.names[3], "DOT");
    const int32_t graph = scene_objects.graphs[3];
    EXPECT_TRUE(dxlib_is_graph(graph));

    // Slots outside 0-31 touch nothing, not even the words after the objects.
    system_word(S_OBJECTS + 8 * SCENE_OBJECT_COUNT) = 7;
    set_scene_object(32, "DOT", 1, 1);
    set_scene_object(-1, "DOT", 1, 1);
    animate_scene_object(1, 32, 0, 0, 0);
    delete_scene_object(32);
    EXPECT_EQ(system_word(S_OBJECTS + 8 * SCENE_OBJECT_COUNT), 7);
    EXPECT_EQ(word(3, 0), 2);

    // A missing picture keeps the name and has no graph.
    set_scene_object(4, "NOPE", 0, 0);
    EXPECT_EQ(scene_objects.names[4], "NOPE");
    EXPECT_EQ(scene_objects.graphs[4], -1);
    EXPECT_FALSE(reports.empty());

    // After a load every shown object gets a new graph; one without a layer gets none.
    set_scene_object(5, "DOT", 0, 0);
    word(5, 0) = 0;
    restore_scene_objects();
    EXPECT_FALSE(dxlib_is_graph(graph));
    EXPECT_TRUE(dxlib_is_graph(scene_objects.graphs[3]));
    EXPECT_EQ(scene_objects.graphs[5], -1);

    const int32_t restored = scene_objects.graphs[3];
    delete_scene_object(3);
    EXPECT_EQ(word(3, 0), 0);
    EXPECT_EQ(scene_objects.names[3], "");
    EXPECT_EQ(scene_objects.graphs[3], -1);
    EXPECT_FALSE(dxlib_is_graph(restored));
    EXPECT_EQ(scene_objects.names[4], "NOPE");
    for (int all : {255, -1}) {
        set_scene_object(0, "DOT", 0, 0);
        set_scene_object(31, "DOT", 0, 0);
        delete_scene_object(all);
        for (int i : {0, 4, 31}) {
            EXPECT_EQ(word(i, 0), 0) << all;
            EXPECT_EQ(scene_objects.names[i], "") << all;
        }
    }
}

TEST_F(ObjectsTest, FadesAndMovesRunWholeFrames) {
    open_game();
    set_background("S000", -1);
    struct Case {
        const char* what;
        int kind, time, fast, skip, x, y;
        int frames, end_x, end_y, end_opacity;
    } cases[] = {
        {"out below a frame", 1, 15, 0, 0, 30, 20, 0, 30, 20, 0},
        {"out", 1, 160, 0, 0, 30, 20, 10, 30, 20, 0},
        {"out, fast effects", 1, 160, 1, 0, 30, 20, 2, 30, 20, 0},
        {"out, skipping", 1, 160, 0, 1, 30, 20, 2, 30, 20, 0},
        {"out below a fast frame", 1, 63, 1, 0, 30, 20, 0, 30, 20, 0},
        {"in from a point", 0, 160, 0, 0, 0, 0, 10, 10, 10, 255},
        {"move", 2, 48, 0, 0, 40, 10, 3, 40, 10, 255},
        {"move, no time", 2, 0, 0, 0, 40, 10, 0, 40, 10, 255},
        {"move, negative time", 2, -16, 0, 0, 40, 10, 0, 40, 10, 255},
        {"unknown kind", 3, 160, 0, 0, 40, 40, 0, 10, 10, 128},
    };
    for (const Case& c : cases) {
        set_scene_object(0, "DOT", 10, 10);
        word(0, 3) = 128;
        setting(SETTING_FAST_EFFECTS) = c.fast;
        message_text.skip_active = c.skip;
        const uint32_t start = kit_state.virtual_now;
        animate_scene_object(c.kind, 0, c.time, c.x, c.y);
        EXPECT_EQ(frames_since(start), c.frames) << c.what;
        EXPECT_EQ(word(0, 1), c.end_x) << c.what;
        EXPECT_EQ(word(0, 2), c.end_y) << c.what;
        EXPECT_EQ(word(0, 3), c.end_opacity) << c.what;
    }
    setting(SETTING_FAST_EFFECTS) = 0;
    message_text.skip_active = 0;

    // The last frame drawn shows step 9 of 10: a move of 4 pixels a step stands at 36, a
    // fade-out at a tenth of the opacity, a fade-in from (0, 0) at 9 and fully opaque.
    set_scene_object(0, "DOT", 0, 0);
    animate_scene_object(2, 0, 160, 40, 0);
    EXPECT_EQ(at(35, 3), 0u);
    EXPECT_EQ(at(36, 3), kWhite);
    EXPECT_EQ(at(43, 3), kWhite);
    EXPECT_EQ(at(44, 3), 0u);
    animate_scene_object(1, 0, 160, 0, 0);  // back from 40: the last frame stands at 4
    EXPECT_TRUE(near(at(6, 3), 0x191919)) << std::hex << at(6, 3);
    set_scene_object(0, "DOT", 10, 10);
    animate_scene_object(0, 0, 160, 0, 0);
    EXPECT_EQ(at(8, 8), 0u);
    EXPECT_EQ(at(9, 9), kWhite);
}

struct FaceTest : ObjectsTest {
    void SetUp() override {
        ObjectsTest::SetUp();
        rule_sets.sprite_rules.items = {"#F1",      "FACE,2,3", "PART,1,2", "#F2", "NOPE",
                                        "PART,1,2", "#F3",      "FACE",     "#END"};
        config.config_slots[SLOT_WINDOW0_TEXT_WIDTH] = 208;
        config.config_slots[SLOT_WINDOW0_CHAR_WIDTH] = 16;
    }
};

TEST_F(FaceTest, AnchorsOfPlainPicturesAndDefinitions) {
    open_game();
    show_window(30, 16);
    struct Case {
        const char* name;
        int x_mode, y_mode, ax, ay;
        int x, y, shown;
    } cases[] = {
        // Plain: y by the window bottom, below it, or above the bottom by AY.
        {"face", 0, 0, 4, 2, 4, 42, 1},
        {"face", 1, 1, 20, 3, 16, 49, 1},
        {"face", 2, 2, 60, 5, 52, 41, 1},
        {"face", 2, 7, 60, 5, 52, 41, 1},
        // Definitions add their offset (2, 3); y anchor 1 centres on the window top.
        {"#F1", 0, 0, 4, 2, 6, 45, 2},
        {"#F1", 1, 1, 20, 3, 18, 33, 2},
        {"#F1", 2, 2, 60, 5, 54, 44, 2},
        {"#f3", 0, 0, -4, -2, -4, 38, 1},
    };
    for (const Case& c : cases) {
        config.face_anchor_x_mode = c.x_mode;
        config.face_anchor_y_mode = c.y_mode;
        config.face_anchor_x = c.ax;
        config.face_anchor_y = c.ay;
        set_face_picture(c.name, -1);
        EXPECT_EQ(face_picture.x, c.x) << c.name << " " << c.x_mode;
        EXPECT_EQ(face_picture.y, c.y) << c.name << " " << c.y_mode;
        EXPECT_EQ(face_picture.shown, c.shown) << c.name;
        EXPECT_TRUE(dxlib_is_graph(face_picture.base_graph)) << c.name;
    }
    EXPECT_EQ(face_picture.face_name, "#F3");
    EXPECT_EQ(face_picture.text_shift, 0);
    EXPECT_EQ(face_picture.part_graph, -1);

    // Drawn in the window: the base at (6, 45), then the part at its offset.
    config.face_anchor_x = 4;
    config.face_anchor_y = 2;
    set_face_picture("#F1", -1);
    EXPECT_EQ(face_picture.part_x, 1);
    EXPECT_EQ(face_picture.part_y, 2);
    draw_screen();
    EXPECT_EQ(at(6, 45), 0x00FF00u);
    EXPECT_EQ(at(7, 47), 0xFF0000u);
    EXPECT_EQ(at(6, 44), kBlue);
}

TEST_F(FaceTest, TextShiftMissingPicturesAndRemoval) {
    open_game();
    show_window(30, 16);
    config.face_text_shift = 1;
    set_face_picture("face", 1);
    EXPECT_EQ(face_picture.text_shift, 8);
    EXPECT_EQ(system_word(S_LINE_CHARS), 11);  // (208 - 8) / 16 - 1
    EXPECT_EQ(transitions.kind, 1);
    transitions = TransitionState{};  // the effect it started ends

    // A definition whose base is missing still shows its part, with the text at full width.
    set_face_picture("#F2", -1);
    EXPECT_EQ(face_picture.shown, 2);
    EXPECT_EQ(face_picture.face_name, "");
    EXPECT_EQ(face_picture.text_shift, 0);
    EXPECT_EQ(system_word(S_LINE_CHARS), 12);
    EXPECT_EQ(face_picture.base_graph, -1);
    EXPECT_TRUE(dxlib_is_graph(face_picture.part_graph));

    // A definition the rule set lacks is reported and starts no transition.
    reports.clear();
    set_face_picture("#NONE", 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0], "GRA:#NONE \x82\xaa\x82\xc8\x82\xa2");
    EXPECT_EQ(transitions.kind, 0);

    // A character width of 0 leaves the line length alone.
    config.config_slots[SLOT_WINDOW0_CHAR_WIDTH] = 0;
    system_word(S_LINE_CHARS) = 5;
    set_face_picture("face", -1);
    EXPECT_EQ(system_word(S_LINE_CHARS), 5);

    const int32_t base = face_picture.base_graph;
    set_face_picture("", -1);
    EXPECT_EQ(face_picture.shown, 0);
    EXPECT_EQ(face_picture.face_name, "");
    EXPECT_EQ(face_picture.base_graph, -1);
    EXPECT_FALSE(dxlib_is_graph(base));

    // Removing a face gives the text its room back; without a face nothing changes.
    config.config_slots[SLOT_WINDOW0_CHAR_WIDTH] = 16;
    set_face_picture("face", -1);
    set_face_picture("", -1);
    EXPECT_EQ(face_picture.text_shift, 0);
    EXPECT_EQ(system_word(S_LINE_CHARS), 12);
    system_word(S_LINE_CHARS) = 5;
    set_face_picture("", -1);
    EXPECT_EQ(system_word(S_LINE_CHARS), 5);
}

TEST_F(ObjectsTest, ScrollRunsItsFramesAndLeavesTheEndView) {
    open_game();
    // BIG is 96 x 96 on a 64 x 48 screen: 48 rows or 32 columns to scroll.
    struct Case {
        int direction, speed;
        bool held;
        int frames;
        int last_x, last_y;  // picture pixel at the screen's top-left in the last frame
        int view_x, view_y;  // picture pixel at the background's top-left afterwards
    } cases[] = {
        {0, 3, false, 6, 0, 8, 0, 0},     // up from the bottom, 8 pixels a frame
        {1, 5, false, 1, 32, 0, 0, 0},    // from the right, 32 a frame
        {2, 4, false, 3, 0, 32, 0, 48},   // down from the top
        {3, 0, false, 32, 31, 0, 32, 0},  // leftwards a pixel a frame
        {2, 0, true, 0, -1, -1, 0, 48},   // a held button ends it before the first frame
    };
    for (const Case& c : cases) {
        set_background("S000", -1);
        if (c.held) inject_mouse_button(kMouseLeft, true);
        const uint32_t start = kit_state.virtual_now;
        scroll_picture("BIG", c.direction, c.speed);
        inject_mouse_button(kMouseLeft, false);
        dxlib_get_mouse_input();
        EXPECT_EQ(frames_since(start), c.frames) << c.direction;
        if (c.last_x >= 0) {
            EXPECT_EQ(at(0, 0), static_cast<uint32_t>(c.last_x << 16 | c.last_y << 8))
                << c.direction << ": " << std::hex << at(0, 0);
        }
        draw_screen();
        EXPECT_EQ(at(5, 7), static_cast<uint32_t>((c.view_x + 5) << 16 | (c.view_y + 7) << 8))
            << c.direction << ": " << std::hex << at(5, 7);
    }

    // Refused directions and speeds, and a missing picture, change nothing.
    for (auto [direction, speed, name] :
         {std::tuple{4, 0, "BIG"}, std::tuple{0, 6, "BIG"}, std::tuple{0, 0, "NOPE"}}) {
        set_background("S000", -1);
        const uint32_t start = kit_state.virtual_now;
        scroll_picture(name, direction, speed);
        EXPECT_EQ(frames_since(start), 0);
        draw_screen();
        EXPECT_EQ(at(5, 7), 0u) << direction << " " << speed << " " << name;
    }

    // A picture no larger than the screen only becomes the background.
    set_background("S000", -1);
    const uint32_t start = kit_state.virtual_now;
    scroll_picture("DOT", 0, 0);
    EXPECT_EQ(frames_since(start), 0);
    draw_screen();
    EXPECT_EQ(at(3, 3), kWhite);
}

TEST_F(ObjectsTest, QuakeAlternatesAndDecaysOverThreePeriods) {
    open_game();
    set_background("S000", -1);
    set_scene_object(0, "DOT", 20, 20);
    // SHAKE 0, 0, 0: amplitude 10, period 8; each count lasts three frames.
    const int expected[8] = {10, -8, 7, -6, 5, -3, 2, -1};
    for (int type : {1, 2}) {
        quake = QuakeState{type, 10, 8, 0, 8};
        transitions.effect_running = 1;
        for (int frame = 0; frame < 24; ++frame) {
            ASSERT_EQ(transitions.effect_running, 1) << type << " frame " << frame;
            draw_screen();
            const int d = expected[frame / 3];
            EXPECT_EQ(renderer.quake_x, type == 1 ? d : 0) << type << " frame " << frame;
            EXPECT_EQ(renderer.quake_y, type == 2 ? d : 0) << type << " frame " << frame;
            if (frame == 0) {
                // Objects move with the scene.
                EXPECT_EQ(at(type == 1 ? 30 : 20, type == 2 ? 30 : 20), kWhite);
                EXPECT_EQ(at(type == 1 ? 29 : 20, type == 2 ? 20 : 29), 0u);
            }
        }
        EXPECT_EQ(transitions.effect_running, 0);
        EXPECT_EQ(quake.type, 0);
        draw_screen();
        EXPECT_EQ(renderer.quake_x, 0);
        EXPECT_EQ(renderer.quake_y, 0);
    }

    // Random: both offsets stay within the decaying amplitude (a negative amplitude shifts
    // the range, as the remainder keeps the sign of the random number).
    for (int amplitude : {10, -6}) {
        seed_random(7);
        quake = QuakeState{3, amplitude, 4, 0, 4};
        transitions.effect_running = 1;
        bool moved = false;
        for (int frame = 0; frame < 12; ++frame) {
            const int limit =
                (amplitude > 0 ? 1 : 3) * std::abs(amplitude) * quake.count / quake.period;
            draw_screen();
            EXPECT_LE(std::abs(renderer.quake_x), limit) << amplitude;
            EXPECT_LE(std::abs(renderer.quake_y), limit) << amplitude;
            moved = moved || (renderer.quake_x != 0 && renderer.quake_y != 0);
        }
        EXPECT_TRUE(moved) << amplitude;
        EXPECT_EQ(transitions.effect_running, 0) << amplitude;
    }
}

}  // namespace
}  // namespace vesk
