/*
 * Tests end_message_page, which turns the lines of the current page into a backlog entry and then
 * resets the page, and render_backlog_page, which lays a stored page out again. An entry spans
 * four parallel lists, text, speakers, background and sprites, which the tests show growing and
 * being trimmed together. PageTest turns saving on and sets known background and sprite state, so
 * each entry is predictable.
 */
#include "scene/message_pages.h"

#include "message_text_fixture.h"
#include "screens/backlog.h"

namespace vesk {
namespace {

using namespace test;

struct PageTest : MessageTest {
    void SetUp() override {
        MessageTest::SetUp();
        // With saving mode 0 a page is cleared without being recorded.
        system_word(S_SAVING_MODE) = 1;
        layers.background.bg_name = "bg01";
        sprites.sprite_count = 0;
        command_state.spr_source_line = 0;
    }
    void end_page_of(std::initializer_list<std::string> lines) {
        for (const std::string& line : lines)
            message_text.page_lines.add(line);
        end_message_page();
    }
};

TEST_F(PageTest, BacklogEntryText) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        std::string text, speakers;
    };
    // The speaker entry is the page speaker, a comma, then the voice names of [cv] tags joined by
    // commas, so a page without voices gives "Ann,". Text lines are joined with newlines after
    // their tags are cut out.
    const Case cases[] = {
        {"a voice tag is cut out and listed",
         {kA + "[cv ann_a]" + kI, "x" + kA},
         kA + kI + "\nx" + kA,
         "Ann,ann_a"},
        {"two voices", {"[cv ann_a]" + kA, "[cv ann_b]" + kI}, kA + "\n" + kI, "Ann,ann_a,ann_b"},
        {"an empty text gives no empty line", {kA, "", kI}, kA + "\n" + kI, "Ann,"},
        {"adjacent tags go", {kA + "[W 10][=]" + kI}, kA + kI, "Ann,"},
        {"a voice tag in upper case is only removed", {"[CV x]" + kA}, kA, "Ann,"},
        {"a '[' without ']' stays", {kA + "[x"}, kA + "[x", "Ann,"},
        {"a voice tag without ']' loses its last byte", {kA + "[cv ann_c"}, kA, "Ann,ann_"},
        {"an empty first text is kept", {"", kA}, "\n" + kA, "Ann,"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again for each case, so every case starts from an empty backlog, which the
        // count of 1 checks.
        SetUp();
        message_text.page_speaker = "Ann";
        for (const std::string& line : c.lines)
            message_text.page_lines.add(line);
        end_message_page();
        ASSERT_EQ(message_pages.backlog_texts.count(), 1);
        EXPECT_EQ(message_pages.backlog_texts.at(0), c.text);
        EXPECT_EQ(message_pages.backlog_speakers.at(0), c.speakers);
        EXPECT_EQ(message_text.page_lines.count(), 0);
        EXPECT_EQ(message_text.page_speaker, "");
        EXPECT_EQ(message_text.page_voices, "");
    }
}

TEST_F(PageTest, BackgroundAndSpriteEntries) {
    end_page_of({kA});
    EXPECT_EQ(message_pages.backlog_backgrounds.at(0), "bg01");
    EXPECT_EQ(message_pages.backlog_sprites.at(0), "");
    // With no speaker and no voices the entry is a lone comma.
    EXPECT_EQ(message_pages.backlog_speakers.at(0), ",");

    // Zoom mode 2 adds the zoom and its target x and y to the background entry; a sprite list
    // gives each name and then the source line.
    system_word(S_ZOOM_MODE) = 2;
    system_word(S_ZOOM) = 256;
    system_word(S_ZOOM_TARGET_X) = 1024;
    system_word(S_ZOOM_TARGET_Y) = 2048;
    sprites.sprite_count = 2;
    sprites.sprite_slots[0].name = "a";
    sprites.sprite_slots[1].name = "b";
    command_state.spr_source_line = 120;
    end_page_of({kA});
    EXPECT_EQ(message_pages.backlog_backgrounds.at(1), "bg01,256,1024,2048");
    EXPECT_EQ(message_pages.backlog_sprites.at(1), "a,b,120");
    sprites.sprite_count = -1;  // sprites placed one by one
    end_page_of({kA});
    EXPECT_EQ(message_pages.backlog_sprites.at(2), "");
    sprites.sprite_count = 0;
    system_word(S_ZOOM_MODE) = 0;
}

TEST_F(PageTest, RecordingRulesAndLimit) {
    // Saving off, or a page without text: the page is cleared, nothing is recorded.
    system_word(S_SAVING_MODE) = 0;
    end_page_of({kA});
    system_word(S_SAVING_MODE) = 1;
    end_page_of({"[cv x]", ""});
    EXPECT_EQ(message_pages.backlog_texts.count(), 0);
    EXPECT_EQ(message_text.page_lines.count(), 0);

    // 300 entries fit; the 301st drops the oldest 50, leaving 301 - 50 = 251 with page "50" first,
    // and all four lists are trimmed alike.
    for (int i = 0; i < 300; ++i)
        end_page_of({std::to_string(i)});
    EXPECT_EQ(message_pages.backlog_texts.count(), 300);
    end_page_of({"300"});
    EXPECT_EQ(message_pages.backlog_texts.count(), 251);
    EXPECT_EQ(message_pages.backlog_texts.at(0), "50");
    EXPECT_EQ(message_pages.backlog_backgrounds.count(), 251);
    EXPECT_EQ(message_pages.backlog_sprites.count(), 251);
    EXPECT_EQ(message_pages.backlog_speakers.count(), 251);

    clear_backlog();
    EXPECT_EQ(message_pages.backlog_texts.count(), 0);
    EXPECT_EQ(message_pages.backlog_speakers.count(), 0);
}

TEST_F(PageTest, PageEndClearsTheLayoutAndTheNamePlate) {
    message_text.chars_per_frame = 0;
    type(kA + "[S 4]" + kI);
    message_text.at_once = 1;
    ASSERT_GT(message_text.glyph_count, 0);
    struct Case {
        int32_t plate_mode, state_before, state_after;
        const char* name_after;
    };
    // Plate mode 0 keeps the name and holds a shown plate until the next text; mode 1 hides the
    // plate and clears the name; a hidden plate stays hidden.
    const Case cases[] = {
        {0, NAME_PLATE_SHOWN, NAME_PLATE_UNTIL_NEXT_TEXT, "Ann"},
        {1, NAME_PLATE_SHOWN, NAME_PLATE_HIDDEN, ""},
        {0, NAME_PLATE_HIDDEN, NAME_PLATE_HIDDEN, "Ann"},
    };
    for (const Case& c : cases) {
        config.config_slots[SLOT_NAME_PLATE_MODE] = c.plate_mode;
        message_text.name_plate_state = c.state_before;
        message_text.speaker_name = "Ann";
        end_message_page();
        EXPECT_EQ(message_text.name_plate_state, c.state_after);
        EXPECT_EQ(message_text.speaker_name, c.name_after);
    }
    EXPECT_EQ(message_text.glyph_count, 0);
    EXPECT_EQ(message_text.text_line, 0);
    EXPECT_EQ(message_text.text_column, 0);
    EXPECT_EQ(message_text.char_delay_reload, 0);
    EXPECT_EQ(message_text.at_once, 0);
}

TEST_F(PageTest, StoredPageLaidOutAgain) {
    StringList lines;
    lines.add(kA + "ab" + kI);
    lines.add(kA + "[=]" + kI);  // the wait ends that text's layout
    lines.add(repeat(kA, 21));
    message_text.output_state = OUTPUT_TYPING;
    render_backlog_page(0x0000FF, lines);
    ASSERT_EQ(message_text.glyph_count, 2 + 1 + 21);
    EXPECT_EQ(line_of(1), 0);
    EXPECT_EQ(column_of(1), 2);
    EXPECT_EQ(line_of(2), 1);
    EXPECT_EQ(line_of(3), 2);
    EXPECT_EQ(column_of(23), 0);
    EXPECT_EQ(line_of(23), 3);
    EXPECT_EQ(message_text.text_line, 4);
    EXPECT_EQ(message_text.output_state, 0);
    const uint8_t* p = dxlib_get_soft_image_pixels(message_text.glyphs[0].image);
    // Colour 0x0000FF lands as 0xFF in the first byte and 0 in the third, the blue and red bytes
    // in B, G, R, A order.
    EXPECT_EQ(p[0], 0xFF);
    EXPECT_EQ(p[2], 0);
}

}  // namespace
}  // namespace vesk
