/*
 * Runs the story text mode each frame and routes its mouse input. The frame function runs the
 * script slice or counts down the wait the script is in, and every frame then advances the typed
 * text. Presses and wheel moves act on script_state.wait_state: they end a click wait, finish the
 * text at once, stop skipping or auto mode, or open the history screens. kStoppedMode reuses only
 * the press handler.
 */
#include "shell/adventure_mode.h"

#include <string>

#include "platform/input.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/sound.h"
#include "screens/backlog.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/frame_state.h"

namespace vesk {

namespace {

// Only a page-ending wait closes the page. Both kinds then clear the wait so the script runs
// again.
void end_click_wait() {
    if (script_state.wait_state == WAIT_CLICK_END_PAGE) end_message_page();
    script_state.wait_state = WAIT_NONE;
}

void run_adventure_step() {
    ScriptState& s = script_state;
    // Skipping ends click waits at once, so the switch below runs the script slice in the same
    // frame.
    if (message_text.skip_active != 0) {
        if (s.wait_state == WAIT_CLICK_END_PAGE || s.wait_state == WAIT_CLICK) end_click_wait();
    }
    switch (s.wait_state) {
        case WAIT_NONE:
            run_script_slice();
            break;
        case WAIT_CLICK_END_PAGE:
        case WAIT_CLICK:
            if (message_text.auto_mode != 0 && message_text.auto_wait_frames != 0) {
                // A count below 0 (from a script's S20) counts as run out.
                int32_t& frames = message_text.auto_wait_frames;
                frames = frames > 0 ? frames - 1 : 0;
                // The page waits for the voice however short the auto wait.
                if (message_text.auto_wait_frames == 0 && is_voice_playing())
                    message_text.auto_wait_frames = 1;
                // The count runs only while auto mode is on and a count is pending. With a count
                // of 3, the wait ends on the third frame, unless a voice still plays, which holds
                // the count at 1.
                if (message_text.auto_wait_frames == 0) end_click_wait();
            }
            break;
        case WAIT_VOICE:
            if (!is_voice_playing()) s.wait_state = WAIT_NONE;
            break;
        case WAIT_SE:
            if (!is_se_playing()) s.wait_state = WAIT_NONE;
            break;
        case WAIT_VOICE_AND_SE:
            if (!is_voice_playing() && !is_se_playing()) s.wait_state = WAIT_NONE;
            break;
        default:
            break;
    }
    // Runs in every wait state, so text keeps typing while a sound or click wait holds the script.
    advance_message_text();
}

bool inside_game_area() {
    const FrameState& f = frame_state;
    return f.mouse_x >= 0 && f.mouse_y >= 0 && f.mouse_x < f.game_width &&
           f.mouse_y < f.game_height;
}

// A left press shows the rest of the text or ends the click wait.
bool advance_wait(int32_t buttons) {
    // Only the left button acts here, and any other press is not consumed.
    if ((buttons & kMouseLeft) == 0) return false;
    switch (script_state.wait_state) {
        case WAIT_NONE:
            // With no wait, the press completes the current text at once instead of reaching the
            // script.
            finish_text_at_once();
            return true;
        case WAIT_CLICK_END_PAGE:
        case WAIT_CLICK:
            end_click_wait();
            return true;
        default:
            return false;
    }
}

// A press ends skipping or auto mode first, then goes to a quick button, then to the text.
bool click_adventure(int32_t buttons) {
    const FrameState& f = frame_state;
    // A press to the right of or below the game area is left unconsumed.
    if (f.mouse_x >= f.game_width || f.mouse_y >= f.game_height) return false;
    // A press that stops skip or auto mode does nothing else, and the next press reaches the
    // buttons and text. Clearing skip_toggle too keeps check_line_read's mode-1 rule from turning
    // skipping back on.
    if (message_text.skip_active != 0) {
        message_text.skip_active = 0;
        message_text.skip_toggle = 0;
        update_quick_button_hover();
        return true;
    }
    if (message_text.auto_mode != 0) {
        message_text.auto_mode = 0;
        update_quick_button_hover();
        return true;
    }
    if (click_quick_button()) return true;
    return advance_wait(buttons);
}

void rebuild_adventure_graphs() {
    rebuild_scene_layers();
    // The setter assigns the name it is given: pass a copy.
    const std::string face = face_picture.face_name;
    set_face_picture(face, -1);
}

}  // namespace

const ScreenHandlerSet kStoppedMode = {
    .click = advance_wait,
    .flags = SCREEN_OVER_SCENE,
};

const ScreenHandlerSet kAdventureMode = {
    .frame = run_adventure_step,
    .click = click_adventure,
    .hover = update_quick_button_hover,
    .wheel = adventure_wheel,
    .create_graphs = rebuild_adventure_graphs,
    .flags = SCREEN_OVER_SCENE | SCREEN_OFFERS_SYSTEM_MENU,
};

bool adventure_wheel() {
    if (!inside_game_area()) return false;
    const int32_t wheel = frame_state.wheel;
    // A negative value stops the voice unless G63 keeps it, then advances: output_state 1 becomes
    // 2, or a click wait ends. It is consumed even when neither applies.
    if (wheel < 0) {
        stop_voice_unless_kept();
        switch (script_state.wait_state) {
            case WAIT_NONE:
                if (message_text.output_state == 1) message_text.output_state = 2;
                break;
            case WAIT_CLICK_END_PAGE:
            case WAIT_CLICK:
                end_click_wait();
                break;
            default:
                break;
        }
        return true;
    }
    // A positive value acts only when output_state is 0. The text is completed first. Then G56 = 0
    // opens the history rewind, and any other value opens the backlog. A zero value falls through
    // unconsumed.
    if (wheel > 0 && message_text.output_state == 0) {
        finish_text_at_once();
        if (setting(SETTING_WHEEL_OPENS_BACKLOG) == 0)
            open_history_rewind();
        else
            open_backlog_screen();
        return true;
    }
    return false;
}

void stop_voice_unless_kept() {
    if (setting(SETTING_KEEP_VOICE_ON_CLICK) == 0) stop_voice();
}

}  // namespace vesk
