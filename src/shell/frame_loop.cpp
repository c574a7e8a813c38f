#include "shell/frame_loop.h"

#include <cstdint>

#include "platform/graphs.h"
#include "platform/kit.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/renderer.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/gallery_viewer.h"
#include "screens/panels.h"
#include "screens/screen_handlers.h"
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

// The open overlay screen's step, or the game mode's where no overlay holds it.
void run_screen_step() {
    if (const ScreenHandlerSet* over = overlay_screen_handlers()) {
        if (over->frame != nullptr) {
            over->frame();
            return;
        }
        if (!has_flag(over, SCREEN_GAME_RUNS_BENEATH)) return;
    }
    if (const ScreenHandlerSet* mode = game_mode_handlers(); mode && mode->frame) mode->frame();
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

    run_screen_step();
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
    // The full-screen picture has no close handler: it stays open.
    if (const ScreenHandlerSet* over = overlay_screen_handlers(); over && over->close)
        over->close();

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
    set_face_picture("", TRANSITION_CAPTURE_ONLY);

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
    set_window_layout(WINDOW_LAYOUT_NORMAL);

    if (system_word(S_SAVING_MODE) == 2) {
        close_viewer();
        system_word(S_SAVING_MODE) = 0;
    }

    // The choice list, click map, map screen and viewer close into the adventure mode; the
    // staff roll goes on.
    if (const ScreenHandlerSet* mode = game_mode_handlers(); mode && mode->close) {
        mode->close();
        frame_loop.game_mode = GAME_MODE_ADVENTURE;
    }

    script_state.wait_state = WAIT_NONE;
    end_message_page();
}

void flush_picture_cache(int32_t) {
    load_graphic("", nullptr, nullptr);
}

}  // namespace vesk
