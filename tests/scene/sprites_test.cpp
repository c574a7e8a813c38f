#include "scene/sprites.h"

#include <climits>

#include "data/saves.h"
#include "scene_fixture.h"
#include "shell/config.h"
#include "shell/startup.h"

namespace vesk {
namespace {

const std::string kMissing = " \x82\xaa\x82\xc8\x82\xa2";  // " がない"
constexpr uint32_t kRed = 0xE02020, kGreen = 0x20C020, kBlue = 0x2020E0;

struct SpriteTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        add_png("pictures/A.png", 8, 16, [](int, int) { return 0xFF000000u | kRed; });
        add_png("pictures/TALL.png", 4, 60, [](int, int) { return 0xFF000000u | kGreen; });
        add_png("pictures/P.png", 2, 2, [](int, int) { return 0xFF000000u | kBlue; });
        open_game();
        // Layout positions 4, 8, ... so that every layout word is told apart.
        for (int i = 0; i < 15; ++i)
            system_word(S_SPRITE_X + i) = 4 + 4 * i;
    }
    void spr(std::vector<std::string> names, int32_t transition = -1) {
        for (size_t i = 0; i < names.size(); ++i)
            sprites.sprite_slots[i].name = names[i];
        sprites.sprite_count = static_cast<int32_t>(names.size());
        show_character_sprites(transition);
    }
    // Frames one call runs, by the headless clock (16 ms a flip).
    template <class F>
    int frames_of(F f) {
        const uint32_t t0 = kit_state.virtual_now;
        f();
        return static_cast<int>((kit_state.virtual_now - t0) / 16);
    }
};

TEST_F(SpriteTest, SprLayoutByCount) {
    struct Case {
        int count;
        std::vector<int> centres;  // x of each sprite's centre
    } cases[] = {
        {1, {4}},                   // S70
        {2, {8, 12}},               // S71-S72
        {3, {16, 20, 24}},          // S73-S75
        {5, {44, 48, 52, 56, 60}},  // S80-S84
        {9, {44, 48, 52, 56, 60}},  // no layout beyond five: the first five stand
    };
    for (const Case& c : cases) {
        sprites = SpriteState{};  // each count starts from no sprites
        spr(std::vector<std::string>(c.count, "A"));
        EXPECT_EQ(sprites.sprite_count, static_cast<int>(c.centres.size()));
        draw_screen();
        for (size_t i = 0; i < c.centres.size(); ++i) {
            const SpriteSlot& s = sprites.sprite_slots[i];
            EXPECT_EQ(s.x, c.centres[i] - 4) << c.count << " sprites, slot " << i;
            EXPECT_EQ(s.y, kH - 16);
            EXPECT_EQ(at(c.centres[i] - 4, kH - 16), kRed) << c.count << " sprites, slot " << i;
            EXPECT_EQ(system_word(S_SPRITE_OPACITY + static_cast<int>(i)), SPRITE_OPAQUE);
        }
        EXPECT_EQ(at(c.centres[0], kH - 17), 0u);
    }
    // An empty name shows nothing in its slot; "-" was handled by the caller.
    spr({"A", ""});
    EXPECT_EQ(sprites.sprite_slots[1].layer_count, 0);
}

TEST_F(SpriteTest, PlacementModes) {
    struct Case {
        int mode, point, line;
        const char* name;
        int height, y;
    } cases[] = {
        {0, 0, 0, "A", 16, kH - 16},
        {0, 0, 0, "TALL", 60, kH - 60},  // taller than the game: above
                                         // the top
        {1, 0, 0, "A", 16, 0},
        {2, 50, 40, "A", 16, 32},
        {2, 100, 40, "TALL", 60, -20},
        {7, 0, 0, "A", 16, -20},  // unknown mode: the base y of before
    };
    for (const Case& c : cases) {
        config.config_slots[SLOT_SPRITE_ANCHOR_MODE] = c.mode;
        config.config_slots[SLOT_SPRITE_ANCHOR_POINT] = c.point;
        config.config_slots[SLOT_SPRITE_ANCHOR_LINE] = c.line;
        spr({c.name});
        EXPECT_EQ(sprites.sprite_slots[0].y, c.y) << "mode " << c.mode << " " << c.name;
        if (c.mode <= 2) {
            EXPECT_EQ(sprites.sprite_slots[0].base_y, c.y);
            EXPECT_EQ(sprites.sprite_slots[0].centre_y, c.y + c.height / 2);
        }
        if (c.mode <= 2) {
            place_character_sprite(3, c.name, 30, 2);
            EXPECT_EQ(sprites.sprite_slots[3].y, c.y + 2) << "CHAR mode " << c.mode;
        }
        remove_character_sprite(-1);
    }
}

TEST_F(SpriteTest, DefinitionsWithParts) {
    rule_sets.sprite_rules.set_text("#CH\nA,2,-3\nP,1,1\nNOPART\nP,5,0\n#CH2\nNOBODY\nP\n#END\n");
    spr({"#ch", "A"});
    const SpriteSlot& s = sprites.sprite_slots[0];
    EXPECT_EQ(s.layer_count, 4);
    EXPECT_EQ(s.x, 4 + 4 + 2 - 4);  // S71 + bx - width / 2
    EXPECT_EQ(s.y, kH - 16 - 3);
    EXPECT_EQ(s.layers[2], -1);
    // Both P layers share one cache slot and so one offset: the last written.
    EXPECT_EQ(s.layers[1], s.layers[3]);
    draw_screen();
    EXPECT_EQ(at(6, kH - 19), kRed);
    EXPECT_EQ(at(6 + 5, kH - 19), kBlue);
    EXPECT_EQ(at(7, kH - 18), kRed);  // the first P offset was overwritten

    // A missing definition keeps the layers; a missing body shows nothing.
    const int32_t body = s.layers[0];
    spr({"#NONE"});
    EXPECT_EQ(s.layer_count, 4);
    EXPECT_EQ(s.layers[0], body);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), "GRA:#NONE" + kMissing);
    spr({"#CH2"});
    EXPECT_EQ(s.layer_count, 0);
}

TEST_F(SpriteTest, CharLayout) {
    place_character_sprite(0, "A", 10, 0);
    place_character_sprite(39, "A", 50, -4);
    place_character_sprite(40, "A", 20, 0);
    place_character_sprite(1, "NONE", 20, 0);
    EXPECT_EQ(sprites.sprite_count, -1);
    EXPECT_EQ(sprites.sprite_slots[1].layer_count, 0);
    EXPECT_EQ(system_word(S_SPRITE_X + 39), 50);
    EXPECT_EQ(system_word(S_SPRITE_Y + 39), -4);
    draw_screen();
    EXPECT_EQ(at(6, kH - 1), kRed);
    EXPECT_EQ(at(46, kH - 5), kRed);
    EXPECT_EQ(at(46, kH - 1), 0u);

    // Replacing one slot and removing another leaves the rest.
    place_character_sprite(0, "TALL", 20, 0);
    remove_character_sprite(39);
    draw_screen();
    EXPECT_EQ(at(6, kH - 1), 0u);
    EXPECT_EQ(at(18, kH - 1), kGreen);
    EXPECT_EQ(at(46, kH - 5), 0u);

    set_sprite_position(0, 30, -1);
    EXPECT_EQ(sprites.sprite_slots[0].x, 28);
    EXPECT_EQ(sprites.sprite_slots[0].y, -13);
    set_sprite_position(40, 0, 0);

    // A load restores the slots from their names and stored positions.
    picture_store = PictureStore{};
    sprites.sprite_slots[0].layers[0] = 7;
    restore_character_sprites();
    EXPECT_EQ(sprites.sprite_slots[0].x, 18);
    EXPECT_EQ(sprites.sprite_slots[39].layers[0], -1);
    draw_screen();
    EXPECT_EQ(at(18, kH - 1), kGreen);

    // SPR after CHAR: the CHAR layout ends when the SPR layout is rebuilt.
    sprites.sprite_count = -1;
    show_character_sprites(-1);
    EXPECT_EQ(sprites.sprite_count, 0);
    remove_character_sprite(255);
    EXPECT_EQ(sprites.sprite_slots[0].name, "");
    EXPECT_EQ(sprites.sprite_slots[0].layers[0], -1);
}

TEST_F(SpriteTest, PositionsFromALoadedSaveWrapAsWords) {
    // Found by fuzzing the slot load: a saved layout word of -2^31 less half a sprite's width
    // overflowed. Positions wrap as the 32-bit words they are.
    shell.save_folder = game.path();
    system_word(S_SAVING_MODE) = 1;
    sprites.sprite_slots[0].name = "A";
    sprites.sprite_slots[1].name = "A";
    ASSERT_TRUE(save_game(1));
    std::vector<uint8_t> file;
    ASSERT_TRUE(read_whole_file(save_file_name(1), file));
    const size_t s_words = file.size() - sizeof vars.system_vars;
    auto put = [&](int word, int32_t v) { std::memcpy(&file[s_words + 4 * word], &v, 4); };
    struct Case {
        int32_t count;  // saved sprite count: 2 the SPR layout (S71, S72), -1 the CHAR one
        int32_t x, y;
        int32_t want_x, want_y;
    } cases[] = {
        {2, INT_MIN, 0, INT_MAX - 3, kH - 16},
        {-1, INT_MIN, INT_MAX, INT_MAX - 3, INT_MIN + kH - 17},
    };
    for (const Case& c : cases) {
        put(S_SAVED_SPRITE_COUNT, c.count);
        put(c.count == 2 ? S_SPRITE_X + 2 : S_SPRITE_X + 1, c.x);
        put(S_SPRITE_Y + 1, c.y);
        ASSERT_TRUE(write_file_atomic(save_file_name(1), file.data(), file.size()));
        load_game(1);
        EXPECT_EQ(sprites.sprite_slots[1].x, c.want_x) << c.count;
        EXPECT_EQ(sprites.sprite_slots[1].y, c.want_y) << c.count;
        draw_screen();
    }
}

TEST_F(SpriteTest, TransitionBecomesSpriteTransition) {
    transitions.effect_running = 2;
    spr({"A"});
    EXPECT_EQ(transitions.effect_running, 3);
}

TEST_F(SpriteTest, MotionsByFrames) {
    struct Case {
        int kind, time, skip, x, y;
        int frames;
        int last_dx;  // x offset of the last frame drawn before the final jump
        int end_dx, end_dy, end_opacity;
    } cases[] = {
        {SPRITE_MOTION_IN, 500, 0, 62, 0, 31, 2, 0, 0, SPRITE_OPAQUE},  // step -62 / 31
        {SPRITE_MOTION_IN, 500, 1, 62, 0, 7, 62 - 6 * 8, 0, 0, SPRITE_OPAQUE},
        {SPRITE_MOTION_MOVE, 320, 0, 10, 3, 20, 0, 10, 3, SPRITE_OPAQUE},  // step 0: stays
        {SPRITE_MOTION_OUT, 160, 0, 20, 0, 10, 18, 20, 0, 0},
        {SPRITE_MOTION_MOVE, 15, 0, -5, 0, 0, 0, -5, 0, SPRITE_OPAQUE},
        {SPRITE_MOTION_MOVE, -400, 0, 7, 0, 0, 0, 7, 0, SPRITE_OPAQUE},  // no endless loop
    };
    system_word(S_SPRITE_X) = 20;  // the body spans x 16-23
    for (const Case& c : cases) {
        spr({"A"});
        message_text.skip_active = c.skip;
        const int frames =
            frames_of([&] { animate_character_sprite(c.kind, 0, c.time, c.x, c.y); });
        EXPECT_EQ(frames, c.frames) << "kind " << c.kind << " time " << c.time;
        if (c.frames > 0) {
            // The back buffer still shows the last step; at full opacity for IN and MOVE.
            const int x = 16 + c.last_dx;
            EXPECT_EQ(at(x, kH - 1) != 0, true) << "kind " << c.kind << " time " << c.time;
            EXPECT_EQ(at(x - 1, kH - 1), 0u) << "kind " << c.kind << " time " << c.time;
        }
        EXPECT_EQ(system_word(S_SPRITE_DX), c.end_dx << 8);
        EXPECT_EQ(system_word(S_SPRITE_DY), c.end_dy << 8);
        EXPECT_EQ(system_word(S_SPRITE_OPACITY), c.end_opacity);
        message_text.skip_active = 0;
    }
    // The final state is what the next frame draws.
    draw_screen();
    EXPECT_EQ(at(23, kH - 1), kRed);
    EXPECT_EQ(at(22, kH - 1), 0u);
    // Slots without motion words are refused.
    for (int32_t w = 90; w < 110; ++w)
        system_word(w) = 0;
    animate_character_sprite(SPRITE_MOTION_MOVE, 5, 100, 9, 9);
    animate_character_sprite(SPRITE_MOTION_MOVE, -1, 100, 9, 9);
    for (int32_t w = 90; w < 110; ++w)
        EXPECT_EQ(system_word(w), 0) << "S" << w;
}

}  // namespace
}  // namespace vesk
