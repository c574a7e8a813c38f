/*
 * Exercises the system panel: where it and its buttons are placed from config offsets, which
 * button pictures each panel kind draws, hit testing, how clicks answer it, the saved notice's
 * fade, line breaks in its text and the name entry field with its registry writes. The fixture
 * registers solid-colour pictures so one pixel read tells which picture, lit or not, was drawn.
 * Tests drive the panel as the frame loop does: open_system_panel, then hover (mouse position plus
 * hover_system_panel), clicks and frame, and close_system_panel resets the shared panel_state
 * between cases.
 */
#include "screens/panels.h"

#include "platform/input.h"
#include "platform/key_input.h"
#include "platform/registry.h"
#include "scene/glyph_atlas.h"
#include "scene/scene_fixture.h"
#include "script/interpreter.h"
#include "shell/config.h"
#include "shell/font_setup.h"
#include "shell/startup.h"

namespace vesk {
namespace {

// Every picture has its own colour; comparisons mask off the alpha byte.
constexpr uint32_t kPanel = 0xFF202020u, kBack = 0xFF0000FFu;
constexpr uint32_t kYes = 0xFF00FF00u, kYesLit = 0xFF00FF80u;
constexpr uint32_t kNo = 0xFFFF0000u, kNoLit = 0xFFFF0080u;
constexpr uint32_t kOk = 0xFFFFFF00u, kOkLit = 0xFFFFFF80u;

// A 160 x 120 game; a 100 x 60 panel with 20 x 10 buttons.
struct PanelTest : test::SceneTest {
    test::TempDir registry_dir;
    void SetUp() override {
        SceneTest::SetUp();
        set_registry_file(registry_dir.file("registry.ini"));
        config.settings_registry_key = "Game";
        config.settings_registry_section = "Names";
        shell.quit_requested = 0;
        // A 100 x 60 panel in the 160 x 120 game is centred at (30, 30).
        add_png("pictures/sys_panel.png", 100, 60, [](int, int) { return kPanel; });
        const std::pair<const char*, uint32_t> buttons[] = {{"o1", kOk},  {"o2", kOkLit},
                                                            {"y1", kYes}, {"y2", kYesLit},
                                                            {"n1", kNo},  {"n2", kNoLit}};
        // Suffix 1 is a button's plain picture and 2 its lit one.
        for (const auto& [suffix, colour] : buttons)
            add_png(std::string("pictures/sys_panel_") + suffix + ".png", 20, 10,
                    [colour](int, int) { return colour; });
    }
    void TearDown() override {
        // Panel, key input and registry file are global state, reset here so the next test starts
        // clean.
        close_system_panel();
        dxlib_init_key_input();
        set_registry_file("");
        SceneTest::TearDown();
    }
    void start() {
        open_game(160, 120);
        frame_state.game_width = 160;
        frame_state.game_height = 120;
    }
    void hover(int x, int y) {
        frame_state.mouse_x = x;
        frame_state.mouse_y = y;
        hover_system_panel();
    }
    // One pixel inside the button's top-left corner, which counts as on the button.
    void hover_yes() { hover(panel_state.yes_x + 1, panel_state.yes_y + 1); }
    void hover_no() { hover(panel_state.no_x + 1, panel_state.no_y + 1); }
    // One rendered frame of the panel over a black screen.
    void frame() {
        // Cleared to black so pixels outside the panel show what draw_system_panel painted.
        dxlib_clear_draw_screen();
        draw_system_panel();
    }
    std::string registry_name(int n) {
        return read_registry_string(open_game_registry(), "Names", "NAME" + std::to_string(n),
                                    "(none)");
    }
};

// Panel (30, 30); yes sits at a quarter of the width minus half the 20-pixel button, 30 + 25 - 10,
// and no at three quarters, 30 + 75 - 10. Both sit 10 + 16 above the panel's bottom edge, 30 + 60;
// each then moves by its configured offset.
TEST_F(PanelTest, PlacesButtonsAndDrawsTheKindsButtons) {
    start();
    ConfigSlots& c = config.config_slots;
    // Yes and no offsets.
    c[SLOT_PANEL_YES_X] = 3;
    c[SLOT_PANEL_YES_Y] = -2;
    c[SLOT_PANEL_NO_X] = -5;
    c[SLOT_PANEL_NO_Y] = 4;
    open_system_panel("Q", PANEL_EXIT);
    const PanelState& p = panel_state;
    EXPECT_EQ(p.panel_kind, PANEL_EXIT);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 30);
    EXPECT_EQ(p.yes_x, 30 + 25 - 10 + 3);
    EXPECT_EQ(p.yes_y, 30 + 60 - 10 - 16 - 2);
    EXPECT_EQ(p.no_x, 30 + 75 - 10 - 5);
    EXPECT_EQ(p.no_y, 30 + 60 - 10 - 16 + 4);
    close_system_panel();
    c[SLOT_PANEL_YES_X] = c[SLOT_PANEL_YES_Y] = c[SLOT_PANEL_NO_X] = c[SLOT_PANEL_NO_Y] = 0;

    // Two-button kinds draw yes and no; one-button kinds leave the panel colour at yes and draw
    // the ok picture where no would be, lighting it when no is hovered.
    struct Case {
        int kind, hover;  // 0 none, 1 yes, 2 no
        uint32_t at_yes, at_no;
    } cases[] = {
        {PANEL_EXIT, 0, kYes, kNo},
        {PANEL_EXIT, 1, kYesLit, kNo},
        {PANEL_LOAD, 2, kYes, kNoLit},
        {PANEL_CANNOT_SAVE, 0, kPanel, kOk},
        {PANEL_CANNOT_SAVE, 2, kPanel, kOkLit},
        {PANEL_NAME_ENTRY, 2, kPanel, kOkLit},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.kind << " " << k.hover);
        open_system_panel("Q", k.kind);
        if (k.hover == 1) hover_yes();
        if (k.hover == 2) hover_no();
        frame();
        EXPECT_EQ(at(p.yes_x + 2, p.yes_y + 2), k.at_yes & 0xFFFFFF);
        EXPECT_EQ(at(p.no_x + 2, p.no_y + 2), k.at_no & 0xFFFFFF);
        // Without a background picture the game shows around the panel.
        EXPECT_EQ(at(5, 5), 0u);
        EXPECT_EQ(at(p.x + 1, p.y + 1), kPanel & 0xFFFFFF);
        close_system_panel();
        EXPECT_EQ(p.panel_kind, PANEL_NONE);
        // Closing frees the panel picture, leaving the handle at -1.
        EXPECT_EQ(p.panel_graph, -1);
    }
}

TEST_F(PanelTest, BackgroundPictureFillsTheGameArea) {
    // When this picture exists it covers the whole game area behind the panel.
    add_png("pictures/sys_panel_back.png", 160, 120, [](int, int) { return kBack; });
    start();
    open_system_panel("Q", PANEL_TITLE);
    frame();
    EXPECT_EQ(at(5, 5), kBack & 0xFFFFFF);
    EXPECT_EQ(at(40, 40), kPanel & 0xFFFFFF);
}

TEST_F(PanelTest, HoverTestsBothButtonsForEveryKind) {
    start();
    // Offsets that make the buttons overlap: the no button wins.
    config.config_slots[SLOT_PANEL_NO_X] = -45;
    open_system_panel("Q", PANEL_SAVED_NOTICE);
    const PanelState& p = panel_state;
    ASSERT_EQ(p.no_x, p.yes_x + 5);
    struct Case {
        int x, y, hovered;
    } cases[] = {
        {p.yes_x, p.yes_y, 1},        {p.yes_x + 4, p.yes_y + 9, 1}, {p.yes_x + 5, p.yes_y, 2},
        {p.no_x + 19, p.no_y + 9, 2}, {p.no_x + 20, p.no_y, 0},      {p.yes_x, p.yes_y + 10, 0},
        {p.yes_x - 1, p.yes_y, 0},
    };
    for (const Case& c : cases) {
        hover(c.x, c.y);
        EXPECT_EQ(p.hovered, c.hovered) << c.x << "," << c.y;
    }
}

TEST_F(PanelTest, Answers) {
    start();
    struct Case {
        int kind, flags, hover;  // hover: 0 none, 1 yes, 2 no
        bool open_after, quits;
    } cases[] = {
        {PANEL_EXIT, kMouseLeft, 2, false, false},  // "no": the story goes on
        {PANEL_EXIT, kMouseLeft, 0, true, false},
        {PANEL_EXIT, kMouseRight, 1, false, false},
        {PANEL_EXIT, kMouseLeft, 1, false, true},
        {PANEL_CANNOT_SAVE, kMouseLeft, 2, false, false},
        {PANEL_SAVED_NOTICE, kMouseLeft, 1, false, false},
        {PANEL_END_RECOLLECTION, kMouseLeft, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.flags << " " << c.hover);
        shell.quit_requested = 0;
        open_system_panel("Q", c.kind);
        if (c.hover == 1) hover_yes();
        if (c.hover == 2) hover_no();
        click_system_panel(c.flags);
        EXPECT_EQ(panel_state.panel_kind != PANEL_NONE, c.open_after);
        EXPECT_EQ(shell.quit_requested, c.quits ? 1 : 0);
        close_system_panel();
    }
    // Back to the title: saving off, and the title script is jumped to.
    system_word(S_SAVING_MODE) = 1;
    open_system_panel("Q", PANEL_TITLE);
    hover_yes();
    click_system_panel(kMouseLeft);
    EXPECT_EQ(panel_state.panel_kind, PANEL_NONE);
    EXPECT_EQ(system_word(S_SAVING_MODE), 0);
    EXPECT_EQ(layers.background.bg_name, "S000");
}

TEST_F(PanelTest, SavedNoticeFadesOutByItself) {
    start();
    open_system_panel("Q", PANEL_SAVED_NOTICE);
    std::vector<uint32_t> seen;
    for (int i = 1; i <= 31; ++i) {
        frame();
        seen.push_back(at(40, 40));
        ASSERT_EQ(panel_state.panel_kind, PANEL_SAVED_NOTICE) << i;
    }
    // The panel colour 0x20 at the notice's alpha.
    EXPECT_EQ(seen[0], 0x040404u);
    // The 11th frame shows the full panel colour; the first and last show the same dim one.
    EXPECT_EQ(seen[10], 0x202020u);
    EXPECT_EQ(seen[30], 0x040404u);
    frame();
    EXPECT_EQ(panel_state.panel_kind, PANEL_NONE);
}

TEST_F(PanelTest, TextBreaksAtNewlinesAndTheirEscapes) {
    start();
    // Every glyph a lit 4 x 4 cell.
    font_setup.glyph_cell_width = font_setup.glyph_cell_height = 4;
    glyph_atlas.atlas.assign(kGlyphAtlasCells * 2 * 4 * 4, 0xFF);
    config.config_slots[SLOT_WINDOW0_CHAR_WIDTH] = 8;
    // Rows of the text picture that hold ink, in bands of consecutive rows.
    const auto bands = [] {
        const PanelState& p = panel_state;
        const uint8_t* px = dxlib_get_soft_image_pixels(p.text_image);
        int count = 0;
        bool inked_before = false;
        // A band starts on an inked row whose row above was empty; count tallies those starts.
        for (int y = 0; y < p.height; ++y) {
            bool inked = false;
            for (int x = 0; x < p.width; ++x)
                inked = inked || px[(y * p.width + x) * 4 + 3] != 0;
            count += inked && !inked_before;
            inked_before = inked;
        }
        return count;
    };
    struct Case {
        const char* text;
        int lines;
    };
    const Case cases[] = {
        {"\x82\xa0\x82\xa2", 1},    {"\x82\xa0\n\x82\xa2", 2}, {"\x82\xa0\\n\x82\xa2", 2},
        {"\x82\xa0\\N\x82\xa2", 2}, {"\x95\x5cN\x82\xa0", 1},  // a trail byte 0x5C before N is no
                                                               // escape
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        open_system_panel(c.text, PANEL_EXIT);
        EXPECT_EQ(bands(), c.lines);
        close_system_panel();
    }
}

// Typed text is UTF-8 and the stored names are Shift-JIS. Enter and the ok button take a good
// name; half-width characters are refused; an empty name becomes the default; Esc restores and
// writes the default; a right click keeps the old name and writes nothing. names_changed is 1 only
// when the name taken differs from the default.
TEST_F(PanelTest, NameEntry) {
    config.config_slots.text[SLOT_DEFAULT_CHARACTER_NAME] = "\x82\xa0";  // default names
    config.config_slots.text[SLOT_DEFAULT_CHARACTER_NAME + 1] = "\x82\xa2";
    config.config_slots.text[SLOT_DEFAULT_CHARACTER_NAME + 2] = "\x82\xa4";
    config.config_slots.text[SLOT_DEFAULT_CHARACTER_NAME + 3] = "\x82\xa6";
    start();
    enum Finish { ENTER, OK_BUTTON, ESC, RIGHT_CLICK };
    struct Case {
        int index;
        const char* typed;  // UTF-8
        Finish finish;
        const char* name;  // Shift-JIS name afterwards
        bool open_after;
        // Expected names_changed and S_NAMES_CHANGED.
        int changed;
        // Registry values NAME1 to NAME4, for indices 0 to 3.
        const char* registry[4];
    } cases[] = {
        {1,
         "山田",
         ENTER,
         "\x8eR\x93\x63",
         false,
         1,
         {"(none)", "\x8eR\x93\x63", "\x82\xa4", "\x82\xa6"}},
        {0,
         "太郎",
         OK_BUTTON,
         "\x91\xbe\x98Y",
         false,
         1,
         {"\x91\xbe\x98Y", "\x82\xa2", "\x82\xa4", "\x82\xa6"}},
        // Half-width characters are refused; the panel stays with an empty field.
        {2, "a山", ENTER, "\x82\xa4", true, 0, {"(none)", "(none)", "(none)", "(none)"}},
        {2, "山a", OK_BUTTON, "\x82\xa4", true, 0, {"(none)", "(none)", "(none)", "(none)"}},
        // An empty name is the default name.
        {3, "", ENTER, "\x82\xa6", false, 0, {"(none)", "(none)", "(none)", "\x82\xa6"}},
        // At most 12 bytes are taken.
        {3,
         "あいうえおかき",
         ENTER,
         "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9",
         false,
         1,
         {"(none)", "(none)", "(none)", "\x82\xa0\x82\xa2\x82\xa4\x82\xa6\x82\xa8\x82\xa9"}},
        // Esc gives the default name back and writes it.
        {3, "山田", ESC, "\x82\xa6", false, 0, {"(none)", "(none)", "(none)", "\x82\xa6"}},
        // A right click keeps the old name and writes nothing.
        {3, "山田", RIGHT_CLICK, "\x82\xa6", false, 0, {"(none)", "(none)", "(none)", "(none)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.typed << " " << c.finish);
        // A fresh registry file per case, named by the case's index, so each row sees only its own
        // writes.
        set_registry_file(registry_dir.file("names" + std::to_string(&c - cases) + ".ini"));
        // Current names go back to the defaults so each case starts from the same names.
        for (int i = 0; i < 4; ++i)
            config.config_slots.text[SLOT_CHARACTER_NAME + i] =
                config.config_slots.text[SLOT_DEFAULT_CHARACTER_NAME + i];
        config.names_changed = system_word(S_NAMES_CHANGED) = 0;
        command_state.name_entry_index = c.index;
        open_system_panel("Q", PANEL_NAME_ENTRY);
        // Name entry opens a key input field; -1 would mean none.
        ASSERT_NE(panel_state.key_input, -1);
        key_input_type_text(c.typed);
        switch (c.finish) {
            case ENTER:
                key_input_press_key(kKeyReturn);
                frame();
                break;
            case OK_BUTTON:
                // The ok button sits where no would be, so hovering no aims at it.
                hover_no();
                click_system_panel(kMouseLeft);
                break;
            case ESC:
                key_input_press_key(kKeyEscape);
                frame();
                break;
            case RIGHT_CLICK:
                click_system_panel(kMouseRight);
                break;
        }
        EXPECT_EQ(panel_state.panel_kind != PANEL_NONE, c.open_after);
        EXPECT_EQ(config.config_slots.text[SLOT_CHARACTER_NAME + c.index], c.name);
        EXPECT_EQ(config.names_changed, c.changed);
        EXPECT_EQ(system_word(S_NAMES_CHANGED), c.changed);
        for (int n = 1; n <= 4; ++n)
            EXPECT_EQ(registry_name(n), c.registry[n - 1]) << "NAME" << n;
        if (c.open_after) {
            // The next frame starts a new, empty field that takes a good name.
            frame();
            // Starts as "x" so an empty result proves the call overwrote it.
            std::string text = "x";
            ASSERT_EQ(dxlib_get_key_input_string(&text, panel_state.key_input), 0);
            EXPECT_EQ(text, "");
            key_input_type_text("花子");
            key_input_press_key(kKeyReturn);
            frame();
            EXPECT_EQ(panel_state.panel_kind, PANEL_NONE);
            EXPECT_EQ(config.config_slots.text[SLOT_CHARACTER_NAME + c.index], "\x89\xd4\x8eq");
        }
        close_system_panel();
    }
}

// A name entered while the registry cannot be written is taken for the run.
TEST_F(PanelTest, NameEntryWithAnUnwritableRegistry) {
    config.config_slots.text[SLOT_DEFAULT_CHARACTER_NAME + 1] = "\x82\xa2";
    start();
    registry_dir.write("config", "");  // a file where the registry's folder should be
    set_registry_file(registry_dir.file("config/registry.ini"));
    command_state.name_entry_index = 1;
    open_system_panel("Q", PANEL_NAME_ENTRY);
    ASSERT_NE(panel_state.key_input, -1);
    key_input_type_text("山田");
    // The failed registry write must be reported on stderr.
    testing::internal::CaptureStderr();
    key_input_press_key(kKeyReturn);
    frame();
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(panel_state.panel_kind, PANEL_NONE);
    EXPECT_EQ(config.config_slots.text[SLOT_CHARACTER_NAME + 1], "\x8eR\x93\x63");
    EXPECT_EQ(config.names_changed, 1);
    // Reading back still gives the new name although the file could not be written, so the value
    // is kept in memory for the run.
    EXPECT_EQ(registry_name(2), "\x8eR\x93\x63");
}

}  // namespace
}  // namespace vesk
