// A definition text as the screens read it. The first byte chooses the definition, the
// second is a parameter (the view to open), the rest are the texts of the entry's string
// pool, zero-ended as the compiled entry holds them. The entry is put into the game's
// script archive under the definition's name, and the screen that reads it opens and runs a
// few frames with clicks. The dictionary has a target of its own (fuzz_dictionary): its
// text drawing is slow enough to hold the others back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "screens/screen_openers.h"
#include "script_support.h"

namespace {

using namespace vesk;

using fuzz::Definition;

void open_exit_panel(int) {
    load_system_definitions();
    open_system_panel(system_definitions.confirm_texts[CONFIRM_EXIT], PANEL_EXIT);
}

void open_settings(int) {
    load_system_definitions();
    open_config(1);
}

void open_gallery(int view) {
    // Only the gallery reads and writes the view definition (a large copy, so only here).
    view_definition = fuzz::game().view;
    open_viewer(view % 12);
}

void open_map(int) {
    open_map_screen("MAP");
}

void open_title_map(int) {
    open_click_map("TITLE");
}

// The start-up's reading of a rule set, then a few of its definitions shown.
void show_rule_set(bool sprites) {
    if (load_script_slot(sprites ? "_sprset" : "_bgset", 1) != 0) return;
    expand_sprite_sets(slot_state.script_slots[1].string_pool, sprites ? 0 : 1);
    build_rule_set_names();
    const StringList& rules = sprites ? rule_sets.sprite_rules : rule_sets.background_rules;
    int shown = 0;
    for (int i = 0; i < rules.count() && shown < 3; ++i) {
        const std::string& line = rules.at(i);
        if (line.empty() || line[0] != '#' || line == "#END") continue;
        if (sprites) {
            place_character_sprite(shown, line, 20 + 20 * shown, 0);
            set_face_picture(line, 0);
        } else {
            set_background(line, 0);
        }
        ++shown;
    }
}

void open_bgset(int) {
    show_rule_set(false);
}

void open_sprset(int) {
    show_rule_set(true);
}

constexpr Definition kDefinitions[] = {
    {"_SYS_MES", open_exit_panel}, {"_SYSTEM", open_settings}, {"_VIEW", open_gallery},
    {"MAPCTRL", open_map},         {"_MAP", open_title_map},   {"_BGSET", open_bgset},
    {"_SPRSET", open_sprset},
};
constexpr int kDefinitionCount = sizeof kDefinitions / sizeof kDefinitions[0];

void run_input(const uint8_t* data, size_t size) {
    fuzz::run_definition(kDefinitions[data[0] % kDefinitionCount], data[1],
                         std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const fuzz::InGameFolder in_game;
    fuzz::check_reproducible(data, size, run_input);
    fuzz::reset_fuzz_game();
    return 0;
}
