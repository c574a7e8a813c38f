/*
 * Tests for typing message text: speed per frame, speed settings, line breaking, inline tags,
 * delays, auto mode, name placeholders, the speaker plate, centred tagged text and the glyph cap.
 * Each test hands text over with type(), which sets pending_text and runs the first burst, then
 * calls advance_message_text() once per frame until output_state returns to 0. The fixture's atlas
 * gives each glyph its cell number as alpha, so mark_of() and cell_mark() show which character was
 * drawn. Engine state is global, so table-driven tests call SetUp() again for each case.
 */
#include "scene/message_text.h"

#include <functional>
#include <vector>

#include "message_text_fixture.h"

namespace vesk {
namespace {

using namespace test;

// Each row lists glyph_count after each frame for six characters: speeds 1 and 2 both add one
// glyph per frame, 3 and 4 add two, and 0 types all six in the first burst.
TEST_F(MessageTest, TypingSpeedByFrames) {
    struct Case {
        int32_t chars_per_frame;
        std::vector<int> glyphs_after_frame;  // six characters
    };
    const Case cases[] = {
        {1, {1, 2, 3, 4, 5, 6}}, {2, {1, 2, 3, 4, 5, 6}}, {3, {2, 4, 6}}, {4, {2, 4, 6}}, {0, {6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chars_per_frame);
        // The fixture ran SetUp() once before the test, so each case calls it again to clear the
        // global state the previous case left.
        SetUp();
        message_text.chars_per_frame = c.chars_per_frame;
        type(repeat(kA, 6));
        for (size_t f = 0; f < c.glyphs_after_frame.size(); ++f) {
            // Frame 0 is the burst that type() already ran, so only later frames step again.
            if (f > 0) advance_message_text();
            EXPECT_EQ(message_text.glyph_count, c.glyphs_after_frame[f]) << "frame " << f;
        }
        EXPECT_EQ(message_text.output_state, 0);
        // Finishing a text leaves the cursor at the start of the next line, and the click mark
        // sits one line below the 12-pixel top: 12 + 30 = 42.
        EXPECT_EQ(message_text.text_line, 1);
        EXPECT_EQ(message_text.text_column, 0);
        EXPECT_EQ(system_word(S_CLICK_MARK_Y), kLineHeight + 12);
    }

    // Finishing at once types the rest in the same frame; skipping lifts the budget too.
    SetUp();
    type(repeat(kA, 6));
    finish_text_at_once();
    EXPECT_EQ(message_text.glyph_count, 6);
    SetUp();
    // While skipping, the whole text is typed in one frame regardless of chars_per_frame.
    message_text.skip_active = 1;
    EXPECT_EQ(frames_to_type(repeat(kA, 6)), 1);
}

// With button kind 0, instant text gives 0 (all at once) and otherwise 2. With kind 1, speed 51
// gives 1 and 52 gives 2, 207 gives 4, and 208 or more gives 0.
TEST_F(MessageTest, TextSpeedFromSettingsAndOptions) {
    struct Case {
        int32_t button_kind, instant, speed, options_on, option_value, expected;
    };
    const Case cases[] = {
        {0, 0, 255, 0, 0, 2}, {0, 1, 0, 0, 0, 0},   {1, 0, 0, 0, 0, 1},
        {1, 0, 51, 0, 0, 1},  {1, 0, 52, 0, 0, 2},  {1, 0, 155, 0, 0, 3},
        {1, 0, 207, 0, 0, 4}, {1, 0, 208, 0, 0, 0}, {1, 0, 255, 0, 0, 0},
        {1, 0, 1, 2, 230, 0}, {1, 0, 1, 2, 104, 3}, {1, 0, 7, 2, 230, 1},  // index past the options
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        config.ui_rects[81].kind = c.button_kind;
        setting(SETTING_INSTANT_TEXT) = c.instant;
        setting(SETTING_TEXT_SPEED) = c.speed;
        system_definitions.text_speed_options_on = c.options_on;
        // Only option slot 1 is filled; speed 1 reads it, so 230 gives 0 and 104 gives 3.
        system_definitions.text_speed_options[1] = c.option_value;
        compute_text_speed();
        EXPECT_EQ(message_text.chars_per_frame, c.expected);
    }
}

// column_of() counts half-width columns (x × 2 / 20), so a double-byte character takes two columns
// and the 20th one starts at column 38.
TEST_F(MessageTest, LineBreaking) {
    struct Glyph {
        int index, column, line;
    };
    struct Case {
        const char* name;
        std::string text;
        bool indent;
        std::vector<Glyph> expected;
    };
    const Case cases[] = {
        {"the 20th character goes with a following comma",
         repeat(kA, 20) + kComma + kA,
         false,
         {{18, 36, 0}, {19, 0, 1}, {20, 2, 1}}},
        {"a comma ending the text hangs past the edge",
         repeat(kA, 20) + kComma,
         false,
         {{19, 38, 0}, {20, 40, 0}}},
        {"a forbidden character at the edge before more text wraps",
         repeat(kA, 19) + kComma + kComma + kA,
         false,
         {{19, 38, 0}, {20, 0, 1}, {21, 2, 1}}},
        {"plain wrap", repeat(kA, 21), false, {{19, 38, 0}, {20, 0, 1}}},
        {"indent: a bracket keeps column 0",
         kBracket + repeat(kA, 20),
         true,
         {{0, 0, 0}, {1, 2, 0}, {19, 38, 0}, {20, 2, 1}}},
        {"indent: any other first character starts at column 2",
         repeat(kA, 20),
         true,
         {{0, 2, 0}, {18, 38, 0}, {19, 2, 1}}},
        {"indent: a pushed-out line starts at column 2",
         kBracket + repeat(kA, 19) + kComma + kA,
         true,
         {{19, 2, 1}, {20, 4, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // In indent mode, lines after a break start at column 2 unless the text opens with a
        // bracket.
        config.config_slots[SLOT_TEXT_INDENT_MODE] = c.indent;
        // Zero characters per frame types the whole text in the first burst, so every glyph exists
        // before the checks run.
        message_text.chars_per_frame = 0;
        type(c.text);
        for (const Glyph& g : c.expected) {
            ASSERT_LT(g.index, message_text.glyph_count);
            EXPECT_EQ(column_of(g.index), g.column) << g.index;
            EXPECT_EQ(line_of(g.index), g.line) << g.index;
        }
        // After the text ends, the cursor sits at the next line's start column: 2 with indent, 0
        // without.
        EXPECT_EQ(message_text.text_column, c.indent ? 2 : 0);
    }
}

TEST_F(MessageTest, SingleBytesTagsAndClickWaitInText) {
    // Single bytes show nothing; the next text goes on on the same line.
    type("abc");
    EXPECT_EQ(message_text.glyph_count, 0);
    EXPECT_EQ(message_text.output_state, 0);
    type(kA);
    EXPECT_EQ(column_of(0), 0);
    EXPECT_EQ(line_of(0), 0);

    // A click wait inside a text stops typing; after the click the same text goes on.
    SetUp();
    message_text.chars_per_frame = 0;
    // Only the character before the click wait is typed, and output_state stays non-zero so the
    // rest can resume.
    type(kA + "[=]" + kI);
    EXPECT_EQ(message_text.glyph_count, 1);
    EXPECT_EQ(script_state.wait_state, WAIT_CLICK);
    EXPECT_NE(message_text.output_state, 0);
    // Clearing the wait stands in for the click; the next frame types kI, which is identified by
    // its cell mark.
    script_state.wait_state = WAIT_NONE;
    advance_message_text();
    ASSERT_EQ(message_text.glyph_count, 2);
    EXPECT_EQ(mark_of(1), cell_mark(0x82a2));
    EXPECT_EQ(message_text.output_state, 0);

    // A colour tag colours what follows; a '[' without its ']' drops the character after it.
    SetUp();
    message_text.chars_per_frame = 0;
    // The lone '[' swallows the final kA, so only two glyphs exist.
    type(kA + "[c f00]" + kI + "[" + kA);
    ASSERT_EQ(message_text.glyph_count, 2);
    const uint8_t* p = dxlib_get_soft_image_pixels(message_text.glyphs[1].image);
    // Pixels here read blue, green, red, alpha; colour f00 gives red 0xF0 and no blue or green.
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[1], 0);
    EXPECT_EQ(p[2], 0xF0);
    // A tag that stops typing at the very end of a text ends the output.
    type(kA + "[ATONCE]");
    EXPECT_EQ(message_text.output_state, 0);
    EXPECT_EQ(message_text.at_once, 1);
}

// run_text_tag() returns whether typing must stop after the tag. Each case checks the state that
// tag leaves.
TEST_F(MessageTest, Tags) {
    struct Case {
        const char* tag;
        bool skipping;
        bool stops;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"=", false, true,
         [] {
             EXPECT_EQ(script_state.wait_state, WAIT_CLICK);
             // With 20 characters per line and auto mode 2, the click wait sets (20 / 15 + 5) × 3
             // = 18 auto-wait frames.
             EXPECT_EQ(message_text.auto_wait_frames, (20 / 15 + 5) * 3);
         }},
        {"U", false, false, [] { EXPECT_EQ(script_state.wait_state, WAIT_NONE); }},
        {"U CV", false, false, [] { EXPECT_EQ(script_state.wait_state, WAIT_NONE); }},
        {"U X", false, true, [] { EXPECT_EQ(script_state.wait_state, WAIT_NONE); }},
        {"U", true, true, [] {}},
        {"W 250", false, true, [] { EXPECT_EQ(frame_loop.wait_timer_ms, 250); }},
        {"w 250", true, false, [] { EXPECT_EQ(frame_loop.wait_timer_ms, 0); }},
        {"W -5", false, true, [] { EXPECT_EQ(frame_loop.wait_timer_ms, 0); }},
        {"S 3", false, true, [] { EXPECT_EQ(message_text.char_delay_reload, 3); }},
        {"S -3", false, true, [] { EXPECT_EQ(message_text.char_delay_reload, 0); }},
        {"ATONCE", false, true, [] { EXPECT_EQ(message_text.at_once, 1); }},
        {"C F00", false, false, [] { EXPECT_EQ(message_text.text_colour, 0xF00000); }},
        {"c 1g3", false, false, [] { EXPECT_EQ(message_text.text_colour, 0x10FF30); }},
        {"C", false, false, [] { EXPECT_EQ(message_text.text_colour, 0xFFFFFF); }},
        {"BG", true, false, [] { EXPECT_EQ(layers.background.bg_name, ""); }},
        {"SPR", false, false, [] {}},
        {"FONT", false, false, [] {}},
        {"ATONCEX", false, false, [] { EXPECT_EQ(message_text.at_once, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        SetUp();
        layers.background.bg_name.clear();
        // These non-default values make any change a tag makes to auto mode or colour visible.
        message_text.auto_mode = 2;
        message_text.text_colour = 0;
        message_text.skip_active = c.skipping;
        EXPECT_EQ(run_text_tag(c.tag), c.stops);
        c.check();
    }
}

TEST_F(MessageTest, CharacterDelayHoldsBursts) {
    // A delay of 2 holds two frames before each character, so glyphs appear on frames 3 and 6.
    type("[S 2]" + repeat(kA, 3));
    EXPECT_EQ(message_text.glyph_count, 0);
    std::vector<int> counts;
    for (int f = 0; f < 7; ++f) {
        advance_message_text();
        counts.push_back(message_text.glyph_count);
    }
    EXPECT_EQ(counts, (std::vector<int>{0, 0, 1, 1, 1, 2, 2}));
}

TEST_F(MessageTest, WaitTagHoldsTypingInEveryMode) {
    // The interpreter types the first burst as it hands the text over, and the frame step
    // types again in the same frame: the wait tag must hold both.
    struct Case {
        const char* mode;
        int32_t button_kind, instant, speed;
        bool click;  // the line is finished by a click while it types
    };
    const Case cases[] = {
        {"normal typing", 1, 0, 0, false},
        {"text at once", 0, 1, 0, false},
        {"fastest speed", 1, 0, 255, false},
        {"finished by a click", 1, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetUp();
        config.ui_rects[81].kind = c.button_kind;
        setting(SETTING_INSTANT_TEXT) = c.instant;
        setting(SETTING_TEXT_SPEED) = c.speed;
        compute_text_speed();
        type(repeat(kA, 3) + "[W 800]" + repeat(kI, 2));
        if (c.click) finish_text_at_once();
        // This loop runs until the wait tag sets the timer, or at most three frames. The extra
        // advance after it must not type past the tag.
        for (int f = 0; f < 3 && frame_loop.wait_timer_ms == 0; ++f)
            advance_message_text();
        advance_message_text();
        EXPECT_EQ(message_text.glyph_count, 3);
        EXPECT_EQ(frame_loop.wait_timer_ms, 800);
        frame_loop.wait_timer_ms = 0;
        // The glyph_count < 6 guard stops the loop if typing ran past the five characters.
        while (message_text.output_state != 0 && message_text.glyph_count < 6)
            advance_message_text();
        EXPECT_EQ(message_text.glyph_count, 5);
    }
}

TEST_F(MessageTest, AutoModeTypesSlowlyAndWaitsByLength) {
    message_text.auto_mode = 16;
    // 29 bytes: one single byte and 14 characters.
    const std::string text = "a" + repeat(kA, 14);
    type(text);
    // The single byte "a" shows nothing, so the first burst's one glyph is the first kA.
    EXPECT_EQ(message_text.glyph_count, 1);
    for (int f = 0; f < 4; ++f)
        advance_message_text();
    // At auto mode 16, the next character waits four more frames and appears on the fifth.
    EXPECT_EQ(message_text.glyph_count, 1);
    advance_message_text();
    EXPECT_EQ(message_text.glyph_count, 2);
    while (message_text.output_state != 0)
        advance_message_text();
    EXPECT_EQ(message_text.auto_wait_frames, 119);

    // The page auto-wait mode sums the lengths instead.
    SetUp();
    config.config_slots[SLOT_CLICK_WAIT_MODE] = 1;
    message_text.auto_mode = 16;
    message_text.chars_per_frame = 0;
    message_text.at_once = 1;
    type(text);
    EXPECT_EQ(message_text.auto_wait_frames, 16 / 4);
    EXPECT_EQ(message_text.page_length_sum, 30);

    // Auto speed 255 types on without a pause; a forced speed turns auto mode on.
    SetUp();
    setting(SETTING_AUTO_SPEED) = 255;
    message_text.auto_mode = 1;
    type(repeat(kA, 5));
    // Auto speed 255 types all five characters in the first burst.
    EXPECT_EQ(message_text.glyph_count, 5);
    SetUp();
    system_word(S_FORCED_AUTO_SPEED) = 3;
    type(kA);
    // A forced auto speed of 3 sets auto mode 3, and that first burst types no glyph.
    EXPECT_EQ(message_text.auto_mode, 3);
    EXPECT_EQ(message_text.glyph_count, 0);
}

// $n and its double-byte form are replaced by character-name slot n. An empty name removes the
// placeholder, and a name holding its own placeholder is not expanded again.
TEST_F(MessageTest, NamePlaceholders) {
    config.config_slots.text[SLOT_CHARACTER_NAME] = "Ann";
    config.config_slots.text[SLOT_CHARACTER_NAME + 1] = "Bo";
    config.config_slots.text[SLOT_CHARACTER_NAME + 2] = "";
    config.config_slots.text[SLOT_CHARACTER_NAME + 3] = "$3";  // holds its own placeholder
    const std::string full0 = "\x81\x90\x82\x4f", full1 = "\x81\x90\x82\x50";
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"$0 and " + full0 + "!", "Ann and Ann!"},
        {full1 + "$1$0", "BoBoAnn"},
        {"[$2]", "[]"},
        {"$3", "$3"},
        {"no names $4", "no names $4"},
        // A trail byte 0x81 followed by "\x90\x82\x4f" is no placeholder.
        {"\x88\x81\x90\x82\x4f", "\x88\x81\x90\x82\x4f"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand_name_placeholders(c.in), c.out) << c.in;
}

TEST_F(MessageTest, SpeakerNameCentredAndClipped) {
    const int image = dxlib_make_soft_image(40, 8);
    window_graphs.name_text_image = image;
    config.config_slots[SLOT_WINDOW0_CHAR_WIDTH] = 20;
    config.config_slots[SLOT_CENTER_SPEAKER_NAME] = 1;  // centred
    config.config_slots[SLOT_NAME_PLATE_WIDTH] = 40;
    message_text.name_plate_state = NAME_PLATE_UNTIL_NEXT_TEXT;
    // x = 20 - 8 x 20 / 4 - 10 = -30: A-C fall left of the picture, G would reach its edge.
    set_speaker_name("ABCDEFGH", 0x00FF00);
    EXPECT_EQ(message_text.name_plate_state, NAME_PLATE_SHOWN);
    EXPECT_EQ(message_text.speaker_name, "ABCDEFGH");
    EXPECT_NE(window_graphs.name_text, -1);
    const uint8_t* p = dxlib_get_soft_image_pixels(image);
    // Characters are 10 pixels apart from x = -30, so D (index 3) lands at x 0 and F at x 20.
    // Green 0xFF and blue 0 show the name colour.
    EXPECT_EQ(p[3], cell_mark('D'));
    EXPECT_EQ(p[1], 0xFF);
    EXPECT_EQ(p[0], 0);
    EXPECT_EQ(p[20 * 4 + 3], cell_mark('F'));
    EXPECT_EQ(p[30 * 4 + 3], 0);

    set_speaker_name("", 0);
    EXPECT_EQ(message_text.name_plate_state, NAME_PLATE_HIDDEN);
    // The next text hides a plate that was to stay only until then.
    message_text.name_plate_state = NAME_PLATE_UNTIL_NEXT_TEXT;
    type(kA);
    // Typing text clears a plate that was to stay only until the next text, along with its name.
    EXPECT_EQ(message_text.name_plate_state, NAME_PLATE_HIDDEN);
    EXPECT_EQ(message_text.speaker_name, "");
    dxlib_delete_soft_image(image);
    window_graphs.name_text_image = -1;
}

TEST_F(MessageTest, CentredTaggedTextAndVisibleLength) {
    EXPECT_EQ(visible_text_length("ab[C 0F0]cd"), 4);
    EXPECT_EQ(visible_text_length(kA + "[x" + kA + "]"), 4);
    // A stray ']' with no opening '[' counts as text.
    EXPECT_EQ(visible_text_length("a]b"), 3);

    const int image = dxlib_make_soft_image(100, 8);
    dxlib_fill_soft_image(image, 0, 0, 0, 0);
    // Width 4 x 10 / 2 = 20, so it starts at x 40; c and d are green.
    draw_centered_tagged_text("ab[C 0F0]cd", 0, 10, image, 0xFFFFFF);
    const uint8_t* p = dxlib_get_soft_image_pixels(image);
    EXPECT_EQ(p[39 * 4 + 3], 0);
    EXPECT_EQ(p[40 * 4 + 3], cell_mark('a'));
    EXPECT_EQ(p[40 * 4 + 2], 0xFF);
    // Each byte advances 10 / 2 = 5 pixels, so c (the third byte) lands at 40 + 2 × 5 = 50, after
    // the green colour tag.
    EXPECT_EQ(p[50 * 4 + 3], cell_mark('c'));
    EXPECT_EQ(p[50 * 4 + 2], 0);
    EXPECT_EQ(p[50 * 4 + 1], 0xF0);

    // Too wide for the image: nothing.
    dxlib_fill_soft_image(image, 0, 0, 0, 0);
    // 21 bytes × 5 pixels = 105 is wider than the 100-pixel image, so nothing is drawn.
    draw_centered_tagged_text(repeat("x", 21), 0, 10, image, 0xFFFFFF);
    for (int x = 0; x < 100; ++x)
        EXPECT_EQ(p[x * 4 + 3], 0) << x;
    dxlib_delete_soft_image(image);
}

TEST_F(MessageTest, GlyphsWithoutCellsAreLeftOut) {
    // None of these codes has an atlas cell, so none adds a glyph.
    for (int32_t code : {0x1F, 0x813F, 0xA040, 0xE03F, 0xF040, 0x81FD})
        add_glyph_sprite(code, 0xFFFFFF, 0, 0);
    EXPECT_EQ(message_text.glyph_count, 0);
    add_glyph_sprite(0xE040, 0xFFFFFF, 0, 0);
    EXPECT_EQ(message_text.glyph_count, 1);
    // The page holds 2000 glyphs; later ones are left out.
    for (int i = 0; i < kMaxGlyphSprites + 5; ++i)
        add_glyph_sprite(0x82A0, 0xFFFFFF, 0, 0);
    EXPECT_EQ(message_text.glyph_count, kMaxGlyphSprites);
    // 0x8396 is forbidden at a line start; the hiragana 0x82A0 is not.
    EXPECT_TRUE(is_line_start_forbidden(0x8396));
    EXPECT_FALSE(is_line_start_forbidden(0x82A0));
}

}  // namespace
}  // namespace vesk
