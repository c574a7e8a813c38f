#include "scene/message_pages.h"

#include <algorithm>
#include <string_view>

#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/sprites.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"

namespace vesk {

MessagePagesState message_pages;

namespace {

// Names are comma-separated, with no leading comma for the first, so two voices give "a,b".
void add_voice(std::string_view name) {
    std::string& voices = message_text.page_voices;
    if (!voices.empty()) voices += ',';
    voices += name;
}

// Cuts every "[cv name]" out of the text and lists its voice.
void take_voice_tags(std::string& text) {
    static constexpr std::string_view kVoiceTag = "[cv ";
    size_t at = 0;
    while (at < text.size()) {
        // Steps one whole character at a time with char_length, so a '[' that is the second byte
        // of a double-byte character is not taken for a tag.
        if (text.compare(at, kVoiceTag.size(), kVoiceTag) != 0) {
            at += char_length(text, at);
            continue;
        }
        const size_t start = at + kVoiceTag.size();
        const size_t close = find_char(text, ']', start);
        if (close == std::string::npos) {
            // Without its ']' the name runs to the end, less the last byte.
            const size_t end = text.size();
            // For example, "[cv ab" gives start 4 and end 6, so the voice is "a".
            add_voice(std::string_view(text).substr(start, end > start ? end - start - 1 : 0));
            text.erase(at);
            return;
        }
        add_voice(std::string_view(text).substr(start, close - start));
        // The tag and its ']' are erased and `at` stays put, so the text that slid into place is
        // checked next: "a[cv x]b" becomes "ab" with voice x.
        text.erase(at, close + 1 - at);
    }
}

// Erases each '[...]' span. A '[' with no later ']' is stepped over like text, so "a[b" stays as
// it is.
void remove_tags(std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == '[') {
            const size_t close = find_char(text, ']', at + 1);
            if (close != std::string::npos) {
                text.erase(at, close + 1 - at);
                continue;
            }
        }
        at += char_length(text, at);
    }
}

// While S_ZOOM_MODE is not 0, the entry also carries the zoom and its target point, e.g.
// "park,2000,320,240".
std::string background_entry() {
    const std::string& name = layers.background.bg_name;
    if (system_word(S_ZOOM_MODE) == 0) return name;
    return name + "," + std::to_string(system_word(S_ZOOM)) + "," +
           std::to_string(system_word(S_ZOOM_TARGET_X)) + "," +
           std::to_string(system_word(S_ZOOM_TARGET_Y));
}

// Each shown slot name is followed by a comma, then the script line, e.g. "a,b,120". With no
// sprites the entry is "" with no line number. The count is capped at SPRITE_SLOT_COUNT.
std::string sprites_entry() {
    const int32_t count = sprites.sprite_count;
    if (count <= 0) return std::string();
    std::string entry;
    for (int32_t i = 0; i < count && i < SPRITE_SLOT_COUNT; ++i) {
        entry += sprites.sprite_slots[i].name;
        entry += ',';
    }
    return entry + std::to_string(command_state.spr_source_line);
}

// Removes the first n items, or all of them when there are fewer.
void drop_oldest(StringList& list, int n) {
    list.items.erase(list.items.begin(), list.items.begin() + std::min(n, list.count()));
}

}  // namespace

// The first line is kept even when empty, and later empty lines are skipped. Voice tags go first
// so their names reach page_voices before remove_tags would erase them.
std::string make_backlog_text(const StringList& lines) {
    std::string text;
    for (int i = 0; i < lines.count(); ++i) {
        const std::string& line = lines.items[i];
        if (i == 0) {
            text = line;
        } else if (!line.empty()) {
            text += '\n';
            text += line;
        }
    }
    take_voice_tags(text);
    // Cutting voice tags can leave doubled newlines. One newline is removed at a time until none
    // is doubled, so "a\n\n\nb" becomes "a\nb".
    for (size_t at = text.find("\n\n"); at != std::string::npos; at = text.find("\n\n"))
        text.erase(at, 1);
    remove_tags(text);
    return text;
}

// The order matters: the backlog text is built from page_lines before they are cleared, and
// make_backlog_text fills page_voices before the speaker entry joins it.
void end_message_page() {
    MessageTextState& m = message_text;
    free_glyph_sprites();
    m.text_line = m.text_column = 0;
    m.char_delay = m.char_delay_reload = 0;
    m.at_once = 0;

    MessagePagesState& p = message_pages;
    // Nothing is recorded while S_SAVING_MODE is 0. A page whose text comes out empty adds to none
    // of the lists, which keeps the four in step.
    if (system_word(S_SAVING_MODE) != 0) {
        std::string text = make_backlog_text(m.page_lines);
        if (!text.empty()) {
            p.backlog_texts.add(std::move(text));
            p.backlog_backgrounds.add(background_entry());
            p.backlog_sprites.add(sprites_entry());
            p.backlog_speakers.add(m.page_speaker + "," + m.page_voices);
        }
    }
    m.page_lines.clear();
    m.page_speaker.clear();
    m.page_voices.clear();

    // At 301 entries, all four lists drop their oldest 50, leaving 251.
    if (p.backlog_texts.count() > kBacklogLimit) {
        drop_oldest(p.backlog_texts, kBacklogDrop);
        drop_oldest(p.backlog_backgrounds, kBacklogDrop);
        drop_oldest(p.backlog_sprites, kBacklogDrop);
        drop_oldest(p.backlog_speakers, kBacklogDrop);
    }

    // A shown name plate is hidden now when SLOT_NAME_PLATE_MODE is set. Otherwise it stays until
    // advance_message_text takes the next text.
    if (m.name_plate_state == NAME_PLATE_SHOWN) {
        if (config.config_slots[SLOT_NAME_PLATE_MODE] != 0) {
            m.name_plate_state = NAME_PLATE_HIDDEN;
            m.speaker_name.clear();
        } else {
            m.name_plate_state = NAME_PLATE_UNTIL_NEXT_TEXT;
        }
    }
}

// Double-byte characters go to place_message_char and single bytes other than '[' are skipped. A
// tag for which run_text_tag returns true stops only the rest of its line; the next line still
// starts a new row.
void render_backlog_page(int32_t colour, const StringList& lines_in) {
    MessageTextState& m = message_text;
    // The caller may pass page_lines itself.
    const StringList lines = lines_in;
    free_glyph_sprites();
    m.text_line = m.text_column = 0;
    const bool indent = config.config_slots[SLOT_TEXT_INDENT_MODE] != 0;
    for (const std::string& text : lines.items) {
        // Reset for each line, because a C tag in an earlier line changes text_colour.
        m.text_colour = colour;
        for (size_t at = 0; at < text.size();) {
            if (char_length(text, at) == 2) {
                const int32_t code =
                    static_cast<uint8_t>(text[at]) << 8 | static_cast<uint8_t>(text[at + 1]);
                at += 2;
                place_message_char(code, text, at);
                continue;
            }
            if (text[at] != '[') {
                at += 1;
                continue;
            }
            const TextTag tag = text_tag_at(text, at);
            at = tag.end;
            if (!tag.body.empty() && run_text_tag(tag.body)) break;
        }
        m.text_column = indent ? 2 : 0;
        m.text_line += 1;
        m.output_state = OUTPUT_IDLE;
    }
}

}  // namespace vesk
