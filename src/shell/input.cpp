#include "shell/input.h"

#include <string>

#include "data/media.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/movies.h"
#include "platform/sjis.h"
#include "platform/window_menu.h"
#include "scene/choices.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/renderer.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "screens/backlog.h"
#include "screens/dictionary.h"
#include "screens/gallery_viewer.h"
#include "screens/game_hooks.h"
#include "screens/map_screen.h"
#include "screens/panels.h"
#include "screens/save_load.h"
#include "screens/screen_openers.h"
#include "screens/settings.h"
#include "screens/staff_roll.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"

namespace vesk {

InputPollState input_poll;

namespace {

// key_lock_flags entries.
constexpr int kLockW = 0;
constexpr int kLockSaveLoad = 1;
constexpr int kLockAuto = 2;
constexpr int kLockReplayVoice = 3;
constexpr int kLockUpDown = 4;
constexpr int kLockPages = 5;

// Quick-button actions the keys run.
constexpr int32_t kActionHideWindow = 2;
constexpr int32_t kActionBacklog = 3;
constexpr int32_t kActionAuto = 4;
constexpr int32_t kActionQuickSave = 5;
constexpr int32_t kActionQuickLoad = 6;
constexpr int32_t kActionReplayVoice = 10;

constexpr int32_t kWindowFadeMs = 500;

bool locked(int n) {
    return config.key_lock_flags[n] != 0;
}

bool story_running() {
    return system_word(S_SAVING_MODE) != 0;
}

int32_t& overlay() {
    return screen_state.overlay_screen;
}

bool inside_game_area() {
    const FrameState& f = frame_state;
    return f.mouse_x >= 0 && f.mouse_y >= 0 && f.mouse_x < f.game_width &&
           f.mouse_y < f.game_height;
}

void show_hidden_window() {
    start_window_fade_in(kWindowFadeMs);
    overlay() = OVERLAY_NONE;
}

void open_panel(ConfirmText text, int32_t kind) {
    open_system_panel(system_definitions.confirm_texts[text], kind);
}

// The dropped file's name without its folder and extension.
std::string script_name_of(std::string_view path) {
    size_t slash = find_last_char(path, '\\');
    size_t fwd = find_last_char(path, '/');
    if (slash == std::string_view::npos || (fwd != std::string_view::npos && fwd > slash))
        slash = fwd;
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = find_last_char(name, '.');
    if (dot != std::string_view::npos) name = name.substr(0, dot);
    return std::string(name);
}

bool poll_dropped_files() {
    if (dxlib_get_drag_file_num() <= 0) return false;
    std::string path;
    if (dxlib_get_drag_file_path(&path) == 0) {
        std::string name = script_name_of(path);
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
    if (config.screen_mode != SCREEN_MODE_WINDOW) return false;
    if (dxlib_check_menu_item_selected(MENU_SAVE)) {
        open_save_load_screen(1, 1);
        return true;
    }
    if (dxlib_check_menu_item_selected(MENU_LOAD)) {
        open_save_load_screen(0, 1);
        frame_state.mouse_buttons = 0;
        return true;
    }
    if (dxlib_check_menu_item_selected(MENU_SETTINGS)) {
        open_config(1);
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
        return false;
    }
    if (dxlib_check_menu_item_selected(MENU_MAXIMIZE)) {
        set_screen_mode(SCREEN_MODE_MAXIMIZED);
        return true;
    }
    return false;
}

void accept_window_rate(double rate) {
    if (rate != 1.0 && screen_modes.standard_size_item_shown == 0) {
        dxlib_add_menu_item("", MENU_STANDARD_SIZE);
        screen_modes.standard_size_item_shown = 1;
    }
    screen_modes.window_rate = rate;
}

void apply_stretch_policy() {
    double rate = dxlib_get_window_extend_rate();
    if (rate == screen_modes.window_rate) return;
    switch (config.config_slots[WINDOW_POLICY_SLOT]) {
        case WINDOW_POLICY_FREE:
            accept_window_rate(rate);
            break;
        case WINDOW_POLICY_FIXED:
            dxlib_set_window_extend_rate(screen_modes.window_rate, -1.0);
            break;
        case WINDOW_POLICY_NO_SHRINK:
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
    int32_t gx = x - f.letterbox_x, gy = y - f.letterbox_y;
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
    system_word(S_MOUSE_BUTTONS) = now;
    frame_state.mouse_buttons = now;
    int32_t pressed = now & ~old;
    if (pressed != 0 && on_mouse_down(pressed)) return true;
    int32_t released = old & ~now;
    return released != 0 && on_mouse_up(released);
}

bool poll_keys() {
    KeyState& k = input_poll.key_state;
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

void stop_voice_unless_kept() {
    if (setting(SETTING_KEEP_VOICE_ON_CLICK) == 0) stop_voice();
}

// A click ends the movie; the click itself goes on to the rest of the poll.
void stop_movie() {
    int32_t& graph = renderer.movie_graph;
    if (graph == -1) return;
    dxlib_pause_movie_to_graph(graph);
    dxlib_sleep(100);
    dxlib_delete_graph(graph);
    graph = -1;
    dxlib_sleep(100);
    transitions.effect_running = 0;
    delete_extracted_media();
}

void cut_transition() {
    system_word(S_TRANSITION_CUT) = 1;
    end_transition();
}

bool click_overlay_screen(int32_t buttons) {
    switch (overlay()) {
        case OVERLAY_WINDOW_HIDDEN:
            show_hidden_window();
            return true;
        case OVERLAY_BACKLOG:
            backlog_on_click(buttons);
            return true;
        case OVERLAY_HISTORY_REWIND:
            history_rewind_on_click(buttons);
            return true;
        case OVERLAY_SETTINGS:
            click_config(buttons);
            return true;
        case OVERLAY_SAVE_LOAD:
            click_save_load_screen(buttons);
            return true;
        case OVERLAY_DICTIONARY:
            click_dictionary(buttons);
            return true;
        case OVERLAY_PANIC_PICTURE:
            overlay() = OVERLAY_NONE;
            apply_sound_volumes();
            if (renderer.panic_graph != -1) dxlib_delete_graph(renderer.panic_graph);
            renderer.panic_graph = -1;
            return true;
        default:
            return false;
    }
}

// The press that advances the text: -1 when it falls through to the wait state.
int click_game_mode(int32_t buttons) {
    const FrameState& f = frame_state;
    switch (frame_loop.game_mode) {
        case GAME_MODE_ADVENTURE:
            if (f.mouse_x >= f.game_width || f.mouse_y >= f.game_height) return 0;
            if (message_text.skip_active != 0) {
                message_text.skip_active = 0;
                message_text.skip_toggle = 0;
                update_quick_button_hover();
                return 1;
            }
            if (message_text.auto_mode != 0) {
                message_text.auto_mode = 0;
                update_quick_button_hover();
                return 1;
            }
            if (click_quick_button()) return 1;
            return -1;
        case GAME_MODE_CHOICE:
            if (!click_quick_button()) decide_choice(buttons);
            return 1;
        case GAME_MODE_CLICK_MAP:
            decide_choice(buttons);
            return 1;
        case GAME_MODE_MAP:
            click_map_screen(buttons);
            return 1;
        case GAME_MODE_VIEWER:
            viewer_on_click(buttons);
            return 1;
        case GAME_MODE_ROLL:
            staff_roll_on_click(buttons);
            return 1;
        case GAME_MODE_STOPPED:
            return -1;
        default:
            return 0;
    }
}

bool advance_wait(int32_t buttons) {
    if ((buttons & kMouseLeft) == 0) return false;
    int32_t& wait = script_state.wait_state;
    switch (wait) {
        case WAIT_NONE:
            finish_text_at_once();
            return true;
        case WAIT_CLICK_END_PAGE:
            end_message_page();
            wait = WAIT_NONE;
            return true;
        case WAIT_CLICK:
            wait = WAIT_NONE;
            return true;
        default:
            return false;
    }
}

bool adventure_wheel() {
    if (!inside_game_area()) return false;
    const int32_t wheel = frame_state.wheel;
    if (wheel < 0) {
        stop_voice_unless_kept();
        int32_t& wait = script_state.wait_state;
        switch (wait) {
            case WAIT_NONE:
                if (message_text.output_state == 1) message_text.output_state = 2;
                break;
            case WAIT_CLICK_END_PAGE:
                end_message_page();
                wait = WAIT_NONE;
                break;
            case WAIT_CLICK:
                wait = WAIT_NONE;
                break;
            default:
                break;
        }
        return true;
    }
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

bool wheel_keys(int32_t notches) {
    frame_state.wheel = notches;
    on_mouse_wheel();
    return true;
}

}  // namespace

bool poll_input() {
    if (poll_dropped_files()) return true;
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
            on_mouse_down(kMouseRight);
            return true;
        case kKeyReturn:
        case kKeyNumpadEnter:
            on_mouse_down(kMouseLeft);
            return true;
        case kKeyLeftControl:
        case kKeyRightControl:
            stop_voice();
            message_text.skip_active = 1;
            message_text.ctrl_skip = 1;
            return true;
        case kKeySpace:
            if (!story_running()) return false;
            if (overlay() == OVERLAY_WINDOW_HIDDEN) {
                show_hidden_window();
                return true;
            }
            if (system_word(S_WINDOW_SHOWN) == 0) return false;
            run_quick_button_action(kActionHideWindow);
            return true;
        case kKeyBack:
            if (!story_running()) return false;
            run_quick_button_action(kActionBacklog);
            return true;
        case kKeyA:
            if (locked(kLockAuto) || !story_running()) return false;
            run_quick_button_action(kActionAuto);
            return true;
        case kKeyS:
            if (locked(kLockSaveLoad) || system_word(S_SAVING_MODE) != 1) return false;
            run_quick_button_action(kActionQuickSave);
            return true;
        case kKeyL:
            if (locked(kLockSaveLoad)) return false;
            run_quick_button_action(kActionQuickLoad);
            return true;
        case kKeyR:
            if (locked(kLockReplayVoice) || !story_running()) return false;
            run_quick_button_action(kActionReplayVoice);
            return true;
        case kKeyW:
            if (locked(kLockW)) return false;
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
            if (overlay() == OVERLAY_HISTORY_REWIND) {
                frame_state.wheel = 2;
                history_rewind_on_wheel();
            } else if (overlay() == OVERLAY_NONE && frame_loop.game_mode >= GAME_MODE_ADVENTURE &&
                       frame_loop.game_mode <= GAME_MODE_CLICK_MAP) {
                open_history_rewind();
            }
            return true;
        case kKeyPageDown:
            if (locked(kLockPages)) return false;
            if (overlay() == OVERLAY_HISTORY_REWIND) {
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
    const int32_t mode = frame_loop.game_mode;
    if (mode >= GAME_MODE_ADVENTURE && mode <= GAME_MODE_VIEWER &&
        script_state.choice_cancel_pc == 0 && click_system_menu(buttons) != 0)
        return true;
    if (frame_state.mouse_y < 0) return false;
    if (panel_state.panel_kind != PANEL_NONE) {
        click_system_panel(buttons);
        return true;
    }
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
    if (frame_loop.wait_timer_ms > 0 && system_word(S_FULL_EFFECTS) == 0)
        frame_loop.wait_timer_ms = 0;
    stop_voice_unless_kept();
    if (click_overlay_screen(buttons)) return true;
    if (system_word(S_FORCED_AUTO_SPEED) != 0) return false;
    int r = click_game_mode(buttons);
    if (r >= 0) return r == 1;
    return advance_wait(buttons);
}

bool on_mouse_up(int32_t) {
    switch (overlay()) {
        case OVERLAY_BACKLOG:
            backlog_end_drag();
            return true;
        case OVERLAY_DICTIONARY:
            release_dictionary();
            return true;
        default:
            break;
    }
    if (frame_loop.game_mode == GAME_MODE_VIEWER)
        viewer_end_drag();
    else if (frame_loop.game_mode == GAME_MODE_MAP)
        game_hook_mouse_up();
    return false;
}

void on_mouse_move() {
    if (panel_state.panel_kind != PANEL_NONE) {
        hover_system_panel();
        return;
    }
    switch (overlay()) {
        case OVERLAY_BACKLOG:
            hit_test_backlog_screen();
            return;
        case OVERLAY_SETTINGS:
            hover_config();
            return;
        case OVERLAY_SAVE_LOAD:
            hit_test_save_load_screen();
            return;
        case OVERLAY_DICTIONARY:
            hover_dictionary();
            return;
        default:
            break;
    }
    switch (frame_loop.game_mode) {
        case GAME_MODE_ADVENTURE:
            hover_system_menu();
            update_quick_button_hover();
            break;
        case GAME_MODE_CHOICE:
            hover_system_menu();
            update_quick_button_hover();
            hover_choices();
            break;
        case GAME_MODE_CLICK_MAP:
            hover_system_menu();
            hover_choices();
            break;
        case GAME_MODE_MAP:
            hover_system_menu();
            hover_map_screen();
            break;
        case GAME_MODE_VIEWER:
            hover_system_menu();
            viewer_on_mouse_move();
            break;
        default:
            break;
    }
}

bool on_mouse_wheel() {
    if (panel_state.panel_kind != PANEL_NONE) return true;
    if (frame_loop.game_mode == GAME_MODE_VIEWER) {
        viewer_on_wheel();
        return true;
    }
    if (!story_running()) return false;
    switch (overlay()) {
        case OVERLAY_BACKLOG:
            backlog_on_wheel();
            return true;
        case OVERLAY_HISTORY_REWIND:
            history_rewind_on_wheel();
            return true;
        case OVERLAY_DICTIONARY:
            wheel_dictionary();
            return true;
        case OVERLAY_WINDOW_HIDDEN:
        case OVERLAY_SETTINGS:
        case OVERLAY_SAVE_LOAD:
            return false;
        default:
            break;
    }
    switch (frame_loop.game_mode) {
        case GAME_MODE_ADVENTURE:
        case GAME_MODE_CHOICE:
        case GAME_MODE_CLICK_MAP:
            return adventure_wheel();
        case GAME_MODE_MAP:
            game_hook_wheel();
            return true;
        default:
            return false;
    }
}

}  // namespace vesk
