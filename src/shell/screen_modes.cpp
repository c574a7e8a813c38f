/*
 * Switches between window, maximised and full-screen display and keeps the dependent state in
 * step: the display size and letterbox offsets in frame_state, the window stretch rate, the
 * letterbox flags and the window menu. set_screen_mode sends each request to one enter_ routine,
 * which first leaves the current mode. It then sets the graphics mode, rebuilds the graphics,
 * rereads the refresh rate, stores the mode in the registry and recomputes the letterbox flags.
 * widen_to_desktop_aspect supplies the widened sizes that maximised and full-screen use.
 */
#include "shell/screen_modes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/kit.h"
#include "platform/window_menu.h"
#include "scene/picture_store.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/frame_state.h"

namespace vesk {

ScreenModeState screen_modes;

namespace {

constexpr int kMaxDisplayModes = 1000;

int32_t& screen_mode() {
    return config.screen_mode;
}

void update_letterbox_flags() {
    // For example, a letterbox_x of 106 with letterbox_y 0 gives just LETTERBOX_SIDES.
    screen_modes.letterbox_flags = (frame_state.letterbox_x != 0 ? LETTERBOX_SIDES : 0) |
                                   (frame_state.letterbox_y != 0 ? LETTERBOX_TOP_BOTTOM : 0);
}

// 32 bits, else 16: 0, or -1 when neither is accepted.
int request_graph_mode(int width, int height) {
    if (dxlib_set_graph_mode(width, height, 32, 60) == 0) return 0;
    return dxlib_set_graph_mode(width, height, 16, 60) == 0 ? 0 : -1;
}

void set_window_rate(double rate) {
    screen_modes.window_rate = rate;
    dxlib_set_window_extend_rate(rate, -1.0);
}

// The maximised window has hidden nothing here (the platform covers the desktop without
// touching any panel), so there is no taskbar to show again.
void leave_maximized() {
    if (screen_mode() != SCREEN_MODE_MAXIMIZED) return;
    FrameState& f = frame_state;
    if (f.display_width != f.game_width || f.display_height != f.game_height) {
        request_graph_mode(f.game_width, f.game_height);
        f.display_width = f.game_width;
        f.display_height = f.game_height;
    }
    f.letterbox_x = f.letterbox_y = 0;
    screen_modes.letterbox_flags = 0;
    set_window_rate(work_area_window_rate());
}

void leave_full_screen() {
    dxlib_set_window_style_mode(0);
    // On result 0 only the graph mode is reset; on -1 or -2 the switch to window mode is tried
    // again after it; any other result does neither.
    int r = dxlib_change_window_mode(1);
    if (r == 0) {
        request_graph_mode(frame_state.game_width, frame_state.game_height);
    } else if (r == -1 || r == -2) {
        request_graph_mode(frame_state.game_width, frame_state.game_height);
        dxlib_change_window_mode(1);
    }
}

// The display mode for the full screen; false when none fits.
bool choose_full_screen_size(int32_t* width, int32_t* height) {
    const FrameState& f = frame_state;
    // A configured full-screen width wins, and its height is taken as it is.
    if (config.fullscreen_width != 0) {
        *width = config.fullscreen_width;
        *height = config.fullscreen_height;
        return true;
    }
    if (f.game_width == 800 && f.game_height == 600) {
        *width = 800;
        *height = 600;
        return true;
    }
    std::vector<DisplayMode> modes;
    DisplayMode m{};
    for (int i = 0; i < kMaxDisplayModes && dxlib_get_display_mode(i, &m) == 0; ++i)
        modes.push_back(m);
    int32_t tw = f.game_width, th = f.game_height;
    widen_to_desktop_aspect(f.game_width, f.game_height, f.desktop_width, f.desktop_height, &tw,
                            &th);
    // First an exact match for the widened size, 32-bit modes before 16-bit ones.
    for (int bits : {32, 16}) {
        for (const DisplayMode& d : modes) {
            if (d.width == tw && d.height == th && d.bits == bits) {
                *width = tw;
                *height = th;
                return true;
            }
        }
    }
    // Otherwise a mode at least the target size but under twice it in each dimension. Each
    // accepted mode narrows the bounds, so a later one must be smaller in both. For a target of
    // 853x480, 1280x720 is accepted and 1024x768 then fails on height. This pass ignores bit
    // depth.
    int64_t bw = 2 * int64_t{tw}, bh = 2 * int64_t{th};
    bool found = false;
    for (const DisplayMode& d : modes) {
        if (d.width >= tw && d.height >= th && d.width < bw && d.height < bh) {
            bw = d.width;
            bh = d.height;
            found = true;
        }
    }
    if (!found) return false;
    *width = static_cast<int32_t>(bw);
    *height = static_cast<int32_t>(bh);
    return true;
}

int32_t enter_window_mode() {
    dxlib_set_window_style_mode(0);
    if (screen_mode() == SCREEN_MODE_FULL)
        leave_full_screen();
    else if (screen_mode() == SCREEN_MODE_MAXIMIZED)
        leave_maximized();
    frame_state.letterbox_x = frame_state.letterbox_y = 0;
    // The mode must be WINDOW before build_window_menu(1), which adds items only in window mode.
    screen_mode() = SCREEN_MODE_WINDOW;
    build_window_menu(1);
    rebuild_graphs(REBUILD_FULL);
    read_refresh_rate();
    store_screen_mode(SCREEN_MODE_WINDOW);
    update_letterbox_flags();
    return 0;
}

int32_t enter_maximized() {
    if (screen_mode() == SCREEN_MODE_FULL) leave_full_screen();
    FrameState& f = frame_state;
    f.letterbox_x = f.letterbox_y = 0;
    int32_t widened =
        widen_to_desktop_aspect(f.game_width, f.game_height, f.desktop_width, f.desktop_height,
                                &f.display_width, &f.display_height);
    // For example, 640x480 widened to 853 gives letterbox_x = (853 - 640) / 2 = 106.
    if (widened == 1)
        f.letterbox_x = (f.display_width - f.game_width) / 2;
    else if (widened == 2)
        f.letterbox_y = (f.display_height - f.game_height) / 2;
    // On failure the function returns 1 with the offsets already changed and the mode not
    // switched.
    if (request_graph_mode(f.display_width, f.display_height) != 0) {
        update_letterbox_flags();
        return 1;
    }
    dxlib_set_window_style_mode(2);
    dxlib_set_window_position(0, 0);
    // Called while the mode is still WINDOW, this empties the menu and greys saving and loading.
    build_window_menu(0);
    dxlib_set_mouse_disp(1);
    screen_mode() = SCREEN_MODE_MAXIMIZED;
    rebuild_graphs(REBUILD_FULL);
    double by_width = static_cast<double>(f.desktop_width) / f.display_width;
    double by_height = static_cast<double>(f.desktop_height) / f.display_height;
    // Unwidened, the two ratios differ by under 5 percent: the smaller keeps all of the game
    // on the desktop.
    set_window_rate(widened == 2   ? by_height
                    : widened == 1 ? by_width
                                   : std::min(by_width, by_height));
    read_refresh_rate();
    store_screen_mode(SCREEN_MODE_MAXIMIZED);
    update_letterbox_flags();
    return 0;
}

// A failed full-screen switch ends in window mode at the game size. `both_depths` false
// asks for 32 bits only.
int32_t fall_back_to_window(bool both_depths) {
    const FrameState& f = frame_state;
    if (both_depths)
        request_graph_mode(f.game_width, f.game_height);
    else
        dxlib_set_graph_mode(f.game_width, f.game_height, 32, 60);
    dxlib_change_window_mode(1);
    screen_mode() = SCREEN_MODE_WINDOW;
    rebuild_graphs(REBUILD_FULL);
    build_window_menu(1);
    read_refresh_rate();
    store_screen_mode(SCREEN_MODE_WINDOW);
    update_letterbox_flags();
    return 1;
}

int32_t enter_full_screen(int32_t mode) {
    leave_maximized();
    FrameState& f = frame_state;
    f.letterbox_x = f.letterbox_y = 0;
    set_window_rate(1.0);
    int32_t dw = 0, dh = 0;
    // Returns 1 with the window left at rate 1.0 after leaving maximised mode.
    if (!choose_full_screen_size(&dw, &dh)) return 1;
    f.display_width = dw;
    f.display_height = dh;
    // When entering full screen fails, the code goes back to window mode, sets the graph mode
    // unless the desktop is already that size, and tries once more.
    if (dxlib_change_window_mode(0) == 0) {
        if (request_graph_mode(dw, dh) != 0) return fall_back_to_window(true);
    } else {
        dxlib_change_window_mode(1);
        if (f.desktop_width != dw || f.desktop_height != dh) {
            if (request_graph_mode(dw, dh) != 0) return fall_back_to_window(false);
        }
        if (dxlib_change_window_mode(0) != 0) return fall_back_to_window(false);
    }
    build_window_menu(0);
    dxlib_set_mouse_disp(1);
    screen_mode() = mode;
    rebuild_graphs(REBUILD_FULL);
    // Centres the game on a larger display; a display no larger than the game gives offset 0.
    f.letterbox_x = dw > f.game_width ? (dw - f.game_width) / 2 : 0;
    f.letterbox_y = dh > f.game_height ? (dh - f.game_height) / 2 : 0;
    read_refresh_rate();
    store_screen_mode(mode);
    update_letterbox_flags();
    return 0;
}

}  // namespace

void build_window_menu(int32_t items) {
    dxlib_reset_menu();
    if (screen_mode() != SCREEN_MODE_WINDOW) return;
    if (items == 1) {
        dxlib_add_menu_item("", MENU_EXIT);
        dxlib_add_menu_item("", MENU_SAVE);
        dxlib_add_menu_item("", MENU_LOAD);
        dxlib_add_menu_item("", MENU_SETTINGS);
        dxlib_add_menu_item(MENU_EXIT, MENU_TO_TITLE);
        dxlib_add_menu_item(MENU_EXIT, MENU_QUIT_GAME);
        // The end-recollection item appears only in saving mode 2.
        if (system_word(S_SAVING_MODE) == 2) dxlib_add_menu_item(MENU_EXIT, MENU_END_RECOLLECTION);
        bool standard = screen_modes.window_rate != 1.0;
        if (standard) dxlib_add_menu_item("", MENU_STANDARD_SIZE);
        dxlib_add_menu_item("", MENU_MAXIMIZE);
        screen_modes.standard_size_item_shown = standard ? 1 : 0;
    }
    // Any saving mode other than 1 greys saving and loading, whichever items were added.
    if (system_word(S_SAVING_MODE) != 1) {
        dxlib_set_menu_item_enable(MENU_SAVE, 0);
        dxlib_set_menu_item_enable(MENU_LOAD, 0);
    }
}

void store_screen_mode(int32_t mode) {
    write_registry_int(open_game_registry(), config.settings_registry_section, "CFG_SCR", mode);
}

double work_area_window_rate() {
    const int64_t wanted = int64_t{frame_state.game_height} + 64;
    int x = 0, y = 0, width = 0, height = 0;
    // A work area that reads as empty says nothing: the window keeps the game's size.
    if (dxlib_get_work_area(&x, &y, &width, &height) != 0 || height <= 0 || height >= wanted)
        return 1.0;
    return static_cast<double>(height) / static_cast<double>(wanted);
}

void read_refresh_rate() {
    system_word(S_REFRESH_RATE) = dxlib_get_refresh_rate();
}

int32_t scale_for_dpi(int32_t n) {
    int dpi = dxlib_get_dpi();
    if (dpi < 1) return n;
    // For example, n = 120 at 144 dots per inch gives 120 * 96 / 144 = 80.
    return static_cast<int32_t>(int64_t{n} * 96 / dpi);
}

int32_t widen_to_desktop_aspect(int32_t game_width, int32_t game_height, int32_t desktop_width,
                                int32_t desktop_height, int32_t* width, int32_t* height) {
    *width = game_width;
    *height = game_height;
    if (game_width < 1 || game_height < 1 || desktop_width < 1 || desktop_height < 1) return 0;
    double a = static_cast<double>(desktop_width) / desktop_height;
    double g = static_cast<double>(game_width) / game_height;
    // The aspect difference in hundredths, truncated toward zero; for 1920x1080 against 640x480,
    // 1.777 - 1.333 gives 44.
    auto d = static_cast<int64_t>((a - g) * 100);
    if (d > -5 && d < 5) return 0;
    if (a > g) {
        *width = static_cast<int32_t>(std::trunc(game_width * a / g + 0.5));
        return 1;
    }
    *height = static_cast<int32_t>(std::trunc(game_height * g / a + 0.5));
    return 2;
}

int32_t set_screen_mode(int32_t mode) {
    // Asking for the current mode does nothing and reports success.
    if (mode == screen_mode()) return 0;
    switch (mode) {
        case SCREEN_MODE_WINDOW:
            return enter_window_mode();
        case SCREEN_MODE_MAXIMIZED:
            return enter_maximized();
        default:
            // Any value other than WINDOW or MAXIMIZED goes to full screen and is stored as
            // config.screen_mode as it was passed.
            return enter_full_screen(mode);
    }
}

}  // namespace vesk
