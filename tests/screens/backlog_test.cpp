/*
 * Tests the scrollable backlog overlay and the page-by-page history rewind against solid-colour
 * pictures and a fixed layout. record appends one page to four parallel lists in message_pages
 * (text, background, sprites, speaker). open_backlog_screen turns those pages into wrapped lines.
 * The mouse, wheel and click helpers drive hit testing, the thumb drag and voice replay through
 * backlog_position, and draw_backlog_screen is checked pixel by pixel. RewindTest builds a present
 * scene, then steps through recorded pages with the page keys, checking both the restored page
 * scene and the return to the present.
 */
#include "screens/backlog.h"

#include "data/archive_images.h"
#include "platform/input.h"
#include "scene/glyph_atlas.h"
#include "scene/message_pages.h"
#include "scene/message_window.h"
#include "scene/scene_fixture.h"
#include "script/fields.h"
#include "script/interpreter.h"
#include "shell/config.h"
#include "shell/font_setup.h"
#include "shell/input.h"

namespace vesk {
namespace {

// Every picture has its own colour, so at() shows which picture was drawn at a pixel.
constexpr uint32_t kBase = 0x101010, kBar = 0x404040, kThumb = 0x808080;
constexpr uint32_t kUp = 0x0000C0, kUpLit = 0x0000FF, kDown = 0x00C000, kDownLit = 0x00FF00;
constexpr uint32_t kVoice = 0xC00000, kVoiceLit = 0xFF0000;
constexpr uint32_t kBg0 = 0x202080, kBg1 = 0x208020, kBg2 = 0x802020, kSpriteA = 0xE0E020;

const std::string kA = "\x82\xa0";  // a double-byte character

struct BacklogTest : test::SceneTest {
    void SetUp() override {
        SceneTest::SetUp();
        // Makes an opaque PNG of one colour.
        const auto solid = [this](const std::string& name, int w, int h, uint32_t c) {
            add_png("pictures/" + name + ".png", w, h, [c](int, int) { return 0xFF000000u | c; });
        };
        solid("sys_bl_base", kW, kH, kBase);
        solid("sys_bl_bar", 4, 40, kBar);
        solid("sys_bl_cur", 4, 4, kThumb);
        solid("sys_bl_up1", 4, 4, kUp);
        solid("sys_bl_up2", 4, 4, kUpLit);
        solid("sys_bl_down1", 4, 4, kDown);
        solid("sys_bl_down2", 4, 4, kDownLit);
        solid("sys_bl_vr1", 4, 4, kVoice);
        solid("sys_bl_vr2", 4, 4, kVoiceLit);
        solid("BG0", kW, kH, kBg0);
        solid("BG1", kW, kH, kBg1);
        solid("BG2", kW, kH, kBg2);
        solid("A", 8, 16, kSpriteA);
        solid("B", 8, 16, 0x20E0E0);
        solid("F", 4, 4, 0xFFFFFF);
        open_game();
        // buttons[i] is loaded into backlog_images[i] for each of the BACKLOG_PICTURE_COUNT
        // pictures, so this order must match the image indices.
        const char* buttons[] = {"sys_bl_bar",   "sys_bl_cur",   "sys_bl_up1", "sys_bl_up2",
                                 "sys_bl_down1", "sys_bl_down2", "sys_bl_vr1", "sys_bl_vr2"};
        for (int i = 0; i < BACKLOG_PICTURE_COUNT; ++i)
            message_window.backlog_images[i] = load_archive_image(buttons[i]);
        // A bar at x 56 with a thumb travel of 8-30, four rows of 6 pixels, 10-byte lines.
        ConfigSlots& c = config.config_slots;
        c[SLOT_BACKLOG_BAR_X] = 56;
        c[SLOT_BACKLOG_BAR_Y] = 0;
        c[SLOT_BACKLOG_TRAVEL_TOP] = 8;
        c[SLOT_BACKLOG_TRAVEL_BOTTOM] = 30;
        c[SLOT_BACKLOG_THUMB_X] = 0;
        c[SLOT_BACKLOG_UP_Y] = 0;
        c[SLOT_BACKLOG_DOWN_Y] = 40;
        c[SLOT_BACKLOG_BUTTONS_X] = 0;
        c[SLOT_BACKLOG_TEXT_WIDTH] = 48;
        // 44 / 6 would allow 7 rows, but the screen is expected to show 4 (see visible_rows in the
        // first test and the voice-slot limit in ZeroGeometryNeitherDividesNorHangs).
        c[SLOT_BACKLOG_TEXT_HEIGHT] = 44;
        c[SLOT_BACKLOG_TEXT_X] = 0;
        c[SLOT_BACKLOG_TEXT_Y] = 0;
        c[SLOT_BACKLOG_ROW_PITCH] = 6;
        c[SLOT_BACKLOG_VOICE_X] = 40;
        c[SLOT_BACKLOG_OPTION] = 1;
        c[SLOT_WINDOW0_CHAR_WIDTH] = 8;
        // Text layout with a fake glyph atlas, lit in every cell.
        system_word(S_LINE_CHARS) = 20;
        system_word(S_LINES) = 3;
        system_word(S_CHAR_WIDTH) = 8;
        system_word(S_LINE_HEIGHT) = 10;
        // Rewound pages take their text colour from S_TEXT_COLOUR + 5. RewindTest expects
        // 0x00FFFF.
        system_word(S_TEXT_COLOUR + 4) = 0xFFFFFF;
        system_word(S_TEXT_COLOUR + 5) = 0x00FFFF;
        font_setup.glyph_cell_width = font_setup.glyph_cell_height = 4;
        // Every atlas byte is 0xFF, so every drawn glyph cell is lit, and a row with text gets a
        // non-zero alpha byte in the text surface.
        glyph_atlas.atlas.assign(size_t{kGlyphAtlasCells} * 32, 0xFF);
    }
    void TearDown() override {
        // Closes a backlog left open by a failing test, so its surfaces are released.
        if (screen_state.overlay_screen == OVERLAY_BACKLOG) close_backlog_screen();
        SceneTest::TearDown();
    }
    // Adds one page to the four lists kept in parallel. The speaker field holds the name, then the
    // voice names, separated by commas.
    void record(const std::string& text, const std::string& bg, const std::string& spr,
                const std::string& speaker) {
        MessagePagesState& p = message_pages;
        p.backlog_texts.add(text);
        p.backlog_backgrounds.add(bg);
        p.backlog_sprites.add(spr);
        p.backlog_speakers.add(speaker);
    }
    void mouse(int x, int y) {
        frame_state.mouse_x = x;
        frame_state.mouse_y = y;
        // Hit testing runs after each move, so hovered and an active drag follow the new position.
        hit_test_backlog_screen();
    }
    void wheel(int notches) {
        frame_state.wheel = notches;
        backlog_on_wheel();
    }
    // Rebuilds the visible rows the way the screen counts: position 1 shows the last lines, and
    // first = max(n + 1 − rows − position, 0). With 10 lines and 4 rows, position 1 gives first =
    // 6, and position 7 or higher gives 0.
    std::vector<std::string> shown_rows() {
        const BacklogScreen& b = backlog_screen;
        const int n = b.lines.count();
        const int first = std::max(n + 1 - b.visible_rows - backlog_position, 0);
        std::vector<std::string> rows;
        for (int r = 0; r < b.visible_rows && first + r < n; ++r)
            rows.push_back(b.lines.at(first + r));
        return rows;
    }
    std::vector<std::string> voices() {
        return std::vector<std::string>(backlog_screen.voice_slots, backlog_screen.voice_slots + 4);
    }
    // A replayed voice appears as a report naming it.
    bool reported(const std::string& part) {
        for (const std::string& r : reports)
            if (r.find(part) != std::string::npos) return true;
        return false;
    }
};

TEST_F(BacklogTest, ListWrapsPagesAndScrollsByWheel) {
    record("ab\ncd", "BG1", "", "Ann,v1,v2");
    record("abcdefghi" + kA, "BG1", "", ",v3");
    record("xyz", "BG1", "", ",");
    open_backlog_screen();
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_BACKLOG);
    EXPECT_EQ(backlog_screen.visible_rows, 4);
    // A gap line before each page; a double-byte character at the wrap width moves down.
    EXPECT_EQ(backlog_screen.lines.items,
              (std::vector<std::string>{"", ">Ann,v1,v2", "ab", "cd", "", ">,v3", "abcdefghi", kA,
                                        "", "xyz"}));
    struct Step {
        int notches, position;
        std::vector<std::string> rows, voices;
        int thumb;
    };
    // The thumb offsets fit 22 × (7 − position) / 6, truncated, giving 22, 11, 3 and 0 at
    // positions 1, 4, 6 and 7. The travel from 8 to 30 is 22 pixels, and 7 is the first position
    // that shows the first line.
    const Step steps[] = {
        {0, 1, {"abcdefghi", kA, "", "xyz"}, {"", "", "", ""}, 22},
        {3, 4, {"cd", "", ">,v3", "abcdefghi"}, {"", "", "v3", ""}, 11},
        {2, 6, {">Ann,v1,v2", "ab", "cd", ""}, {"v1", "v2", "", ""}, 3},
        {1, 7, {"", ">Ann,v1,v2", "ab", "cd"}, {"", "v1", "v2", ""}, 0},
        // Surplus notches up to N + 1, taken back before the view moves again.
        {9, 11, {"", ">Ann,v1,v2", "ab", "cd"}, {"", "v1", "v2", ""}, 0},
        {-4, 7, {"", ">Ann,v1,v2", "ab", "cd"}, {"", "v1", "v2", ""}, 0},
        {-1, 6, {">Ann,v1,v2", "ab", "cd", ""}, {"v1", "v2", "", ""}, 3},
        {-9, 1, {"abcdefghi", kA, "", "xyz"}, {"", "", "", ""}, 22},
    };
    for (const Step& s : steps) {
        for (int i = 0; i < std::abs(s.notches); ++i)
            wheel(s.notches > 0 ? 5 : -5);
        SCOPED_TRACE(s.position);
        EXPECT_EQ(backlog_position, s.position);
        EXPECT_EQ(shown_rows(), s.rows);
        EXPECT_EQ(voices(), s.voices);
        EXPECT_EQ(backlog_screen.thumb_offset, s.thumb);
    }
    // Text rows are drawn into the surface; empty rows stay transparent.
    const uint8_t* px = dxlib_get_soft_image_pixels(backlog_screen.text_image);
    // Checks byte 3 of the 4-byte pixel at x 1 in rows 48 pixels wide. Row 0 holds "abcdefghi".
    // Row 2 starts at y 12 with pitch 6 and is empty at position 1.
    EXPECT_NE(px[(0 * 48 + 1) * 4 + 3], 0);
    EXPECT_EQ(px[(2 * 6 * 48 + 1) * 4 + 3], 0);
    close_backlog_screen();
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
    EXPECT_EQ(backlog_screen.text_image, -1);
    EXPECT_EQ(backlog_screen.text_graph, -1);
    EXPECT_EQ(backlog_screen.lines.count(), 0);
}

TEST_F(BacklogTest, DragHoverButtonsAndVoiceReplay) {
    record("ab\ncd", "BG1", "", "Ann,v1,v2");
    record("abcdefghi" + kA, "BG1", "", ",v3");
    record("xyz", "BG1", "", ",");
    open_backlog_screen();
    // Dragging the thumb: the track's top is the first line, its bottom the last.
    mouse(57, 10);
    EXPECT_EQ(backlog_screen.hovered, BACKLOG_HOVER_TRACK);
    backlog_on_click(1);
    EXPECT_EQ(backlog_position, 8);
    EXPECT_EQ(backlog_screen.thumb_offset, 0);
    // Dragging above the track clamps to 8, and dragging far below clamps to 1.
    const std::pair<int, int> drags[] = {{17, 6}, {32, 2}, {200, 1}, {-50, 8}};
    for (const auto& [y, position] : drags) {
        mouse(0, y);
        EXPECT_EQ(backlog_position, position) << y;
    }
    // After the drag ends, moving over the track no longer scrolls.
    backlog_end_drag();
    mouse(57, 17);
    EXPECT_EQ(backlog_position, 8);

    // Voice icons: row 1 holds the second voice of the header above it.
    wheel(-5), wheel(-5);
    EXPECT_EQ(voices(), (std::vector<std::string>{"v1", "v2", "", ""}));
    // The voice hit area reaches x 339 (voice x 40 + 299). x 340 is already outside it.
    mouse(40 + 299, 7);
    EXPECT_EQ(backlog_screen.hovered, BACKLOG_HOVER_VOICE + 1);
    backlog_on_click(1);
    EXPECT_TRUE(reported("v2"));
    mouse(40 + 300, 7);
    EXPECT_EQ(backlog_screen.hovered, BACKLOG_HOVER_NONE);

    // Drawn: base, bar, lit up button, thumb, voice icons by row.
    wheel(5);
    mouse(56, 1);
    EXPECT_EQ(backlog_screen.hovered, BACKLOG_HOVER_UP);
    dxlib_clear_draw_screen();
    draw_backlog_screen();
    EXPECT_EQ(at(20, 30), kBase);
    EXPECT_EQ(at(57, 20), kBar);
    EXPECT_EQ(at(57, 1), kUpLit);
    EXPECT_EQ(at(57, 41), kDown);
    EXPECT_EQ(at(57, 8 + backlog_screen.thumb_offset), kThumb);
    EXPECT_EQ(at(41, 1), kBase);
    EXPECT_EQ(at(41, 7), kVoice);
    EXPECT_EQ(at(41, 13), kVoice);
    EXPECT_EQ(at(41, 19), kBase);

    // The held up button scrolls a line a frame; released, nothing moves.
    const int before = backlog_position;
    // While the button is held over the up arrow, each frame scrolls one line. From 7 this reaches
    // 9.
    frame_state.mouse_buttons = 1;
    backlog_on_frame();
    backlog_on_frame();
    EXPECT_EQ(backlog_position, before + 2);
    frame_state.mouse_buttons = 0;
    backlog_on_frame();
    EXPECT_EQ(backlog_position, before + 2);
    // A click with button 2 closes the screen.
    backlog_on_click(2);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
}

// With no pages, or one short page, the position stays at 1 and the thumb at 0 even while
// dragging.
TEST_F(BacklogTest, ShortOrEmptyListStaysAtTheTop) {
    for (bool one_page : {false, true}) {
        SCOPED_TRACE(one_page);
        message_pages = MessagePagesState{};  // each case starts from an empty backlog
        if (one_page) record("ab", "BG1", "", ",");
        open_backlog_screen();
        EXPECT_EQ(backlog_screen.thumb_offset, 0);
        mouse(57, 10);
        backlog_on_click(1);
        mouse(57, 20);
        EXPECT_EQ(backlog_position, 1);
        EXPECT_EQ(backlog_screen.thumb_offset, 0);
        backlog_end_drag();
        const std::vector<std::string> rows =
            one_page ? std::vector<std::string>{"", "ab"} : std::vector<std::string>{};
        EXPECT_EQ(shown_rows(), rows);
        close_backlog_screen();
    }
}

// Zero character width, text width, travel and row pitch, and a text height far above the rows,
// must still give a usable screen.
TEST_F(BacklogTest, ZeroGeometryNeitherDividesNorHangs) {
    record("abc" + kA, "BG1", "", "Ann,v1");
    ConfigSlots& c = config.config_slots;
    c[SLOT_WINDOW0_CHAR_WIDTH] = 0;
    c[SLOT_BACKLOG_TRAVEL_BOTTOM] = 0;
    c[SLOT_BACKLOG_TEXT_WIDTH] = 0;
    c[SLOT_BACKLOG_TEXT_HEIGHT] = 400;
    c[SLOT_BACKLOG_ROW_PITCH] = 0;
    open_backlog_screen();
    // One character a line at the least; no more rows than voice slots.
    EXPECT_EQ(backlog_screen.lines.items,
              (std::vector<std::string>{"", ">Ann,v1", "a", "b", "c", kA}));
    EXPECT_EQ(backlog_screen.visible_rows, BACKLOG_VOICE_SLOTS);
    mouse(57, 10);
    backlog_on_click(1);
    mouse(57, 30);
    wheel(1);
    draw_backlog_screen();
    EXPECT_EQ(backlog_position, 2);
    close_backlog_screen();
}

struct RewindTest : BacklogTest {
    void SetUp() override {
        BacklogTest::SetUp();
        // All 15 sprite x words are set to 20, so the laid-out sprite A lands where the final
        // at(20, …) check reads it.
        for (int i = 0; i < 15; ++i)
            system_word(S_SPRITE_X + i) = 20;
        set_background("BG0", -1);
        sprites.sprite_slots[0].name = "A";
        sprites.sprite_count = 1;
        show_character_sprites(-1);
        command_state.spr_source_line = 99;
        set_face_picture("F", -1);
        message_text.speaker_name = "Now";
        message_text.text_colour = 0x123456;
        message_text.page_lines.add(kA);
        // Pages are recorded oldest first. The steps expect sprite "B,10" and "7,A,40" to set
        // spr_source_line to 10 and 40. The background "BG2,512,100,200" zooms to 512 centred at
        // 100, 200, with zoom mode 2.
        record(kA, "BG1", "B,10", "Ann,v1");
        record(kA + "\n" + kA, "BG2,512,100,200", "", ",");
        record(kA, "BG1", "7,A,40", "Bob,");
    }
};

TEST_F(RewindTest, PageKeysStepThroughPagesAndPutTheSceneBack) {
    struct Step {
        int key;
        int position;
        std::string bg, sprite, speaker;
        int zoom_mode, sprite_count, spr_line;
        const char* voice;
    };
    // Page Up moves to older pages and stops at 3. v1 is replayed only on first arrival at page 3.
    // Pages without a sprite or speaker keep the previous spr_source_line and speaker.
    const Step steps[] = {
        {kKeyPageUp, 1, "BG1", "A", "Bob", 0, 1, 40, nullptr},
        {kKeyPageUp, 2, "BG2", "", "", 2, 0, 40, nullptr},
        {kKeyPageUp, 3, "BG1", "B", "Ann", 0, 1, 10, "v1"},
        {kKeyPageUp, 3, "BG1", "B", "Ann", 0, 1, 10, nullptr},  // the oldest is the limit
        {kKeyPageDown, 2, "BG2", "", "Ann", 2, 0, 10, nullptr},
        {kKeyPageDown, 1, "BG1", "A", "Bob", 0, 1, 40, nullptr},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.position);
        reports.clear();
        on_key_down(s.key);
        EXPECT_EQ(screen_state.overlay_screen, OVERLAY_HISTORY_REWIND);
        EXPECT_EQ(backlog_position, s.position);
        EXPECT_EQ(get_list_field(layers.background.bg_name, 0), s.bg);
        EXPECT_EQ(system_word(S_ZOOM_MODE), s.zoom_mode);
        EXPECT_EQ(sprites.sprite_count, s.sprite_count);
        if (s.sprite_count > 0) {
            EXPECT_EQ(sprites.sprite_slots[0].name, s.sprite);
        }
        EXPECT_EQ(command_state.spr_source_line, s.spr_line);
        if (!s.speaker.empty()) {
            EXPECT_EQ(message_text.speaker_name, s.speaker);
        }
        EXPECT_EQ(reported("v1"), s.voice != nullptr);
        EXPECT_EQ(face_picture.shown, 0);
        EXPECT_EQ(message_text.text_colour, 0x00FFFF);
        // The zoomed page turns the zoom on at its place.
        if (s.bg == "BG2") {
            EXPECT_EQ(system_word(S_ZOOM), 512);
            EXPECT_EQ(system_word(S_ZOOM_CENTRE_X), 100);
            EXPECT_EQ(system_word(S_ZOOM_CENTRE_Y), 200);
        }
    }

    // Past the newest page the present scene comes back.
    on_key_down(kKeyPageDown);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
    EXPECT_EQ(layers.background.bg_name, "BG0");
    EXPECT_EQ(sprites.sprite_count, 1);
    EXPECT_EQ(sprites.sprite_slots[0].name, "A");
    EXPECT_EQ(command_state.spr_source_line, 99);
    EXPECT_EQ(message_text.speaker_name, "Now");
    EXPECT_EQ(message_text.text_colour, 0x123456);
    EXPECT_EQ(face_picture.face_name, "F");
    EXPECT_EQ(face_picture.shown, 1);
    EXPECT_EQ(message_text.page_lines.items, std::vector<std::string>{kA});
    EXPECT_EQ(system_word(S_ZOOM_MODE), 0);
    draw_screen();
    EXPECT_EQ(at(2, 2), kBg0);
    EXPECT_EQ(at(20, kH - 8), kSpriteA);
}

TEST_F(RewindTest, ClicksAndPlacedSpritesAndEmptyBacklog) {
    // Placed (CHAR) sprites survive a rewind that showed laid-out ones.
    sprites = SpriteState{};  // the scene's laid-out sprites go; only the placed one is shown
    place_character_sprite(7, "B", 30, 0);
    open_history_rewind();
    EXPECT_EQ(sprites.sprite_count, 1);
    history_rewind_on_click(2);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
    // Leaving resets the sprite count to −1, but placed slot 7 keeps its name and a loaded layer.
    EXPECT_EQ(sprites.sprite_count, -1);
    EXPECT_EQ(sprites.sprite_slots[7].name, "B");
    EXPECT_NE(sprites.sprite_slots[7].layers[0], -1);

    // An empty backlog opens on the unchanged scene, the face hidden; a left click leaves.
    message_pages = MessagePagesState{};
    open_history_rewind();
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_HISTORY_REWIND);
    EXPECT_EQ(layers.background.bg_name, "BG0");
    EXPECT_EQ(face_picture.shown, 0);
    history_rewind_on_click(1);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
    EXPECT_EQ(face_picture.shown, 1);

    // Only game modes 1-3 open it.
    frame_loop.game_mode = 4;
    open_history_rewind();
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
}

}  // namespace
}  // namespace vesk
