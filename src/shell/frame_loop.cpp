#include "shell/frame_loop.h"

#include <cstdint>

#include "platform/graphs.h"
#include "platform/kit.h"
#include "scene/choices.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/renderer.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/backlog.h"
#include "screens/dictionary.h"
#include "screens/gallery_viewer.h"
#include "screens/game_hooks.h"
#include "screens/map_screen.h"
#include "screens/panels.h"
#include "screens/save_load.h"
#include "screens/settings.h"
#include "screens/staff_roll.h"
#include "screens/system_menu.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/frame_state.h"
#include "shell/input.h"

namespace vesk {

FrameLoopState frame_loop;

namespace {

// Milliseconds since the frame began; the clock wraps at 31 bits.
int32_t elapsed_since_frame_start() {
    const uint32_t now = static_cast<uint32_t>(dxlib_get_now_count());
    return static_cast<int32_t>((now - static_cast<uint32_t>(frame_state.frame_start)) &
                                0x7FFFFFFFu);
}

void end_click_wait() {
    if (script_state.wait_state == WAIT_CLICK_END_PAGE) end_message_page();
    script_state.wait_state = WAIT_NONE;
}

void run_adventure_step() {
    ScriptState& s = script_state;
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
                --message_text.auto_wait_frames;
                // The page waits for the voice however short the auto wait.
                if (message_text.auto_wait_frames == 0 && is_voice_playing())
                    message_text.auto_wait_frames = 1;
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
    advance_message_text();
}

void run_game_mode_step() {
    switch (frame_loop.game_mode) {
        case GAME_MODE_ADVENTURE:
            run_adventure_step();
            break;
        case GAME_MODE_ROLL:
            if (staff_roll.roll_needs_line != 0) run_script_step(0);
            update_staff_roll();
            break;
        case GAME_MODE_MAP:
            game_hook_frame();
            break;
        default:
            // The choice list, the click map and the viewer work through input and drawing.
            break;
    }
}

// Steps 2-7 of the frame step; the caller draws.
void run_frame_work() {
    if (poll_input()) return;
    update_sound();

    int32_t& timer = frame_loop.wait_timer_ms;
    if (timer != 0) {
        const int64_t left =
            static_cast<int64_t>(timer) - FRAME_MS * (1 + int64_t{frame_state.skipped_frames});
        timer = left > 0 ? static_cast<int32_t>(left) : 0;
        return;
    }
    if (transitions.effect_running != 0 || panel_state.panel_kind != 0) return;

    const int32_t overlay = screen_state.overlay_screen;
    if (overlay == OVERLAY_NONE && frame_loop.last_overlay_screen != OVERLAY_NONE)
        update_quick_button_hover();
    frame_loop.last_overlay_screen = overlay;

    switch (overlay) {
        case OVERLAY_WINDOW_HIDDEN:
        case OVERLAY_HISTORY_REWIND:
        case OVERLAY_SAVE_LOAD:
            break;
        case OVERLAY_BACKLOG:
            backlog_on_frame();
            break;
        case OVERLAY_SETTINGS:
            tick_config_lock();
            break;
        case OVERLAY_DICTIONARY:
            update_dictionary();
            break;
        default:
            // Under the full-screen picture the game goes on; only its input is taken.
            run_game_mode_step();
            break;
    }
}

}  // namespace

int32_t skipped_frames_for(int32_t elapsed_ms) {
    if (elapsed_ms < FRAME_MS) return 0;
    const int32_t frames = elapsed_ms / FRAME_MS;
    return frames > MAX_SKIPPED_FRAMES ? 0 : frames;
}

int32_t run_frame_loop_pass() {
    frame_state.frame_start = dxlib_get_now_count();
    run_frame();
    if (dxlib_process_messages() == -1) return 1;
    frame_state.skipped_frames = skipped_frames_for(elapsed_since_frame_start());
    dxlib_screen_flip();
    // A run of over a year at 60 Hz wraps the count to 0 rather than overflowing it.
    int32_t& count = frame_state.frame_counter;
    count = count == INT32_MAX ? 0 : count + 1;
    return 0;
}

void run_frame() {
    run_frame_work();
    draw_screen();
}

int32_t run_blocking_frame() {
    frame_state.frame_start = dxlib_get_now_count();
    poll_input();
    update_sound();
    draw_screen();
    frame_state.skipped_frames = skipped_frames_for(elapsed_since_frame_start());
    dxlib_screen_flip();
    return frame_state.skipped_frames;
}

void reset_to_adventure_mode() {
    int32_t& overlay = screen_state.overlay_screen;
    switch (overlay) {
        case OVERLAY_WINDOW_HIDDEN:
            overlay = OVERLAY_NONE;
            break;
        case OVERLAY_BACKLOG:
            close_backlog_screen();
            break;
        case OVERLAY_HISTORY_REWIND:
            close_history_rewind();
            break;
        case OVERLAY_SETTINGS:
            close_config(1);
            break;
        case OVERLAY_SAVE_LOAD:
            close_save_load_screen();
            break;
        case OVERLAY_DICTIONARY:
            close_dictionary();
            break;
        default:
            break;  // the full-screen picture stays open
    }

    write_variable(V_SCREEN_RESULT, 0);

    clear_background_cache();
    BackgroundLayer& background = layers.background;
    dxlib_delete_graph(background.graph);
    background.graph = -1;
    // The picture is the picture cache's, only borrowed by the layer: let go, not delete.
    background.source_picture = -1;

    remove_character_sprite(-1);
    script_state.step_again = 0;
    delete_scene_object(-1);
    set_face_picture("", 0);

    stop_voice();
    stop_se();
    play_bgm(0);
    stop_loop_se(0);

    script_state.choice_cancel_pc = 0;
    system_word(S_COLOUR_FILTER) = 0;
    system_word(S_FORCED_AUTO_SPEED) = 0;
    system_word(S_WINDOW_SHOWN) = 0;
    system_word(S_MARK_READ_FIRST) = 0;
    system_word(S_WINDOW_LAYOUT) = -1;
    set_window_layout(0);

    if (system_word(S_SAVING_MODE) == 2) {
        close_viewer();
        system_word(S_SAVING_MODE) = 0;
    }

    int32_t& mode = frame_loop.game_mode;
    switch (mode) {
        case GAME_MODE_CHOICE:
            close_choice_menu();
            break;
        case GAME_MODE_CLICK_MAP:
            close_click_map();
            break;
        case GAME_MODE_MAP:
            close_map_screen();
            break;
        case GAME_MODE_VIEWER:
            close_viewer();
            break;
        default:
            break;
    }
    if (mode >= GAME_MODE_CHOICE && mode <= GAME_MODE_VIEWER) mode = GAME_MODE_ADVENTURE;

    script_state.wait_state = WAIT_NONE;
    end_message_page();
}

void flush_picture_cache(int32_t) {
    load_graphic("", nullptr, nullptr);
}

}  // namespace vesk
