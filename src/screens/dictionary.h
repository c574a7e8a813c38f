// The dictionary screen: a glossary of the entries the story has shown, one page each with a
// picture and a scrolling text. The entries come from the definition text "mon_dic"; an
// entry's seen mark is a global flag, so it outlives a new game.
#pragma once

#include <cstdint>
#include <string>

#include "platform/sjis.h"
#include "screens/screen_handlers.h"

namespace vesk {

extern const ScreenHandlerSet kDictionaryScreen;

// Entries 1-498: the seen marks E501-E998 stop below the game-cleared flag.
constexpr int32_t DICTIONARY_MAX_ENTRY = 498;
constexpr int32_t DICTIONARY_BUTTONS = 6;  // bar, previous, next, exit, up, down

// The pictures the dictionary takes from the archives: its page and the buttons composed
// into it, in the order above.
inline constexpr const char* DICTIONARY_BASE_PICTURE = "sys_mp_base";
inline constexpr const char* DICTIONARY_BUTTON_PICTURES[DICTIONARY_BUTTONS] = {
    "SYS_MP_BAR", "SYS_MP_BACK1", "SYS_MP_NEXT1", "SYS_MP_EXIT1", "SYS_MP_UP1", "SYS_MP_DOWN1",
};

enum DictionaryScroll : int32_t {
    DICTIONARY_SCROLL_NONE = 0,
    DICTIONARY_SCROLL_UP = 1,
    DICTIONARY_SCROLL_DOWN = 2,
    DICTIONARY_SCROLL_DRAG = 3,
};

struct DictionaryScreen {
    StringList lines;  // the definition text's lines, the screen's own copy
    int32_t entry_count = 0;
    int32_t current_entry = 0;  // from 1; 0 none. Survives closing.
    int32_t base_image = -1;    // with the button pictures composed into it
    int32_t base_graph = -1;
    int32_t entry_image = -1;
    int32_t entry_graph = -1;
    int32_t text_image = -1;
    int32_t text_graph = -1;
    int32_t text_height = 0;  // pixels
    int32_t scroll = 0;       // pixels
    // The knob, then the lit previous, next, exit, up and down buttons.
    int32_t hover_images[DICTIONARY_BUTTONS] = {-1, -1, -1, -1, -1, -1};
    int32_t hover_graphs[DICTIONARY_BUTTONS] = {-1, -1, -1, -1, -1, -1};
    int32_t hovered = 0;  // 0 none, 1-6
    int32_t action = DICTIONARY_SCROLL_NONE;
};
extern DictionaryScreen dictionary_screen;

void open_dictionary();
// An entry's section label in mon_dic (":001") and the picture it shows ("mondic001").
std::string dictionary_entry_label(int32_t entry);
std::string dictionary_entry_picture(int32_t entry);
// Shows the current entry's text and picture; with remake_graphs their graphs are made anew.
void load_dictionary_entry(int32_t remake_graphs);
void update_dictionary();
void close_dictionary();

// The dictionary's input: a press (button bits), a mouse move, the wheel and a release.
void click_dictionary(int32_t flags);
void hover_dictionary();
void wheel_dictionary();
void release_dictionary();

}  // namespace vesk
