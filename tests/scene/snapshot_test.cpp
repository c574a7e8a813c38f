/*
 * Checks the scene picture that compose_scene_snapshot builds into snapshot.screen_snapshot, and
 * the save thumbnail sampled from it. The fixture adds three pictures and opens the game, and
 * build_scene sets engine globals for a background, a sprite, two objects and a shown window with
 * text. Each test changes those globals, composes, and compares single pixels of the game-sized
 * soft image with colours worked out by over from the known layer colours, stacked in the order
 * the layers are expected to blend.
 */
#include "scene/snapshot.h"

#include "data/saves.h"
#include "platform/registry.h"
#include "scene/choices.h"
#include "scene/message_window.h"
#include "scene_fixture.h"
#include "screens/save_load.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "shell/config.h"
#include "shell/startup.h"

namespace vesk {
namespace {

// d = ((255 - a) x d + a x s) >> 8 per colour byte; d's alpha stays.
uint32_t over(uint32_t d, uint32_t s) {
    // Worked example: the sprite (alpha 128) over bg(17, 33), whose red is 68, gives (127 x 68 +
    // 128 x 255) >> 8 = 161. Because the shift divides by 256, an opaque 255 over black comes out
    // 254.
    const uint32_t a = s >> 24;
    uint32_t out = d & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8)
        out |= (((255 - a) * (d >> sh & 0xFF) + a * (s >> sh & 0xFF)) >> 8) << sh;
    return out;
}

// Colours are 0xAARRGGBB; the top byte is the opacity that over uses.
constexpr uint32_t kSprite = 0x80FF0000u;  // red, half opaque
constexpr uint32_t kObject = 0xC800FF00u;  // green
constexpr uint32_t kWindow = 0xC0000080u;  // dark blue
constexpr uint32_t kText = 0xFFFFFFFFu;
constexpr uint32_t kPlate = 0xFF808000u;

// Red rises by 4 a column (252 at x 63) and green by 4 a row, so every pixel of the 64 x 48
// picture differs and a layer drawn at the wrong place shows.
uint32_t bg(int x, int y) {
    return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x40u;
}

struct SnapshotTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        add_png("pictures/BG.png", kW, kH, [](int x, int y) { return bg(x, y); });
        add_png("pictures/CHR.png", 8, 16, [](int, int) { return kSprite; });
        add_png("pictures/OBJ.png", 8, 8, [](int, int) { return kObject; });
        // The game folder is built from the source pictures at this point, so a test that adds a
        // picture later must open the game again.
        open_game();
    }

    // These images are made in memory and their handles set straight into the window, text and
    // plate fields, not read from the archives.
    static int32_t solid(int w, int h, uint32_t argb) {
        const int32_t image = dxlib_make_soft_image(w, h);
        dxlib_fill_soft_image(image, argb >> 16 & 0xFF, argb >> 8 & 0xFF, argb & 0xFF, argb >> 24);
        return image;
    }

    // Background, one SPR sprite at 16,32, an object under it (layer 1) at 18,34, the window
    // at 30,2 with its text at 32,4, and an object over the window (layer 2) at 26,0.
    void build_scene() {
        set_background("BG", -1);
        sprites.sprite_count = 1;
        sprites.sprite_slots[0].name = "CHR";
        system_word(S_SPRITE_X) = 20;
        show_character_sprites(-1);
        set_scene_object(0, "OBJ", 18, 34);
        // S_OBJECTS is object 0's first word, its layer, as put_object in the renderer test writes
        // it: 1 puts it under the sprite. Object 1 keeps the layer set_scene_object gives it,
        // which the probes find over the window.
        system_word(S_OBJECTS) = 1;
        set_scene_object(1, "OBJ", 26, 0);
        message_window.window_image = solid(32, 8, kWindow);
        window_graphs.text_layer_image = solid(8, 4, kText);
        system_word(S_WINDOW_SHOWN) = 1;
        system_word(S_WINDOW_X) = 30;
        system_word(S_WINDOW_Y) = 2;
        // Text offsets count from the window, so the 8 x 4 text sits at 32,4.
        system_word(S_TEXT_X) = 2;
        system_word(S_TEXT_Y) = 2;
    }

    // Rows are taken as kW pixels long, so only game-sized images can be read; unlike the
    // fixture's at, the alpha byte is kept.
    static uint32_t pixel(int32_t image, int x, int y) {
        uint32_t v;
        std::memcpy(&v, dxlib_get_soft_image_pixels(image) + (y * kW + x) * 4, 4);
        return v;
    }
};

// Alpha must match exactly; each colour byte may be 1 off, the rounding that over's >> 8 leaves.
void expect_near(uint32_t got, uint32_t want, const std::string& what) {
    for (int sh = 0; sh < 32; sh += 8)
        EXPECT_LE(std::abs(int(got >> sh & 0xFF) - int(want >> sh & 0xFF)), sh == 24 ? 0 : 1)
            << what << std::hex << ": " << got << " for " << want;
}

TEST_F(SnapshotTest, LayersBlendInSceneOrder) {
    build_scene();
    compose_scene_snapshot();
    const int32_t shot = snapshot.screen_snapshot;
    int w = 0, h = 0;
    ASSERT_EQ(dxlib_get_soft_image_size(shot, &w, &h), 0);
    EXPECT_EQ(w, kW);
    EXPECT_EQ(h, kH);
    struct Probe {
        int x, y;
        uint32_t want;
        const char* what;
    } probes[] = {
        {2, 2, bg(2, 2), "background"},
        {60, 40, bg(60, 40), "background corner"},
        {17, 33, over(bg(17, 33), kSprite), "sprite"},
        {19, 35, over(over(bg(19, 35), kObject), kSprite), "object under the sprite"},
        {40, 8, over(bg(40, 8), kWindow), "window"},
        {36, 5, over(over(bg(36, 5), kWindow), kText), "text"},
        {31, 3, over(over(bg(31, 3), kWindow), kObject), "object over the window"},
    };
    for (const Probe& p : probes)
        expect_near(pixel(shot, p.x, p.y), p.want, p.what);

    // A second composition replaces the picture.
    compose_scene_snapshot();
    // The old image is deleted when the new one is made, so its handle no longer names a soft
    // image.
    EXPECT_NE(snapshot.screen_snapshot, shot);
    EXPECT_FALSE(dxlib_is_soft_image(shot));
}

TEST_F(SnapshotTest, HiddenWindowKeepsPlateAndFace) {
    build_scene();
    system_word(S_WINDOW_SHOWN) = 0;
    message_text.name_plate_state = NAME_PLATE_SHOWN;
    message_window.name_plate_image = solid(4, 4, kPlate);
    window_graphs.name_text_image = solid(2, 2, kText);
    system_word(S_NAME_PLATE_X) = 0;
    // The plate's words count from the window's 30,2, giving 30,22, and the name text lies 1,1
    // further in.
    system_word(S_NAME_PLATE_Y) = 20;           // plate at 30,22
    config.config_slots[SLOT_NAME_TEXT_X] = 1;  // name text at 31,23
    config.config_slots[SLOT_NAME_TEXT_Y] = 1;
    int32_t fw = 0, fh = 0;
    face_picture.shown = 1;
    face_picture.base_image = load_graphic("OBJ", &fw, &fh);
    face_picture.x = 50;
    face_picture.y = 30;
    compose_scene_snapshot();
    const int32_t shot = snapshot.screen_snapshot;
    expect_near(pixel(shot, 40, 8), bg(40, 8), "no window");
    expect_near(pixel(shot, 36, 5), bg(36, 5), "no text");
    expect_near(pixel(shot, 30, 22), over(bg(30, 22), kPlate), "plate");
    expect_near(pixel(shot, 31, 23), over(over(bg(31, 23), kPlate), kText), "name");
    // The face picture is the 8 x 8 OBJ placed at 50,30, so 52,33 lies inside it.
    expect_near(pixel(shot, 52, 33), over(bg(52, 33), kObject), "face");

    // Plate mode 1: no plate, the name at the window plus the offset.
    config.config_slots[SLOT_NAME_PLATE_MODE] = 1;
    compose_scene_snapshot();
    expect_near(pixel(snapshot.screen_snapshot, 30, 22), bg(30, 22), "plate left out");
    // In mode 1 the name goes to the window's 30,2 plus the 1,1 offset, under object 1, the
    // layer-2 object at 26,0.
    expect_near(pixel(snapshot.screen_snapshot, 31, 3), over(over(bg(31, 3), kText), kObject),
                "name at the window");
}

TEST_F(SnapshotTest, GameModes) {
    build_scene();
    message_window.choice_plate_image = solid(12, 4, kPlate);
    choice_menu.count = 1;
    choice_menu.left[0] = 4;
    choice_menu.top[0] = 10;
    choice_menu.text_images[0][CHOICE_TEXT_NORMAL] = solid(2, 2, kText);
    choice_menu.text_images[0][CHOICE_TEXT_HOVERED] = solid(12, 4, kSprite);
    // The probes find choice 0 with its normal text, so hovered 1 does not mark it.
    choice_menu.hovered = 1;
    choice_menu.map_base_image = solid(kW, kH, 0xFF102030u);
    struct Probe {
        int mode, x, y;
        uint32_t want;
        const char* what;
    } probes[] = {
        {GAME_MODE_CHOICE, 4, 10, over(over(bg(4, 10), kPlate), kText), "choice text"},
        {GAME_MODE_CHOICE, 10, 12, over(bg(10, 12), kPlate), "choice plate"},
        {GAME_MODE_ADVENTURE, 10, 12, bg(10, 12), "no choices"},
        // Click map: its base picture and the objects; no background, sprites or window.
        {GAME_MODE_CLICK_MAP, 2, 2, 0x00102030u, "map base"},
        {GAME_MODE_CLICK_MAP, 17, 33, 0x00102030u, "no sprite"},
        {GAME_MODE_CLICK_MAP, 40, 8, 0x00102030u, "no window"},
        {GAME_MODE_CLICK_MAP, 19, 35, over(0x00102030u, kObject) & 0xFFFFFF, "object 1"},
        {GAME_MODE_CLICK_MAP, 27, 1, over(0x00102030u, kObject) & 0xFFFFFF, "object 2"},
        {GAME_MODE_MAP, 2, 2, 0, "map screen"},
    };
    // Click-map pixels come out with alpha 0, unlike the 0xFF of the other modes, so their
    // expected colours mask the alpha off; the map screen's probe is all zero.
    for (const Probe& p : probes) {
        frame_loop.game_mode = p.mode;
        compose_scene_snapshot();
        expect_near(pixel(snapshot.screen_snapshot, p.x, p.y), p.want, p.what);
    }
}

TEST_F(SnapshotTest, BackgroundKinds) {
    // '#' definitions: the base copied, a part from the archives blended at its position.
    rule_sets.background_rules.add("#SET");
    rule_sets.background_rules.add("BG");
    rule_sets.background_rules.add("");
    rule_sets.background_rules.add("OBJ,4,6");
    rule_sets.background_rules.add("#NEXT");
    rule_sets.background_rules.add("CHR");
    struct Case {
        const char* bg_name;
        const char* overlay;
        int x, y;
        uint32_t want;
    } cases[] = {
        {"#SET", "", 5, 7, over(bg(5, 7), kObject)},
        {"#SET", "", 3, 7, bg(3, 7)},
        {"#SET", "OFF", 12, 14, bg(12, 14)},
        {"SF08", "", 5, 5, 0xFFF00080u},
        // Overlay "S" + colour + opacity: blue at about half.
        {"SF08", "S00F8", 5, 5, over(0xFFF00080u, 0x800000F0u)},
        {"#MISSING", "", 5, 5, 0},
        {"NOPE", "", 5, 5, 0},
        {"NOPE", "GONE", 5, 5, 0},
        {"", "", 5, 5, 0},
    };
    // A colour name turns each hex digit into a channel of digit times 16, so SF08 is 0xF00080;
    // the overlay's fifth digit 8 is its opacity 0x80. Unknown and empty names leave all four
    // bytes 0.
    for (const Case& c : cases) {
        layers.background.bg_name = c.bg_name;
        layers.overlay.overlay_name = c.overlay;
        compose_scene_snapshot();
        expect_near(pixel(snapshot.screen_snapshot, c.x, c.y), c.want,
                    std::string(c.bg_name) + " " + c.overlay);
    }
}

TEST_F(SnapshotTest, ZoomedBackgroundIsShownUnzoomed) {
    set_background_zoom(2000, 0, 0, 0);
    set_background("BG", -1);
    ASSERT_EQ(system_word(S_ZOOM_MODE), 2);
    // Zoom mode 2 is on, yet each probed pixel matches the picture 1:1, with no blending
    // tolerance.
    compose_scene_snapshot();
    for (auto [x, y] : {std::pair{0, 0}, {63, 47}, {10, 30}})
        EXPECT_EQ(pixel(snapshot.screen_snapshot, x, y), bg(x, y));
}

TEST_F(SnapshotTest, SpritesInSlotOrderAndCharLayoutLeftAsItIs) {
    add_png("pictures/CHR2.png", 8, 16, [](int, int) { return 0x800000FFu; });
    open_game();
    set_background("BG", -1);
    // Two SPR sprites overlapping at 16-19: slot 1 goes over slot 0 whatever S50 says.
    sprites.sprite_count = 2;
    sprites.sprite_slots[0].name = "CHR";
    sprites.sprite_slots[1].name = "CHR2";
    system_word(S_SPRITE_X + 1) = 20;
    system_word(S_SPRITE_X + 2) = 24;
    // For two sprites and order 1, sprite_draw_slot in the renderer test draws slot 1 first, which
    // would put slot 0 on top; the snapshot still draws slot 1 last, blue over red at 21,40.
    system_word(S_SPRITE_ORDER) = 1;
    show_character_sprites(-1);
    compose_scene_snapshot();
    expect_near(pixel(snapshot.screen_snapshot, 21, 40),
                over(over(bg(21, 40), kSprite), 0x800000FFu), "slot 1 over slot 0");

    // CHAR layout: bodies blended where they stand, the layout untouched.
    clear_sprite_caches(-1);
    // Composing must leave the count at -1 and keep slot 7's first layer and x as
    // place_character_sprite set them.
    sprites.sprite_count = -1;
    place_character_sprite(7, "CHR", 40, 0);
    const SpriteSlot before = sprites.sprite_slots[7];
    compose_scene_snapshot();
    EXPECT_EQ(sprites.sprite_count, -1);
    EXPECT_EQ(sprites.sprite_slots[7].layers[0], before.layers[0]);
    EXPECT_EQ(sprites.sprite_slots[7].x, before.x);
    expect_near(pixel(snapshot.screen_snapshot, before.x, before.y),
                over(bg(before.x, before.y), kSprite), "CHAR body");
}

TEST_F(SnapshotTest, SaveThumbnailSamplesTheSnapshot) {
    test::TempDir dir;
    config.config_slots[SLOT_SAVE_THUMBNAIL_WIDTH] = 16;  // every fourth pixel of the 64 x 48 game
    config.config_slots[SLOT_SAVE_THUMBNAIL_HEIGHT] = 12;
    config.settings_registry_section = "TEST";
    set_registry_file(dir.file("registry.ini"));
    shell.save_folder = dir.path();
    system_word(S_SAVING_MODE) = 1;
    ScriptSlot& s = slot_state.script_slots[0];
    s.code[0] = 100;  // one record at source line 100
    s.code[1] = 0;
    s.code[2] = 1;
    s.code[3] = 0;
    s.code[4] = 0;
    s.code_size = 5;
    s.name = "STORY";
    build_scene();
    // Saving composes a snapshot for the thumbnail and then frees it, so the handle reads -1
    // afterwards.
    save_game(1);
    set_registry_file("");
    EXPECT_EQ(snapshot.screen_snapshot, -1);
    std::vector<uint8_t> f;
    ASSERT_TRUE(read_whole_file(dir.file("save01.sav"), f));
    // The file is 100018 bytes plus 4 for each of the 16 x 12 thumbnail pixels.
    ASSERT_EQ(f.size(), size_t(100018 + 16 * 12 * 4));
    struct Probe {
        int k, j;
        uint32_t want;
    } probes[] = {
        {0, 0, bg(0, 0)},
        {4, 8, over(bg(16, 32), kSprite)},
        {10, 2, over(bg(40, 8), kWindow)},
        {9, 1, over(over(bg(36, 4), kWindow), kText)},
        {15, 11, bg(60, 44)},
    };
    for (const Probe& p : probes) {
        uint32_t v;
        // Thumbnail pixels start at byte 32768, row by row; pixel k,j samples game pixel 4k,4j, so
        // 4,8 is the sprite's corner at 16,32 and 9,1 is the text at 36,4.
        std::memcpy(&v, f.data() + 32768 + (p.j * 16 + p.k) * 4, 4);
        expect_near(v, p.want, "thumbnail " + std::to_string(p.k) + "," + std::to_string(p.j));
    }
}

}  // namespace
}  // namespace vesk
