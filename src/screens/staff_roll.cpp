/*
 * Runs the staff roll mode, all of it through the shared global staff_roll. start_staff_roll sizes
 * a ring of line slots from the game height and switches the game mode. Each frame the script is
 * stepped when roll_step's timer has passed the interval, and add_staff_roll_line renders the text
 * it supplies into the next ring slot. roll_step moves lines up a pixel, fades them in, fades them
 * out near the top and frees them there, while the two pictures cross-fade. end_staff_roll starts
 * a fade counter that draw_staff_roll advances, and when the fade reaches zero it releases
 * everything and returns to adventure mode.
 */
#include "screens/staff_roll.h"

#include <algorithm>

#include "platform/graphs.h"
#include "platform/soft_image.h"
#include "scene/message_text.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/sound.h"
#include "scene/transitions.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"

namespace vesk {

StaffRollState staff_roll;

namespace {

// Releases whatever the slot holds, skipping -1 handles, and resets it to the empty defaults so
// the ring can reuse it.
void free_line(StaffRollLine& line) {
    if (line.soft_image != -1) dxlib_delete_soft_image(line.soft_image);
    if (line.graph != -1) dxlib_delete_graph(line.graph);
    line = StaffRollLine{};
}

void empty_picture(StaffRollPicture& p) {
    if (p.graph != -1) dxlib_delete_graph(p.graph);
    p = StaffRollPicture{};
}

// elapsed counts in 0.1 ms: at 60 Hz each step adds 10000/60 = 166, so an interval of 2000 ms
// (20000) asks for a line after 121 steps. A refresh rate below 2 counts as 60.
void roll_step() {
    StaffRollState& r = staff_roll;
    const int32_t rate = system_word(S_REFRESH_RATE);
    r.elapsed += 10000 / (rate < 2 ? 60 : rate);
    for (int32_t i = 0; i < r.slot_count; ++i) {
        StaffRollLine& line = r.lines[i];
        // Only lines with a soft image move; end_staff_roll clears those, so lines halt while
        // their graphs still draw.
        if (line.soft_image == -1) continue;
        if (r.frozen == 0) --line.y;
        if (line.alpha < 255) line.alpha = std::min(line.alpha + 2, 255);
        // Below y 128 the fade-in is overridden by twice y: a line at y 100 draws at alpha 200, at
        // y 0 at 0, and is then freed.
        if (line.y < 128) line.alpha = std::max(2 * line.y, 0);
        if (line.y < 1) free_line(line);
    }
    StaffRollPicture& current = r.pictures[r.current_picture];
    StaffRollPicture& other = r.pictures[1 - r.current_picture];
    // One alpha step a call each way, so a cross-fade takes 255 steps.
    if (current.alpha < 255) ++current.alpha;
    if (other.alpha > 0) --other.alpha;
    // The timer restarts at 0 rather than keeping the remainder.
    if (r.elapsed > r.interval) {
        r.roll_needs_line = 1;
        r.elapsed = 0;
    }
}

}  // namespace

void start_staff_roll(int32_t x, int32_t interval, int32_t height) {
    StaffRollState& r = staff_roll;
    // A roll started again over one still on screen lets the old lines go.
    for (StaffRollLine& line : r.lines)
        free_line(line);
    for (StaffRollPicture& p : r.pictures)
        empty_picture(p);
    r.centre_x = x;
    r.line_height = height;
    // Milliseconds become the 0.1 ms units of elapsed; roll_needs_line 1 asks for the first line
    // at once.
    r.interval = interval * 10;
    r.roll_needs_line = 1;
    r.newest = 0;
    r.current_picture = 0;
    r.elapsed = 0;
    // A height of 0 would divide by zero; the ring holds at most 100 lines.
    const int32_t count = frame_state.game_height / std::max(height, 1) + 10;
    r.slot_count = std::clamp(count, 1, STAFF_ROLL_MAX_LINES);
    frame_loop.game_mode = GAME_MODE_ROLL;
    system_word(S_MUSIC_ONCE) = 1;
    r.fast = 0;
    r.end_counter = 0;
    r.frozen = 0;
}

// Picture soft images are only forgotten, not deleted, since they are borrowed from the picture
// cache. A non-zero end_counter also makes add_staff_roll_line refuse lines.
void end_staff_roll() {
    StaffRollState& r = staff_roll;
    for (StaffRollPicture& p : r.pictures)
        p.soft_image = -1;
    // The lines stop where they are; their graphs stay drawn until the fade ends.
    for (StaffRollLine& line : r.lines) {
        if (line.soft_image != -1) dxlib_delete_soft_image(line.soft_image);
        line.soft_image = -1;
    }
    r.end_counter = 1;
    fade_out_bgm(STAFF_ROLL_MUSIC_FADE_STEP);
}

void add_staff_roll_line(std::string_view text) {
    StaffRollState& r = staff_roll;
    // Cleared first so each request is answered once, even when the line is refused.
    r.roll_needs_line = 0;
    if (r.end_counter != 0 || r.slot_count < 1) return;
    // The slot after the newest is taken and freed, so a full ring drops its oldest line; an empty
    // text leaves that slot empty.
    r.newest = (r.newest + 1) % r.slot_count;
    StaffRollLine& line = r.lines[r.newest];
    free_line(line);
    if (text.empty()) return;
    const int32_t char_width = config.config_slots[SLOT_WINDOW0_CHAR_WIDTH];
    // With 10 bytes of text and char_width 24: 10*24/2 + 20 = 140 pixels, placed at centre_x - 70.
    // The 64-bit product cannot overflow before the clamp.
    const int64_t wide = static_cast<int64_t>(text.size()) * char_width / 2 + 20;
    const int32_t width = static_cast<int32_t>(std::clamp<int64_t>(wide, 1, kMaxImageSide));
    line.soft_image = dxlib_make_soft_image(width, r.line_height);
    if (line.soft_image == -1) return;  // a line height of 0: nothing to show
    dxlib_fill_soft_image(line.soft_image, 0, 0, 0, 0);
    draw_text_into_image(text, 0, 0, line.soft_image, char_width - 2);
    line.graph = dxlib_create_graph_from_soft_image(line.soft_image);
    line.y = STAFF_ROLL_START_Y;
    line.x = r.centre_x - width / 2;
    line.alpha = 1;
}

void show_staff_roll_picture(std::string_view name) {
    StaffRollState& r = staff_roll;
    // The new picture takes the other slot and fades in from 0 while the previous one, now the
    // other, fades out.
    r.current_picture = 1 - r.current_picture;
    StaffRollPicture& p = r.pictures[r.current_picture];
    int32_t w = 0, h = 0;
    p.soft_image = load_graphic(name, &w, &h);
    if (p.graph != -1) dxlib_delete_graph(p.graph);
    p.graph = dxlib_create_graph_from_soft_image(p.soft_image);
    p.alpha = 0;
}

void freeze_staff_roll() {
    staff_roll.frozen = 1;
}

void update_staff_roll() {
    StaffRollState& r = staff_roll;
    int32_t& skipped = frame_state.skipped_frames;
    int32_t steps = STAFF_ROLL_FAST_STEPS;
    // Normally one step plus every skipped frame, so the roll keeps time when frames drop. A
    // click's fast mode runs 30 steps instead and leaves the skip count alone, but only until the
    // end fade starts.
    if (r.fast == 0 || r.end_counter != 0) {
        steps = 1 + std::max(skipped, 0);
        skipped = 0;
    }
    for (int32_t i = 0; i < steps; ++i)
        roll_step();
    if (r.end_counter != 0) r.roll_needs_line = 0;
}

void draw_staff_roll() {
    StaffRollState& r = staff_roll;
    // Nothing but the roll is drawn in this mode, so a transition or quake started during
    // it would never run its course and would hold the game for good: it ends at once.
    if (transitions.effect_running != 0 || transitions.kind != 0) {
        end_transition();
        quake.type = 0;
        quake.count = 0;
    }
    // f is 256 while running; from end_counter 1 it is 255 and falls one a frame to 0. A line of
    // alpha 200 at f 128 draws at 100.
    int32_t f = STAFF_ROLL_FADE_FRAMES;
    if (r.end_counter != 0) {
        f = std::max(STAFF_ROLL_FADE_FRAMES - r.end_counter, 0);
        ++r.end_counter;
    }
    const int32_t lx = frame_state.letterbox_x;
    const int32_t ly = frame_state.letterbox_y;
    dxlib_set_draw_blend_mode(kBlendAlpha, f * r.pictures[0].alpha / 256);
    dxlib_draw_graph(lx, ly, r.pictures[0].graph, 0);
    dxlib_set_draw_blend_mode(kBlendAlpha, f * r.pictures[1].alpha / 256);
    dxlib_draw_graph(lx, ly, r.pictures[1].graph, 1);
    for (int32_t i = 0; i < r.slot_count; ++i) {
        const StaffRollLine& line = r.lines[i];
        if (line.graph == -1) continue;
        dxlib_set_draw_blend_mode(kBlendAlpha, f * line.alpha / 256);
        dxlib_draw_graph(lx + line.x, ly + line.y, line.graph, 1);
    }
    dxlib_set_draw_blend_mode(kBlendAlpha, 255);
    if (f != 0) return;

    for (StaffRollPicture& p : r.pictures)
        p = StaffRollPicture{};
    flush_picture_cache(0);
    rebuild_graphs(REBUILD_PARTIAL);
    // Every graph is void now; the lines left are let go.
    for (StaffRollLine& line : r.lines) {
        if (line.soft_image != -1) dxlib_delete_soft_image(line.soft_image);
        line = StaffRollLine{};
    }
    // Back to adventure mode, with the script's wait cleared so it runs on past the roll.
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    system_word(S_MUSIC_ONCE) = 0;
    r.end_counter = 0;
    script_state.wait_state = WAIT_NONE;
}

void staff_roll_on_click(int32_t) {
    // Clicks only speed the roll up once the game has been cleared; fast stays set until the next
    // start.
    if (test_global_flag(E_GAME_CLEARED)) staff_roll.fast = 1;
}

namespace {

// Behind the roll the script feeds it a line when it asks for one.
void staff_roll_on_frame() {
    if (staff_roll.roll_needs_line != 0) run_script_step(0);
    update_staff_roll();
}

}  // namespace

// A reset leaves the roll running: it ends itself.
const ScreenHandlerSet kStaffRollScreen = {
    .frame = staff_roll_on_frame,
    .click = takes<staff_roll_on_click>,
    .draw = draw_staff_roll,
    .flags = SCREEN_DRAWN_ALONE,
};

}  // namespace vesk
