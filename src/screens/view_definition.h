// A view of `_view` as the gallery reads it when it opens the view: layout, buttons, pages,
// items with their seen states and counts, and the character viewer's lists.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

enum ViewerType : int32_t {
    VIEWER_CG_GALLERY = 0,
    VIEWER_RECOLLECTION = 1,
    VIEWER_LIST = 2,
    VIEWER_MUSIC_ROOM = 3,
    VIEWER_CHARACTERS = 4,
};

enum ItemSeenState : int32_t {
    ITEM_ABSENT = 0,  // no line for the item on that page
    ITEM_LOCKED = 1,
    ITEM_PARTLY_SEEN = 2,
    ITEM_ALL_SEEN = 3,
};

constexpr int32_t VIEW_ITEM_COUNT = 50;
constexpr int32_t VIEW_PAGE_COUNT = 40;
constexpr int32_t VIEW_BUTTON_COUNT = 10;  // NEXT ... BTN_SP3, ids 51-59
constexpr int32_t VIEW_TAB_COUNT = 10;
constexpr int32_t VIEW_BACKGROUND_COUNT = 30;
constexpr int32_t VIEW_CHARACTER_COUNT = 40;
constexpr int32_t VIEW_BODY_COUNT = 30;  // bodies, and faces, of one character

enum ViewButton : int32_t {
    VIEW_NEXT = 0,
    VIEW_PREV = 1,
    VIEW_EXIT = 2,
    VIEW_PAUSE = 3,
    VIEW_PLAY = 4,
    VIEW_HIDE = 5,
    VIEW_BTN_SP1 = 6,
    VIEW_BTN_SP2 = 7,
    VIEW_BTN_SP3 = 8,
};

// Right and bottom exclusive; -1 absent.
struct ViewRect {
    int32_t left = -1;
    int32_t top = -1;
    int32_t right = -1;
    int32_t bottom = -1;
};

struct ViewPoint {
    int32_t x = 0;
    int32_t y = 0;
};

// One item on one page.
struct ViewItem {
    int32_t state = ITEM_ABSENT;
    int32_t seen = 0;
    int32_t total = 0;
    // CG gallery: the item line's value (thumbnail and variants); recollection: the script
    // and label joined by '.'; list: the value.
    std::string text;
    std::string caption;    // recollection
    std::string thumbnail;  // CG gallery (marks removed) and recollection
};

struct ViewPage {
    std::string pictures;  // the page's GRA value (base, hover[, third]); empty: none
    ViewItem items[VIEW_ITEM_COUNT];
};

// A label and the name it stands for: a background and its picture, a body or face and its
// sprite-name suffix, a character and its sprite-name prefix.
struct ViewChoice {
    std::string label;
    std::string name;
};

struct ViewCharacter {
    ViewChoice who;  // name shown, sprite-name prefix
    ViewChoice bodies[VIEW_BODY_COUNT];
    int32_t body_count = 0;
    ViewChoice faces[VIEW_BODY_COUNT];
    int32_t face_count = 0;
};

struct ViewDefinition {
    int32_t type = VIEWER_CG_GALLERY;
    int32_t page_count = 0;                     // SET, at most VIEW_PAGE_COUNT
    int32_t item_count = 0;                     // highest item number with a position
    ViewPoint item_positions[VIEW_ITEM_COUNT];  // -1 absent
    int32_t box_width = 0;                      // THM_SIZE
    int32_t box_height = 0;
    ViewRect buttons[VIEW_BUTTON_COUNT];  // by ViewButton
    ViewRect tabs[VIEW_TAB_COUNT];
    ViewRect page_buttons[VIEW_PAGE_COUNT];
    std::string pictures;  // the header's GRA value (types 0-3); kept until a view sets it
    bool header_has_pictures = false;
    std::string plate;              // over locked items
    std::string plate2;             // over partly seen items; empty: not given
    std::string digit_strip;        // PER_NUM; empty: none
    ViewPoint percent_position;     // PER_POS
    ViewPoint total_position;       // PER_MPOS; x -1: show a percentage
    int32_t count_style = 0;        // SABUN_TYPE
    int32_t count_font_size = 0;    // SABUN_FONTSIZE
    std::string count_glyph_strip;  // SABUN_FONT; empty: none
    ViewPoint count_offset;         // SABUN_POS
    int32_t music = 0;
    bool loop = false;
    int32_t fade_type = 0;
    ViewPoint caption_position;
    int32_t total = 0;  // variants (recollections) over every item of every page
    int32_t seen = 0;
    ViewPage pages[VIEW_PAGE_COUNT];

    // Character viewer.
    ViewChoice backgrounds[VIEW_BACKGROUND_COUNT];
    int32_t background_count = 0;
    ViewCharacter characters[VIEW_CHARACTER_COUNT + 1];  // + the "none" entry
    int32_t character_count = 0;
    ViewPoint panel_position;          // CHR_PANEL
    int32_t selector_text_offset = 0;  // CHR_TXT_OFS
    bool has_dark_layer = false;       // CHR_DARK given
    int32_t dark_colour[4] = {};       // r, g, b, a
    int32_t axis_x[3] = {};            // AXIS_BTN
    int32_t axis_y = 0;
    int32_t axis_width = 0;
    int32_t axis_height = 0;
    bool three_positions = false;
    int32_t selected_position = 0;  // 0 single mode, 1-3
    // Start characters of positions 1-3 when this reading's CHARA set them; -1 keep.
    int32_t position_characters[4] = {-1, -1, -1, -1};
    int32_t selector_y = 0;  // SEL_Y
    int32_t selector_pitch = 0;
    int32_t selector_left_x = 0;  // SEL_X
    int32_t selector_label_x = 0;
    int32_t selector_right_x = 0;
    int32_t arrow_width = 0;
};
extern ViewDefinition view_definition;

// Reads view `view` from the `_view` text already in slot 1 (load_view_text), computing
// the item states and counts (CG items seen without PLATE2 have all their bits set). False
// when ":VIEW_0" or the view's label is missing: the gallery then does not open.
bool read_view_definition(int32_t view);

}  // namespace vesk
