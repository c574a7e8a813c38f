/*
 * Upper-cases picture names; unless saving mode is 2 or the name is empty, a name ending in '_'
 * while V_MARK_SEEN_NAMES is set is marked seen with its '_' and then trimmed; the other hooks do
 * nothing.
 */
#include "screens/game_hooks.h"

#include "platform/sjis.h"
#include "screens/cg_registry.h"
#include "script/variables.h"

namespace vesk {

std::string filter_graphic_name(std::string_view name) {
    std::string n = to_upper_sjis(name);
    if (system_word(S_SAVING_MODE) == 2 || n.empty()) return n;
    if (vars.v_vars[V_MARK_SEEN_NAMES] != 0 && ends_with_ignore_case(n, "_")) {
        mark_cg_seen(n);
        n.pop_back();
    }
    return n;
}

void game_hook_draw() {}
void game_hook_start() {}
void game_hook_frame() {}

void game_hook_restore() {}

void game_hook_mouse_up() {}
void game_hook_wheel() {}

}  // namespace vesk
