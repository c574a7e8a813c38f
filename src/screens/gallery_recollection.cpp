/*
 * Starts a gallery recollection replay of a scene and leaves it again. start_replay closes the
 * viewer, sets saving mode 2 and jumps to the scene's script and label. When asked to keep them,
 * it also records where the replay began and adds an end-recollection menu item.
 * leave_recollection either restarts that replay or returns to the story script and reopens the
 * viewer.
 */
#include "screens/gallery_viewer_internal.h"

#include <string>

#include "platform/window_menu.h"
#include "scene/layers.h"
#include "scene/message_text.h"
#include "scene/picture_store.h"
#include "scene/transitions.h"
#include "screens/backlog.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "shell/frame_loop.h"
#include "shell/screen_modes.h"

namespace vesk {

void add_end_recollection_item() {
    dxlib_add_menu_item(MENU_EXIT, MENU_END_RECOLLECTION);
}

void start_replay(std::string_view script, std::string_view label, bool keep) {
    clear_backlog();
    close_viewer();
    svar(S_SAVING_MODE) = 2;
    // Only kept replays record the script, label and block depth that leave_recollection uses.
    if (keep) {
        viewer.replay_block_depth = script_state.block_depth;
        viewer.replay_script = std::string(script);
        viewer.replay_label = std::string(label);
    }
    svar(S_WINDOW_SHOWN) = 0;
    jump_to_script(script, 1);
    if (!label.empty()) jump_to_label(label);
    set_background("S000", TRANSITION_FADE);
    if (keep) add_end_recollection_item();
}

void start_item_replay(const ViewItem& item) {
    // Item text splits at its first dot into script and label: "A01.START" gives script A01 and
    // label START, and with no dot the whole text is the script with an empty label.
    const size_t dot = item.text.find('.');
    const std::string script = item.text.substr(0, dot);
    const std::string label = dot == std::string::npos ? "" : item.text.substr(dot + 1);
    start_replay(script, label, true);
}

void leave_recollection() {
    call_stack.call_depth = 0;
    vars.v_vars[V_SCREEN_RESULT] = 0;
    // In choice mode, or from any view other than 2, the story is restored at its saved position
    // and the viewer reopens.
    if (frame_loop.game_mode == GAME_MODE_CHOICE || viewer.view != 2) {
        reset_to_adventure_mode();
        svar(S_SAVING_MODE) = 0;
        set_background("S000", -1);
        clear_sprite_caches(TRANSITION_FADE_QUICK);
        message_text.skip_active = 0;
        message_text.skip_toggle = 0;
        jump_to_script(viewer.story_script, 0);
        script_state.block_depth = viewer.replay_block_depth;
        // Slot 0 gets its saved position only when script_slot returns one.
        if (ScriptSlot* story = script_slot(0)) story->position = viewer.story_position;
        open_viewer(viewer.view);
        script_state.wait_state = WAIT_NONE;
        svar(S_WINDOW_SHOWN) = 0;
        return;
    }
    // Otherwise the same replay starts again from its saved script, label and block depth.
    reset_to_adventure_mode();
    svar(S_SAVING_MODE) = 2;
    set_background("S000", -1);
    jump_to_script(viewer.replay_script, 1);
    script_state.block_depth = viewer.replay_block_depth;
    if (!viewer.replay_label.empty()) jump_to_label(viewer.replay_label);
    script_state.wait_state = WAIT_NONE;
    svar(S_WINDOW_SHOWN) = 0;
    add_end_recollection_item();
}

}  // namespace vesk
