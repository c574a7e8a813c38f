/*
 * Checks a game's source folder for setup that leaves a screen blank, silent or unusable, and
 * returns each finding as a warning line naming the screen, what is missing or zero, and what the
 * player then sees. check_game_source first gathers the picture and script names on disk, then
 * scans the NAME.S sources into a Reach that records which commands, views, click maps and flags
 * the scripts use. It then asks a Checker, screen by screen, for each picture, definition script,
 * rectangle or field that a reached screen needs. Field values are read from the configuration
 * record by name through the field table. When the scripts folder holds no source, every screen
 * counts as reached, so the checks lean toward reporting too much.
 */
#include "tools/game_checks.h"

#include <algorithm>
#include <optional>
#include <set>

#include "platform/files.h"
#include "platform/sjis.h"
#include "screens/cg_registry.h"
#include "screens/dictionary.h"
#include "screens/gallery_viewer.h"
#include "screens/map_screen.h"
#include "script/compiler/commands.h"
#include "script/fields.h"
#include "shell/config.h"

namespace vesk {

namespace {

// The upper-cased name before its last dot, or the whole name when it has none: "sys_tw.png" gives
// "SYS_TW". Every lookup in the name sets therefore compares upper-cased stems.
std::string upper_stem(std::string_view name) {
    const size_t dot = find_last_char(name, '.');
    return to_upper_sjis(name.substr(0, dot == std::string_view::npos ? name.size() : dot));
}

// Adds the stem of each file in `folder` that ends in any of `extensions`, compared without case.
// A missing folder adds nothing, and a stem found twice is one set entry.
void add_stems(const std::string& folder, std::initializer_list<std::string_view> extensions,
               std::set<std::string>& names) {
    if (!folder_exists(folder)) return;
    // Each file name is tried against every extension; ".jpeg" is listed on its own because it
    // does not end in ".jpg".
    for (const std::string& n : list_folder(folder))
        for (std::string_view ext : extensions)
            if (ends_with_ignore_case(n, ext)) names.insert(upper_stem(n));
}

// One element of a numeric field of the record; 0 for a name the table does not hold.
int32_t record_value(std::span<const uint8_t> record, std::string_view name, int element = 0) {
    // An element past the field's count, or bytes past the end of a short record, give 0 just as
    // an unknown name does, so callers read 0 as unset.
    const ConfigField* f = find_config_field(name);
    if (f == nullptr || element >= f->count) return 0;
    const size_t at = f->offset + static_cast<size_t>(element) * f->stride;
    if (at + f->width > record.size()) return 0;
    uint32_t u = 0;
    // Bytes are little-endian: the loop starts at the last byte so that it ends up most
    // significant, e.g. width 2 with bytes 34 12 gives 0x1234.
    for (int i = f->width - 1; i >= 0; --i)
        u = u << 8 | record[at + i];
    // Signed types are sign-extended from their width, so an i16 holding FF FF reads -1, not
    // 65535; other types keep the assembled bits as they are.
    switch (f->type) {
        case ConfigFieldType::i8:
            return static_cast<int8_t>(u);
        case ConfigFieldType::i16:
            return static_cast<int16_t>(u);
        default:
            return static_cast<int32_t>(u);
    }
}

// A rectangle counts only when its four numbers are all above 0, as the screens take it.
bool rect_set(std::span<const uint8_t> record, std::string_view name, int element) {
    const ConfigField* f = find_config_field(name);
    if (f == nullptr || element >= f->count) return false;
    const size_t at = f->offset + static_cast<size_t>(element) * f->stride;
    // A rectangle is four 16-bit numbers in the eight bytes from the element's offset, whatever
    // width the table gives the field.
    if (at + 8 > record.size()) return false;
    // Each number is little-endian and signed: 0A 00 is 10 and passes, while FF FF is -1 and makes
    // the whole rectangle unset, as a 0 would.
    for (size_t i = at; i < at + 8; i += 2)
        if (static_cast<int16_t>(record[i] | record[i + 1] << 8) <= 0) return false;
    return true;
}

// What the scripts of the folder lead the player to.
struct Reach {
    bool known = false;  // false: only compiled scripts, so assume every screen is reached
    // A line counts as shown text unless it is blank, a note, a command, a statement, a speaker
    // line, or opens with one of #/;:<={}\.
    bool text = false;
    // Set by a '>' line, or in the bracket-name modes by a line opening with the bracket.
    bool speakers = false;
    bool saving = false;  // a script sets S1 to 1
    bool voices = false;  // a page can record a voice
    // Keywords as the keyword table spells them with trailing blanks cut, plus SELECT, CLICKMAP,
    // SWITCH and CJMP by prefix, and "MAP NAME" for MAP with a name; IF itself is never kept.
    std::set<std::string> commands;
    std::set<int32_t> views;           // VIEWER numbers
    std::set<std::string> click_maps;  // CLICKMAP names as the compiler keeps them

    // While the scripts are unknown, every command counts as used, so a check gated on a command
    // still runs.
    bool uses(std::string_view command) const {
        return !known || commands.count(std::string(command)) != 0;
    }
};

// Drops spaces and tabs only; every other byte stays.
std::string without_blanks(std::string_view s) {
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t') out += c;
    return out;
}

// A line without its notes (";;" and "//" after the first character), upper-cased.
std::string cut_notes(std::string_view line) {
    std::string s = to_upper_sjis(line);
    // The search starts at 1, so a line opening with a note sign keeps it; "@BG X ;; sky" becomes
    // "@BG X " with its trailing blank.
    for (std::string_view note : {";;", "//"})
        if (const size_t at = s.find(note, 1); at != std::string::npos) s.resize(at);
    return s;
}

void note_statement(std::string_view statement, Reach& reach) {
    // Blanks do not matter, so "S1 = 1" counts, while "S1=10" or "S1=1+0" do not: only this exact
    // form marks saving.
    if (without_blanks(statement) == "S1=1") reach.saving = true;
}

// A command's text after its '@'; the inline part of an IF counts as well.
void note_command(std::string_view command, Reach& reach) {
    // Block commands are kept by prefix before the keyword lookup, so they count even when the
    // table finds no row for them.
    for (std::string_view block : {"SELECT", "CLICKMAP", "SWITCH", "CJMP"})
        if (command.substr(0, block.size()) == block) reach.commands.insert(std::string(block));
    // The map's name is all that follows the keyword and the one byte after it, blanks too.
    if (command.substr(0, 8) == "CLICKMAP" && command.size() > 9)
        reach.click_maps.insert(std::string(command.substr(9)));
    // An unknown keyword notes nothing more. The table's keyword may carry trailing blanks, which
    // are cut before its length is used to split off the rest.
    const int row = find_command_keyword(command);
    if (row < 0) return;
    std::string keyword(command_keyword_table()[row].keyword);
    while (!keyword.empty() && keyword.back() == ' ')
        keyword.pop_back();
    const std::string_view rest = command.substr(keyword.size());
    // An IF's inline command or statement is noted through recursion as if it stood on its own
    // line.
    if (keyword == "IF") {
        // '@' can be the second byte of a double-byte character: search by character.
        if (const size_t at = find_char(rest, '@'); at != std::string_view::npos)
            note_command(rest.substr(at + 1), reach);
        else if (const size_t bang = find_char(rest, '!'); bang != std::string_view::npos)
            note_statement(rest.substr(bang + 1), reach);
        return;
    }
    // MAP with a name opens the map; without one, the course select.
    if (keyword == "MAP" && !without_blanks(rest).empty()) keyword = "MAP NAME";
    // The first list field of the blank-free rest, kept in its low byte: "VIEWER 3" notes 3, and
    // so would 259.
    if (keyword == "VIEWER") reach.views.insert(get_list_field_int(without_blanks(rest), 0) & 0xFF);
    // CV marks voices even when no page text holds a voice tag.
    if (keyword == "CV") reach.voices = true;
    // MAP NAME and the bare MAP are kept apart, so while the scripts are known the course-select
    // checks run only for the bare form.
    reach.commands.insert(keyword);
}

// Reads one source line by line. Blanks before the first character are skipped, and that character
// alone decides the line's kind.
void scan_script(const std::string& text, bool bracket_names, Reach& reach) {
    for (const std::string& raw : split_lines(text)) {
        size_t b = 0;
        while (b < raw.size() && (raw[b] == ' ' || raw[b] == '\t'))
            ++b;
        const std::string line = raw.substr(b);
        // A "//" at the start of a line, after leading blanks, makes the whole line a note; notes
        // later in a line are cut only for commands and statements.
        if (line.empty() || line.rfind("//", 0) == 0) continue;
        if (line.rfind("#RULE", 0) == 0) break;  // the rest of the file is a rule section
        const char c = line[0];
        // Command lines lose their first character and their notes and are upper-cased, so
        // keywords are found in any case.
        if (c == '@' || c == '*') {
            note_command(cut_notes(line).substr(1), reach);
        } else if (c == '!') {
            note_statement(cut_notes(line).substr(1), reach);
        } else if (c == '>' || (bracket_names && line.rfind("\x81\x79", 0) == 0)) {
            reach.speakers = true;  // "【" opens a speaker name in the bracket-name modes
        } else if (std::string_view("#/;:<={}\\").find(c) == std::string_view::npos) {
            reach.text = true;
        }
        // A voice tag in a text records its voice with the page.
        if (c != '@' && c != '*' && find_text(line, "[cv ") != std::string_view::npos)
            reach.voices = true;
    }
}

// Reads every script source of the folder into `reach`; false when it has none.
bool scan_scripts(const std::string& folder, bool bracket_names, Reach& reach) {
    // A folder whose .S files cannot be read still returns true, so reach stays known even though
    // nothing was noted from them.
    bool any = false;
    if (!folder_exists(folder)) return false;
    for (const std::string& n : list_folder(folder)) {
        if (!ends_with_ignore_case(n, ".s")) continue;
        any = true;
        std::string text;
        if (read_whole_file(path_in_folder(folder, n), text))
            scan_script(text, bracket_names, reach);
    }
    return any;
}

// Collects warnings against the names found on disk and the configuration record. Each helper adds
// a line only when its check fails, and the lines keep the order in which the checks ran.
struct Checker {
    // Upper-cased stems of the PNG and JPEG files in the picture folders and the PNG files in the
    // append folders.
    std::set<std::string> pictures;
    // Upper-cased stems of the .S and .CMP files in scripts and of the .CMP files in the append
    // folders.
    std::set<std::string> scripts;
    // The span only views the bytes, so the record must outlive the Checker.
    std::span<const uint8_t> record;
    std::vector<std::string> warnings;

    std::set<std::string> warned;  // a picture named in several places is warned about once

    void picture(std::string_view screen, std::string_view name, std::string_view effect) {
        const std::string upper = to_upper_sjis(name);
        // The warned set is touched only for a missing name, so the first screen to name a missing
        // picture is the one reported. An empty name is passed over.
        if (upper.empty() || pictures.count(upper) != 0 || !warned.insert(upper).second) return;
        // A name holding a blank is quoted, or the blank would not show.
        const std::string shown = name.find(' ') == std::string_view::npos
                                      ? std::string(name)
                                      : "\"" + std::string(name) + "\" (its blanks are part of it)";
        warnings.push_back(std::string(screen) + ": no picture " + shown + ": " +
                           std::string(effect));
    }
    void script(std::string_view screen, std::string_view name, std::string_view effect) {
        // Unlike a picture, a script is warned about each time it is asked for.
        if (scripts.count(to_upper_sjis(name)) == 0)
            warnings.push_back(std::string(screen) + ": no definition script " + std::string(name) +
                               ": " + std::string(effect));
    }
    void rect(std::string_view screen, std::string_view field, int element,
              std::string_view effect) {
        // Any of the four numbers at or below 0 produces this line.
        if (!rect_set(record, field, element))
            warnings.push_back(std::string(screen) + ": " + std::string(field) + "[" +
                               std::to_string(element) + "] is 0: " + std::string(effect));
    }
    void value(std::string_view screen, std::string_view field, int element,
               std::string_view effect, bool indexed = false) {
        // A field the table does not hold also reads 0, so a name unknown to the table always
        // warns.
        if (record_value(record, field, element) != 0) return;
        std::string line(screen);
        line.append(": ").append(field);
        // Indexed lines name the element, as in text_colour[2]; plain ones name the field only.
        if (indexed) line.append("[").append(std::to_string(element)).append("]");
        line.append(" is 0: ").append(effect);
        warnings.push_back(std::move(line));
    }
};

// The text of a definition script's source; none when the folder has none to read.
std::optional<std::string> definition_source(const std::string& folder, std::string_view name) {
    // Takes the first file named NAME.S in any case. If that file cannot be read, the search stops
    // there with no value instead of trying another spelling.
    if (!folder_exists(folder)) return std::nullopt;
    for (const std::string& n : list_folder(folder)) {
        if (!equals_ignore_case(n, std::string(name) + ".S")) continue;
        std::string text;
        if (!read_whole_file(path_in_folder(folder, n), text)) break;
        return text;
    }
    return std::nullopt;
}

// A definition source's lines upper-cased, without blanks, notes and ';' lines.
std::vector<std::string> definition_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& raw : split_lines(text)) {
        // Blanks go before the ';' test, so an indented ';' line is dropped too; notes are cut
        // after the blanks are gone.
        const std::string line = without_blanks(raw);
        if (!line.empty() && line[0] != ';') lines.push_back(cut_notes(line));
    }
    return lines;
}

// A definition source's lines as the compiler keeps them for the screens, blanks and all:
// the screens find a section by its label line whole.
std::vector<std::string> stored_lines(const std::string& text) {
    std::vector<std::string> lines;
    for (const std::string& raw : split_lines(text)) {
        // The ';' test looks at the raw first byte, so, unlike in definition_lines, an indented
        // ';' line is kept.
        if (raw.empty() || raw[0] == ';') continue;
        std::string line;
        // Tabs are dropped but spaces stay, so ":VIEW_3 " with a trailing space does not match
        // ":VIEW_3".
        for (char c : to_upper_sjis(raw))
            if (c != '\t') line += c;
        // Notes are cut from the first byte here, so a line holding only a note becomes empty and
        // is dropped.
        for (std::string_view note : {";;", "//"})
            if (const size_t at = line.find(note); at != std::string::npos) line.resize(at);
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

// Whole-line match, case and blanks included.
bool has_line(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The sections of _VIEW that opening the views the scripts name needs.
void check_view_sections(const std::vector<std::string>& lines, const Reach& reach, Checker& k) {
    // :VIEW_0 is asked for whichever view numbers the scripts name.
    if (!has_line(lines, ":VIEW_0"))
        k.warnings.push_back(
            "gallery: _view has no :VIEW_0 section (the tabs): VIEWER does nothing, the gallery "
            "never opens");
    for (int32_t n : reach.views) {
        const std::string label = ":VIEW_" + std::to_string(n);
        // View 0 was checked above, so it is not reported a second time.
        if (n != 0 && !has_line(lines, label))
            k.warnings.push_back("gallery: _view has no " + label + " section: VIEWER " +
                                 std::to_string(n) + " opens nothing");
    }
}

// Auto and quick saves keep ten saves from their page's first slot, however many slots a
// page holds: on a smaller page they run on over the slots that follow.
void check_rotation_pages(std::span<const uint8_t> record, Checker& k) {
    // The products and slot numbers are 64-bit so that large record values cannot overflow. A page
    // of ten or more slots holds a full rotation and needs no check.
    const int64_t per_page =
        int64_t{record_value(record, "save_columns")} * record_value(record, "save_rows");
    if (per_page >= 10) return;
    const int64_t shown = per_page * record_value(record, "save_pages");
    const char* const fields[] = {"auto_save_page", "quick_save_page"};
    const char* const kinds[] = {"auto", "quick"};
    for (int i = 0; i < 2; ++i) {
        const int64_t page = record_value(record, fields[i]);
        if (page == 0) continue;
        // Slots are numbered from 1 across pages: with 6 slots a page, page 2 starts at slot 7 and
        // its rotation covers slots 7 to 16.
        const int64_t first = (page - 1) * per_page + 1;
        const int64_t other = record_value(record, fields[1 - i]);
        const int64_t other_first = (other - 1) * per_page + 1;
        // The other rotation is hit only when its first slot lies after this one and within the
        // next nine. With 6 slots a page, auto page 2 and quick page 3 start at 7 and 13; 13 falls
        // in 7..16, so auto runs into quick but not the other way round.
        const bool overlaps =
            other != 0 && per_page > 0 && other_first > first && other_first <= first + 9;
        std::string line = "auto and quick saves: a page holds " + std::to_string(per_page) +
                           " slots (save_columns x save_rows) but " + fields[i] + " " +
                           std::to_string(page) + " keeps ten " + kinds[i] +
                           " saves from its first slot: they run on ";
        line += overlaps
                    ? std::string("into the ") + kinds[1 - i] + "-save page and delete its saves"
                    : "past the page";
        // With 5 pages of 6 slots, 30 slots show, and auto page 5 runs from 25 to 34. With zero
        // slots a page, every rotation starts at slot 1 and lands beyond the 0 shown.
        if (first + 9 > shown) line += "; some land in slots that no page shows";
        k.warnings.push_back(std::move(line));
    }
}

// The pictures the views of _VIEW name in their headers and pages, as the gallery reads
// them from the stored lines: a blank beside a name is part of it.
void check_view_pictures(const std::vector<std::string>& lines, Checker& k) {
    constexpr std::string_view gallery = "gallery";
    // type, in_header and header_pictures belong to one section and are reset at each :VIEW_
    // label; characters spans all sections.
    int32_t type = 0;
    bool characters = false;
    bool in_header = false;
    bool header_pictures = false;  // the header's GRA: only then are thumbnails drawn
    for (const std::string& line : lines) {
        if (line.rfind(":VIEW_", 0) == 0) {
            type = 0;
            in_header = true;
            header_pictures = false;
        } else if (line == "}") {
            in_header = false;
        }
        const std::string_view key = view_line_key(line);
        const std::string_view value = view_line_value(line);
        // A TYPE line changes how every later line of its section is read.
        if (key == "TYPE") {
            type = get_list_field_int(value, 0);
            characters = characters || type == 4;
        } else if (key == "GRA" && type != 4) {  // the character viewer names backgrounds
            header_pictures = header_pictures || in_header;
            k.picture(gallery, get_list_field(value, 0), "a page of a view is not drawn");
            k.picture(gallery, get_list_field(value, 1), "nothing lights up under the mouse");
        } else if (key == "PLATE") {
            k.picture(gallery, get_list_field(value, 0), "locked items have no plate");
        } else if (key == "PLATE2") {
            k.picture(gallery, get_list_field(value, 0), "partly seen items have no plate");
        } else if (key == "PER_NUM") {
            k.picture(gallery, get_list_field(value, 0), "the completion figure is not drawn");
        } else if (key == "SABUN_FONT") {
            k.picture(gallery, get_list_field(value, 0), "the counts under the CGs are not drawn");
        } else if ((type == 0 || type == 1) && !in_header && header_pictures && !key.empty() &&
                   key[0] >= '0' && key[0] <= '9') {
            if (type == 0)  // A CG: its thumbnail (field 0 less its marks), then variants.
                k.picture(gallery, remove_variant_marks(get_list_field(value, 0)),
                          "an unlocked CG shows an empty box");
            else  // A scene: flag, script.label, caption, thumbnail.
                k.picture(gallery, get_list_field(value, 3),
                          "an unlocked scene shows an empty box");
        }
    }
    // The character viewer's fixed pictures are checked once when any section is of type 4.
    if (characters)
        for (const char* name : CHARVIEW_PICTURE_NAMES)
            k.picture("character viewer", name, "a button or panel of the viewer is invisible");
}

// The map screen's pictures: its base map, and those of the places, pages and buttons that
// mapctrl sets (all of them when only its compiled form is at hand).
void check_map_pictures(const std::string& script_folder, Checker& k) {
    constexpr std::string_view map = "map screen";
    // The base map is needed whatever mapctrl holds.
    k.picture(map, MAP_BASE_PICTURE, "the map screen is black");
    const std::optional<std::string> text = definition_source(script_folder, "mapctrl");
    bool buttons[MAP_BUTTON_COUNT] = {};
    std::set<int32_t> pages;  // the pages a player can reach
    // A missing source reads as no lines, so buttons and pages then come only from the defaults
    // below.
    for (const std::string& raw : stored_lines(text.value_or(""))) {
        const MapLine line = read_map_line(raw);
        if (line.kind == MapLine::button) buttons[line.index] = true;
        if (line.kind == MapLine::region) pages.insert(line.index);
    }
    // With only the compiled form, each button that has a key in MAP_BUTTON_KEYS counts as set.
    if (!text)
        for (int i = 0; i < MAP_BUTTON_COUNT; ++i)
            buttons[i] = *MAP_BUTTON_KEYS[i] != '\0';
    // The lit-place picture is needed when some region names a page, or when the regions cannot be
    // read.
    if (!pages.empty() || !text)
        k.picture(map, MAP_PICTURES[0], "no place lights up under the mouse");
    // In the order of the buttons: BACK, EXIT, NEXT, (none), EXIT2, NEXT2.
    constexpr const char* button_names[MAP_BUTTON_COUNT] = {
        "a page's previous-page button",  "a page's back-to-the-map button",
        "a page's next-page button",      "",
        "the button that leaves the map", "the button that opens the first page",
    };
    for (int i = 0; i < MAP_BUTTON_COUNT; ++i) {
        if (!buttons[i]) continue;
        k.picture(map, MAP_PICTURES[MAP_BUTTON_PICTURE[i]],
                  std::string(button_names[i]) + " is invisible");
        k.picture(map, MAP_PICTURES[MAP_BUTTON_LIT_PICTURE[i]],
                  std::string(button_names[i]) + " vanishes under the mouse");
    }
    // The first-page button reaches page 1 even when no region lies on it.
    if (buttons[MAP_BUTTON_NEXT2]) pages.insert(1);
    // The previous-page button leads from any page down to page 1, places or not.
    if (buttons[MAP_BUTTON_BACK] && !pages.empty())
        for (int32_t n = 1; n < *pages.rbegin(); ++n)
            pages.insert(n);
    // Example: regions on pages 2 and 5 together with a previous-page button give pages 1 to 5,
    // each needing its picture.
    for (int32_t n : pages)
        k.picture(map, map_page_picture(n), "page " + std::to_string(n) + " is black");
}

// Reached by a bare MAP. Every picture of the screen is checked and no definition script is read.
void check_course_pictures(Checker& k) {
    constexpr std::string_view course = "course select";
    k.picture(course, COURSE_BASE_PICTURE, "the course select is black behind its panels");
    constexpr const char* panel_effects[4] = {
        "the first course's panel is not drawn",
        "the second course's panel is not drawn",
        "the third course's panel is not drawn once it is open",
        "the third course's panel is not drawn while it is locked",
    };
    for (int i = 0; i < 4; ++i)
        k.picture(course, COURSE_PANEL_PICTURES[i], panel_effects[i]);
    // In the order of the screen's pictures: the lit panels, then the marks.
    constexpr const char* effects[MAP_LOADED_PICTURES] = {
        "the first course does not light up under the mouse",
        "the second course does not light up under the mouse",
        "the third course does not light up under the mouse",
        "the 6th and 9th marks of the first two courses are not drawn",
        "the 6th or 9th mark does not blink when its course is chosen",
        "the courses' marks are not drawn",
        "the next mark does not blink when a course is chosen",
    };
    for (int i = 0; i < MAP_LOADED_PICTURES; ++i)
        k.picture(course, COURSE_PICTURES[i], effects[i]);
}

}  // namespace

// The record may be empty or short; its fields then read as 0 or unset, and the checks that depend
// on them report.
std::vector<std::string> check_game_source(std::string_view src_view,
                                           std::span<const uint8_t> record) {
    const std::string src(src_view);
    Checker k;
    k.record = record;
    // Pictures are looked for in pictures, jpeg and append1 to append9, and scripts in scripts and
    // the append folders.
    add_stems(path_in_folder(src, "pictures"), {".png"}, k.pictures);
    add_stems(path_in_folder(src, "jpeg"), {".jpg", ".jpeg"}, k.pictures);
    add_stems(path_in_folder(src, "scripts"), {".s", ".cmp"}, k.scripts);
    for (int i = 1; i <= 9; ++i) {
        const std::string folder = path_in_folder(src, "append" + std::to_string(i));
        add_stems(folder, {".png"}, k.pictures);
        add_stems(folder, {".cmp"}, k.scripts);
    }

    Reach reach;
    const std::string script_folder = path_in_folder(src, "scripts");
    const bool bracket_names = record_value(record, "bracket_name_mode") != 0;
    // Only the sources in scripts are scanned; the compiled scripts of the append folders are not
    // read for commands.
    reach.known = scan_scripts(script_folder, bracket_names, reach);
    // Without sources, the screens that depend on flags rather than commands are assumed reached
    // as well.
    if (!reach.known) reach.text = reach.speakers = reach.saving = reach.voices = true;

    // The game size: a selector of 0-3 wins over the width and height.
    const int32_t selector = record_value(record, "screen_size_selector");
    // Only selector 0 with a width or height set produces a warning; other selector values are not
    // checked here.
    if (selector == 0 &&
        (record_value(record, "game_width") != 0 || record_value(record, "game_height") != 0))
        k.warnings.push_back(
            "game screen: screen_size_selector is 0: the game is 640 x 480 whatever game_width "
            "and game_height say (set the selector to 255 to use them)");

    // The message window.
    constexpr std::string_view window = "message window";
    if (reach.text) {
        k.picture(window, "sys_tw", "no window is drawn behind the text");
        k.value(window, "default_window_opacity", 0,
                "the window is fully transparent until the player changes the setting");
        // With click_mark_cells set, the mark's picture is needed; with it at 0, the field itself
        // is reported for the same effect.
        if (record_value(record, "click_mark_cells") != 0)
            k.picture(window, "sys_clickw", "no mark shows that the game waits for a click");
        else
            k.value(window, "click_mark_cells", 0, "no mark shows that the game waits for a click");
        k.value(window, "window0_text_width", 0, "the text area has no width: no text shows");
        k.value(window, "window0_text_height", 0, "the text area has no height: no text shows");
        k.value(window, "window0_char_width", 0, "every character of a line is drawn on the first");
        k.value(window, "window0_line_height", 0, "every line of a page is drawn on the first");
        // The per-line and per-page counts are checked only while derive_line_counts is 0.
        if (record_value(record, "derive_line_counts") == 0) {
            k.value(window, "window0_chars_per_line", 0, "a line breaks after every character");
            k.value(window, "window0_lines", 0, "a page breaks after every line");
        }
    }
    // A non-zero name_plate_mode skips the sys_np check.
    if (reach.speakers && record_value(record, "name_plate_mode") == 0)
        k.picture(window, "sys_np", "speaker names show with no plate behind them");

    // Text colours: entry 0 left 0 gives every entry its built-in colour; otherwise an entry
    // left 0 is black.
    constexpr std::string_view colours = "text colours";
    // Entries 1 to 7 are checked only for what the scripts reach: read text, choices, and the four
    // history screens under saving.
    if (record_value(record, "text_colour", 0) != 0) {
        if (reach.text) k.value(colours, "text_colour", 1, "already-read text is black", true);
        if (reach.uses("SELECT")) {
            k.value(colours, "text_colour", 2, "choice texts are black", true);
            k.value(colours, "text_colour", 3, "the choice under the mouse is black", true);
        }
        if (reach.saving) {
            k.value(colours, "text_colour", 4, "backlog text is black", true);
            k.value(colours, "text_colour", 5, "text shown while rewinding history is black", true);
            k.value(colours, "text_colour", 6, "captions on the load screen are black", true);
            k.value(colours, "text_colour", 7, "captions on the save screen are black", true);
        }
    }

    // Choices.
    if (reach.uses("SELECT")) {
        k.picture("choices", "sys_sel",
                  "choice plates are built from win_parts (grey boxes when that is missing too)");
        k.picture("choices", "sys_sel2", "the choice under the mouse is not lit");
    }

    // The confirmation panel: reached from the window menu's exit item in every game.
    constexpr std::string_view panel = "confirmation panel";
    k.picture(panel, "sys_panel", "the question is invisible");
    k.picture(panel, "sys_panel_y1",
              "no Yes or No button is drawn or can be clicked: a left click answers nothing "
              "(only a right click closes the panel), so the game looks frozen");
    k.picture(panel, "sys_panel_n1", "the No button is invisible");
    k.picture(panel, "sys_panel_y2", "the Yes button vanishes under the mouse");
    k.picture(panel, "sys_panel_n2", "the No button vanishes under the mouse");
    // The OK button serves both the name entry and the cannot-save notice, so it is needed when
    // SETNAME is used or saving is on.
    if (reach.uses("SETNAME") || reach.saving) {
        k.picture(panel, "sys_panel_o1",
                  "the OK button of the name entry and the cannot-save notice is invisible");
        k.picture(panel, "sys_panel_o2", "the OK button vanishes under the mouse");
    }

    // Settings: reached from the window menu in every game.
    constexpr std::string_view settings = "settings screen";
    k.picture(settings, "sys_cfg1", "the screen has no background: the game shows through");
    k.picture(settings, "sys_cfg2", "no button lights up when chosen or under the mouse");
    k.picture(settings, "sys_cfg3", "the sliders have no knob");
    // Each _system line whose first field is FILTER_PAGE asks for the second page's pictures;
    // repeated lines add no warnings, since each picture is reported once.
    for (const std::string& line :
         definition_lines(definition_source(script_folder, "_system").value_or(""))) {
        if (get_list_field(line, 0) != "FILTER_PAGE") continue;
        k.picture(settings, "sys_pv1", "the second page has no background: the game shows through");
        k.picture(settings, "sys_pv2", "no button of the second page lights up");
    }
    bool any_button = false;
    // One set rectangle among the 32 buttons is enough to pass.
    for (int i = 0; i < 32; ++i)
        any_button = any_button || rect_set(record, "settings_button", i);
    if (!any_button)
        k.warnings.push_back(std::string(settings) +
                             ": settings_button is 0: no button answers a click (only a right "
                             "click leaves the screen)");
    k.rect(settings, "settings_button_64_70", 0,
           "there is no OK button: only a right click leaves, dropping the changes");

    // Save and load, backlog: open only while a script has set S1 to 1.
    if (reach.saving || reach.uses("LOAD")) {
        // LOAD reaches the load screen even without saving, so these pictures are checked for
        // either case.
        constexpr std::string_view saves = "save and load screen";
        k.picture(saves, "sys_sv1", "the save screen shows only the game behind it");
        k.picture(saves, "sys_sv2", "no button lights up on the save screen");
        k.picture(saves, "sys_ld1", "the load screen shows only the game behind it");
        k.picture(saves, "sys_ld2", "no button lights up on the load screen");
        k.picture(saves, "sys_sv3", "the slots have no frame");
        k.picture(saves, "sys_sv4", "the slot under the mouse is not lit");
        k.rect(saves, "save_back_button", 0, "there is no back button: only a right click leaves");
        k.value(saves, "save_screen_geometry", 0, "the slots have no width: none can be clicked",
                true);
        k.value(saves, "save_screen_geometry", 1, "the slots have no height: none can be clicked",
                true);
    }
    if (reach.saving) {
        constexpr std::string_view backlog = "backlog";
        k.picture(backlog, "sys_bl_base",
                  "the backlog has no background: its text floats over the game");
        k.picture(backlog, "sys_bl_bar", "the scroll bar is invisible");
        k.picture(backlog, "sys_bl_cur", "the scroll bar has no handle");
        k.picture(backlog, "sys_bl_up1", "the scroll-up button is invisible");
        k.picture(backlog, "sys_bl_down1", "the scroll-down button is invisible");
        k.value(backlog, "backlog_geometry", 8, "the text surface has no width: no text shows",
                true);
        k.value(backlog, "backlog_geometry", 9, "the text surface has no height: no text shows",
                true);
        if (reach.voices) {
            k.picture(backlog, "sys_bl_vr1",
                      "no voice icon shows: nothing tells the player a page's voice can be "
                      "played again");
            k.picture(backlog, "sys_bl_vr2", "the voice icon under the mouse is not lit");
        }
    }
    // Runs whatever the scripts reach, since it reads only the record.
    check_rotation_pages(record, k);

    if (reach.uses("VIEWER")) {
        k.script("gallery", "_view", "VIEWER does nothing: the gallery never opens");
        // When _view exists only in compiled form, its sections and pictures go unchecked.
        if (const auto text = definition_source(script_folder, "_view")) {
            const std::vector<std::string> lines = stored_lines(*text);
            check_view_sections(lines, reach, k);
            check_view_pictures(lines, k);
        }
    }
    if (reach.uses("CLICKMAP")) {
        k.script("click map", "_map", "CLICKMAP is passed over: none of its items can be chosen");
        const std::vector<std::string> lines =
            stored_lines(definition_source(script_folder, "_map").value_or(""));
        // Sections are checked only when _map has readable lines, and only for the names the
        // sources give; the label must equal ':' plus the name as kept, blanks included.
        for (const std::string& name : reach.click_maps)
            if (!lines.empty() && !has_line(lines, ":" + name))
                k.warnings.push_back("click map: _map has no :" + name + " section: CLICKMAP " +
                                     name + " is passed over: none of its items can be chosen");
    }
    if (reach.uses("MAP NAME")) {
        k.script("map screen", "mapctrl",
                 "MAP with a name opens nothing and leaves the window hidden");
        // The map pictures are checked when mapctrl exists in either form; with only the .CMP,
        // check_map_pictures counts every keyed button as set.
        if (k.scripts.count("MAPCTRL") != 0) check_map_pictures(script_folder, k);
    }
    // While the scripts are known, uses("MAP") is true only for a bare MAP; when they are unknown
    // it is always true.
    if (reach.uses("MAP")) check_course_pictures(k);
    if (reach.uses("DICT")) {
        constexpr std::string_view dictionary = "dictionary";
        k.script(dictionary, "mon_dic", "the dictionary has no entries");
        k.picture(dictionary, DICTIONARY_BASE_PICTURE, "the dictionary page has no background");
        // In the order of the screen's buttons: bar, previous, next, exit, up, down.
        constexpr const char* button_effects[DICTIONARY_BUTTONS] = {
            "the scroll bar is invisible",        "the previous-entry button is invisible",
            "the next-entry button is invisible", "the exit button is invisible",
            "the scroll-up button is invisible",  "the scroll-down button is invisible",
        };
        for (int i = 0; i < DICTIONARY_BUTTONS; ++i)
            k.picture(dictionary, DICTIONARY_BUTTON_PICTURES[i], button_effects[i]);
        const std::vector<std::string> lines =
            stored_lines(definition_source(script_folder, "mon_dic").value_or(""));
        // Entries 1 to DICTIONARY_MAX_ENTRY are probed by label, and only entries that have a
        // section in a readable mon_dic source ask for a picture.
        for (int32_t n = 1; n <= DICTIONARY_MAX_ENTRY; ++n)
            if (has_line(lines, dictionary_entry_label(n)))
                k.picture(dictionary, dictionary_entry_picture(n),
                          "entry " + std::to_string(n) + " shows no picture");
    }
    // Warnings come out in check order, unsorted; only pictures are reported at most once.
    return k.warnings;
}

}  // namespace vesk
