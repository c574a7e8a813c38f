/*
 * Reads one frame's input and hands each event to whichever layer owns it. poll_input goes through
 * dropped files, the window menu, the window stretch rate, the mouse position, buttons, wheel and
 * keys in that order, and stops at the first handler that reports the event consumed. Each on_
 * handler passes its event first to the confirmation panel, then to the open overlay screen, then
 * to the game mode's ScreenHandlerSet, and the system menu gets a turn where the mode's flags
 * offer it. Mouse state lives in frame_state and the two keyboard snapshots in input_poll, so each
 * poll's edges are found by comparing with the poll before.
 */
#include "shell/input.h"

#include <string>

#include "data/media.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/movies.h"
#include "platform/sjis.h"
#include "platform/window_menu.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/renderer.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "screens/backlog.h"
#include "screens/panels.h"
#include "screens/screen_handlers.h"
#include "screens/screen_openers.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/adventure_mode.h"
#include "shell/config.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"

namespace vesk {

InputPollState input_poll;

namespace {

// key_lock_flags entries.
constexpr int kLockW = 0;
// Indexes into config.key_lock_flags; a nonzero entry disables the matching keyboard shortcut in
// on_key_down.
constexpr int kLockSaveLoad = 1;
constexpr int kLockAuto = 2;
constexpr int kLockReplayVoice = 3;
constexpr int kLockUpDown = 4;
constexpr int kLockPages = 5;

bool locked(int n) {
    return config.key_lock_flags[n] != 0;
}

// Any nonzero saving mode counts as a story in progress; the S key alone asks for mode 1.
bool story_running() {
    return system_word(S_SAVING_MODE) != 0;
}

void open_panel(ConfirmText text, int32_t kind) {
    open_system_panel(system_definitions.confirm_texts[text], kind);
}

// The dropped file's name without its folder and extension.
std::string script_name_of(std::string_view path) {
    // Takes whichever separator comes later, so mixed paths work: "C:\game/scr\start.txt" cuts
    // after the last backslash and yields "start".
    size_t slash = find_last_char(path, '\\');
    size_t fwd = find_last_char(path, '/');
    if (slash == std::string_view::npos || (fwd != std::string_view::npos && fwd > slash))
        slash = fwd;
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = find_last_char(name, '.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

// Runs before the active-window check, so a drop is taken even while the window is inactive. It
// reports the poll consumed whenever any file was dropped, even when the path could not be read,
// and clears the drop list either way.
bool poll_dropped_files() {
    if (dxlib_get_drag_file_num() <= 0) return false;
    std::string path;
    if (dxlib_get_drag_file_path(&path) == 0) {
        std::string name = script_name_of(path);
        // Block and call depths are zeroed so the jumped-to script starts outside any block or
        // call.
        reset_to_adventure_mode();
        frame_loop.game_mode = GAME_MODE_ADVENTURE;
        script_state.block_depth = 0;
        call_stack.call_depth = 0;
        jump_to_script(name, 0);
    }
    dxlib_drag_file_info_clear();
    return true;
}

// The first chosen item acts; true when it consumed the poll.
bool poll_window_menu() {
    // The menu exists only in window mode, so the other modes skip these checks.
    if (config.screen_mode != SCREEN_MODE_WINDOW) return false;
    if (dxlib_check_menu_item_selected(MENU_SAVE)) {
        open_save_load_screen(SAVE_SCREEN_SAVE, OPEN_AT_ONCE);
        return true;
    }
    if (dxlib_check_menu_item_selected(MENU_LOAD)) {
        open_save_load_screen(SAVE_SCREEN_LOAD, OPEN_AT_ONCE);
        // With the stored buttons zeroed, the next poll_buttons treats every button still held as
        // a fresh press.
        frame_state.mouse_buttons = 0;
        return true;
    }
    if (dxlib_check_menu_item_selected(MENU_SETTINGS)) {
        open_config(OPEN_AT_ONCE);
        return true;
    }
    if (dxlib_check_menu_item_selected(MENU_EXIT) ||
        dxlib_check_menu_item_selected(MENU_QUIT_GAME)) {
        open_panel(CONFIRM_EXIT, PANEL_EXIT);
        return true;
    }
    if (dxlib_check_menu_item_selected(MENU_END_RECOLLECTION)) {
        open_panel(CONFIRM_KAISO, PANEL_END_REPLAY);
        return true;
    }
    if (dxlib_check_menu_item_selected(MENU_TO_TITLE)) {
        open_panel(CONFIRM_TITLE, PANEL_TITLE);
        return true;
    }
    if (dxlib_check_menu_item_selected(MENU_STANDARD_SIZE)) {
        dxlib_delete_menu_item(MENU_STANDARD_SIZE);
        screen_modes.standard_size_item_shown = 0;
        screen_modes.window_rate = 1.0;
        dxlib_set_window_extend_rate(1.0, -1.0);
        // Unlike the other items this leaves the poll going; apply_stretch_policy then finds the
        // stored rate already at 1.0 and does nothing.
        return false;
    }
    if (dxlib_check_menu_item_selected(MENU_MAXIMIZE)) {
        set_screen_mode(SCREEN_MODE_MAXIMIZED);
        return true;
    }
    return false;
}

// The first rate other than 1.0 adds the standard-size item, and the shown flag keeps it from
// being added twice.
void accept_window_rate(double rate) {
    if (rate != 1.0 && screen_modes.standard_size_item_shown == 0) {
        dxlib_add_menu_item("", MENU_STANDARD_SIZE);
        screen_modes.standard_size_item_shown = 1;
    }
    screen_modes.window_rate = rate;
}

// Runs only when the platform's rate differs from the stored one, for example after the player
// drags the window border.
void apply_stretch_policy() {
    double rate = dxlib_get_window_extend_rate();
    if (rate == screen_modes.window_rate) return;
    switch (config.config_slots[SLOT_WINDOW_POLICY]) {
        case WINDOW_POLICY_FREE:
            accept_window_rate(rate);
            break;
        case WINDOW_POLICY_FIXED:
            dxlib_set_window_extend_rate(screen_modes.window_rate, -1.0);
            break;
        case WINDOW_POLICY_NO_SHRINK:
            // NO_SHRINK puts back any rate below 1.0 and accepts any enlargement; with an unknown
            // policy nothing is stored, so the difference is seen again on every poll.
            if (rate < 1.0)
                dxlib_set_window_extend_rate(screen_modes.window_rate, -1.0);
            else
                accept_window_rate(rate);
            break;
        default:
            break;
    }
}

void poll_mouse_position() {
    FrameState& f = frame_state;
    int x = 0, y = 0;
    dxlib_get_mouse_point(&x, &y);
    f.raw_mouse_x = x;
    f.raw_mouse_y = y;
    // Turns client coordinates into game coordinates by removing the letterbox offset; in the top
    // bar, or above the game area, mouse_y comes out negative.
    int32_t gx = x - f.letterbox_x, gy = y - f.letterbox_y;
    // Even a still mouse reports a move every eighth frame, so hover handlers get called again.
    if (gx != f.mouse_x || gy != f.mouse_y || f.frame_counter % 8 == 0) {
        f.mouse_x = gx;
        f.mouse_y = gy;
        ++input_poll.mouse_move_reports;
        on_mouse_move();
    }
}

bool poll_buttons() {
    int32_t now = dxlib_get_mouse_input();
    int32_t old = frame_state.mouse_buttons;
    // The script-visible system word and frame_state both get the new bitmask before any handler
    // runs.
    system_word(S_MOUSE_BUTTONS) = now;
    frame_state.mouse_buttons = now;
    int32_t pressed = now & ~old;
    // Presses go first; releases are looked at only when the press was not consumed.
    if (pressed != 0 && on_mouse_down(pressed)) return true;
    int32_t released = old & ~now;
    return released != 0 && on_mouse_up(released);
}

bool poll_keys() {
    KeyState& k = input_poll.key_state;
    // Flipping index makes the older snapshot the one written this poll. A key is reported only
    // when its zero/nonzero state differs from the last poll, and the scan stops at the first
    // handler that consumes.
    k.index ^= 1;
    uint8_t* now = k.buffers[k.index];
    const uint8_t* before = k.buffers[k.index ^ 1];
    dxlib_get_hit_key_state_all(now);
    for (int code = 0; code < 256; ++code) {
        if ((now[code] != 0) == (before[code] != 0)) continue;
        if (now[code] != 0 ? on_key_down(code) : on_key_up(code)) return true;
    }
    return false;
}

// A click ends the movie; the click itself goes on to the rest of the poll.
void stop_movie() {
    int32_t& graph = renderer.movie_graph;
    // -1 means no movie is playing.
    if (graph == -1) return;
    dxlib_pause_movie_to_graph(graph);
    dxlib_sleep(100);
    dxlib_delete_graph(graph);
    graph = -1;
    dxlib_sleep(100);
    // Clearing effect_running makes later clicks take the normal path instead of stopping the
    // movie again.
    transitions.effect_running = 0;
    delete_extracted_media();
}

void cut_transition() {
    system_word(S_TRANSITION_CUT) = 1;
    end_transition();
}

// Stands in for real wheel notches and always reports consumed, whatever on_mouse_wheel returns.
bool wheel_keys(int32_t notches) {
    frame_state.wheel = notches;
    on_mouse_wheel();
    return true;
}

}  // namespace

bool poll_input() {
    if (poll_dropped_files()) return true;
    // In an inactive window, mouse and keys are not read and the frame goes on unconsumed.
    if (dxlib_get_active_flag() == 0) return false;
    if (poll_window_menu()) return true;
    apply_stretch_policy();
    poll_mouse_position();
    if (poll_buttons()) return true;
    frame_state.wheel = dxlib_get_mouse_wheel();
    if (frame_state.wheel != 0 && on_mouse_wheel()) return true;
    return poll_keys();
}

bool on_key_down(int32_t key_code) {
    // The name entry's text input takes the keys.
    if (panel_state.panel_kind == PANEL_NAME_ENTRY) return true;
    switch (key_code) {
        case kKeyEscape:
            // Escape and Enter act as right and left clicks and consume the key whatever the click
            // handler returns.
            on_mouse_down(kMouseRight);
            return true;
        case kKeyReturn:
        case kKeyNumpadEnter:
            on_mouse_down(kMouseLeft);
            return true;
        case kKeyLeftControl:
        case kKeyRightControl:
            stop_voice();
            // Skipping stays on until on_key_up sees a Control key released.
            message_text.skip_active = 1;
            message_text.ctrl_skip = 1;
            return true;
        case kKeySpace:
            if (!story_running()) return false;
            // Space brings back a window hidden by the overlay; otherwise it hides the message
            // window, and only while that window is shown.
            if (screen_state.overlay_screen == OVERLAY_WINDOW_HIDDEN) {
                show_hidden_window();
                return true;
            }
            if (system_word(S_WINDOW_SHOWN) == 0) return false;
            run_quick_button_action(QUICK_ACTION_HIDE_WINDOW);
            return true;
        case kKeyBack:
            if (!story_running()) return false;
            run_quick_button_action(QUICK_ACTION_BACKLOG);
            return true;
        case kKeyA:
            if (locked(kLockAuto) || !story_running()) return false;
            run_quick_button_action(QUICK_ACTION_AUTO);
            return true;
        case kKeyS:
            if (locked(kLockSaveLoad) || system_word(S_SAVING_MODE) != 1) return false;
            run_quick_button_action(QUICK_ACTION_QUICK_SAVE);
            return true;
        case kKeyL:
            if (locked(kLockSaveLoad)) return false;
            run_quick_button_action(QUICK_ACTION_QUICK_LOAD);
            return true;
        case kKeyR:
            if (locked(kLockReplayVoice) || !story_running()) return false;
            run_quick_button_action(QUICK_ACTION_REPLAY_VOICE);
            return true;
        case kKeyW:
            if (locked(kLockW)) return false;
            // Toggles between maximised and window mode; from full screen it goes to maximised.
            set_screen_mode(config.screen_mode == SCREEN_MODE_MAXIMIZED ? SCREEN_MODE_WINDOW
                                                                        : SCREEN_MODE_MAXIMIZED);
            return true;
        case kKeyUp:
            if (locked(kLockUpDown) || !story_running()) return false;
            return wheel_keys(2);
        case kKeyDown:
            if (locked(kLockUpDown) || !story_running()) return false;
            return wheel_keys(-2);
        case kKeyPageUp:
            if (locked(kLockPages)) return false;
            // PageUp scrolls the history rewind when it is open, or opens it when no overlay is up
            // and the game mode lies in the ADVENTURE to CLICK_MAP range. Either way the key
            // counts as consumed.
            if (screen_state.overlay_screen == OVERLAY_HISTORY_REWIND) {
                frame_state.wheel = 2;
                history_rewind_on_wheel();
            } else if (screen_state.overlay_screen == OVERLAY_NONE &&
                       frame_loop.game_mode >= GAME_MODE_ADVENTURE &&
                       frame_loop.game_mode <= GAME_MODE_CLICK_MAP) {
                open_history_rewind();
            }
            return true;
        case kKeyPageDown:
            if (locked(kLockPages)) return false;
            if (screen_state.overlay_screen == OVERLAY_HISTORY_REWIND) {
                frame_state.wheel = -2;
                history_rewind_on_wheel();
            }
            return true;
        default:
            return false;
    }
}

bool on_key_up(int32_t key_code) {
    if (key_code != kKeyLeftControl && key_code != kKeyRightControl) return false;
    message_text.skip_active = 0;
    message_text.ctrl_skip = 0;
    return true;
}

bool on_mouse_down(int32_t buttons) {
    // The system menu gets the click first, but not while a choice records a cancel address.
    if (has_flag(game_mode_handlers(), SCREEN_OFFERS_SYSTEM_MENU) &&
        script_state.choice_cancel_pc == 0 && kSystemMenuScreen.click(buttons))
        return true;
    // A click above the game area is dropped after the system menu's turn, before the panel and
    // the game.
    if (frame_state.mouse_y < 0) return false;
    if (panel_state.panel_kind != PANEL_NONE) return kConfirmationPanel.click(buttons);
    // Effect 1 stops the movie and leaves the click unconsumed, so poll_input goes on to the wheel
    // and keys. Effect 2 cuts the transition short and consumes the click.
    switch (transitions.effect_running) {
        case 1:
            stop_movie();
            return false;
        case 2:
            cut_transition();
            return true;
        default:
            break;
    }
    // A click ends a running wait unless the full-effects word is set.
    if (frame_loop.wait_timer_ms > 0 && system_word(S_FULL_EFFECTS) == 0)
        frame_loop.wait_timer_ms = 0;
    stop_voice_unless_kept();
    if (const ScreenHandlerSet* over = overlay_screen_handlers(); over && over->click)
        return over->click(buttons);
    // While forced auto speed is on, the game mode gets no clicks, though overlays still do.
    if (system_word(S_FORCED_AUTO_SPEED) != 0) return false;
    const ScreenHandlerSet* mode = game_mode_handlers();
    return mode != nullptr && mode->click != nullptr && mode->click(buttons);
}

bool on_mouse_up(int32_t) {
    // Only an overlay's release consumes; the game mode's release runs but leaves the event
    // unconsumed.
    if (const ScreenHandlerSet* over = overlay_screen_handlers(); over && over->release) {
        over->release();
        return true;
    }
    if (const ScreenHandlerSet* mode = game_mode_handlers(); mode && mode->release) mode->release();
    return false;
}

void on_mouse_move() {
    // The panel and an overlay with a hover handler each take hover alone. Otherwise the system
    // menu and the game mode both get it.
    if (panel_state.panel_kind != PANEL_NONE) {
        kConfirmationPanel.hover();
        return;
    }
    if (const ScreenHandlerSet* over = overlay_screen_handlers(); over && over->hover) {
        over->hover();
        return;
    }
    const ScreenHandlerSet* mode = game_mode_handlers();
    if (has_flag(mode, SCREEN_OFFERS_SYSTEM_MENU)) kSystemMenuScreen.hover();
    if (mode != nullptr && mode->hover != nullptr) mode->hover();
}

bool on_mouse_wheel() {
    // An open panel swallows the wheel.
    if (panel_state.panel_kind != PANEL_NONE) return true;
    const ScreenHandlerSet* mode = game_mode_handlers();
    // A mode flagged to take the wheel first gets it before the story check, so it scrolls outside
    // a story too.
    if (has_flag(mode, SCREEN_TAKES_WHEEL_FIRST)) return mode->wheel();
    if (!story_running()) return false;
    if (const ScreenHandlerSet* over = overlay_screen_handlers()) {
        if (over->wheel != nullptr) return over->wheel();
        // An overlay without a wheel handler blocks the wheel unless the game is flagged as
        // running beneath it.
        if (!has_flag(over, SCREEN_GAME_RUNS_BENEATH)) return false;
    }
    return mode != nullptr && mode->wheel != nullptr && mode->wheel();
}

}  // namespace vesk
