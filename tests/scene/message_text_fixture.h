// A message page over a fake glyph atlas: every cell is 4 x 4, fully lit, with its cell
// number (+ 1, modulo 255) as the outline level, so a glyph's alpha tells its character.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/soft_image.h"
#include "scene/glyph_atlas.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/sprites.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/engine_state.h"
#include "shell/font_setup.h"
#include "shell/frame_loop.h"

namespace vesk::test {

constexpr int kCell = 4;
constexpr int kCharWidth = 20;   // S192: a column is 10 pixels
constexpr int kLineHeight = 30;  // S193

inline uint8_t cell_mark(int32_t code) {
    return static_cast<uint8_t>(glyph_cell_index(code) % 255 + 1);
}

struct MessageTest : ::testing::Test {
    void SetUp() override {
        reset_engine_state();
        config.ui_rects[81].kind = 1;
        system_definitions.text_speed_options_on = 0;
        system_definitions.auto_speed_options_on = 0;
        frame_loop.wait_timer_ms = 0;
        system_word(S_WINDOW_SHOWN) = 1;
        system_word(S_LINE_CHARS) = 20;
        system_word(S_CHAR_WIDTH) = kCharWidth;
        system_word(S_LINE_HEIGHT) = kLineHeight;
        system_word(S_TEXT_COLOUR) = 0xFFFFFF;
        font_setup.glyph_cell_width = font_setup.glyph_cell_height = kCell;
        const size_t cell_bytes = 2 * kCell * kCell;
        glyph_atlas.atlas.assign(kGlyphAtlasCells * cell_bytes, 0xFF);
        for (int i = 0; i < kGlyphAtlasCells; ++i)
            for (int p = 0; p < kCell * kCell; ++p)
                glyph_atlas.atlas[i * cell_bytes + kCell * kCell + p] =
                    static_cast<uint8_t>(i % 255 + 1);
        message_text.chars_per_frame = 2;
        message_text.text_colour = 0xFFFFFF;
    }
    void TearDown() override { free_glyph_sprites(); }

    // Hands a text over as the interpreter does and types its first burst.
    void type(const std::string& text) {
        message_text.pending_text = text;
        advance_message_text();
    }
    // Frames until the text is typed (the first burst counts as frame 1).
    int frames_to_type(const std::string& text) {
        type(text);
        int frames = 1;
        while (message_text.output_state != 0 && frames < 1000) {
            advance_message_text();
            ++frames;
        }
        return frames;
    }
    static int column_of(int i) { return message_text.glyphs[i].x * 2 / kCharWidth; }
    static int line_of(int i) { return (message_text.glyphs[i].y - 12) / kLineHeight; }
    static uint8_t mark_of(int i) {
        return dxlib_get_soft_image_pixels(message_text.glyphs[i].image)[3];
    }
};

inline std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

const std::string kA = "\x82\xa0";        // a hiragana, not forbidden
const std::string kI = "\x82\xa2";        // another
const std::string kComma = "\x81\x41";    // forbidden at a line start
const std::string kBracket = "\x81\x75";  // opening bracket

}  // namespace vesk::test
