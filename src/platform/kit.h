// The kit: the game window, screen modes, presentation of the back buffer, the message
// pump and the clock. With a window it runs on SDL; headless (chosen by the program before
// dxlib_init, never by engine code) it opens no window and uses no SDL video at all, and a
// virtual clock advances 16 ms with each flip and by the time of each sleep.
// Drawing and graphs are in platform/graphs.h, soft images in platform/soft_image.h.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

union SDL_Event;

namespace vesk {

struct DateTime {
    int year, month, day, hour, minute, second;
};

struct DisplayMode {
    int width, height, bits;
};

// Headless, every this many clock reads within one frame move the clock 1 ms (the default
// of kit_state.headless_reads_per_ms).
constexpr uint32_t kHeadlessReadsPerMs = 4096;

// Settings and state of the kit. Everything here is plain values; the SDL objects are
// private to the kit.
struct KitState {
    bool headless = false;
    bool started = false;    // between dxlib_init and dxlib_end
    bool closed = false;     // the window was closed or a close was requested
    bool active = true;      // the window has the input focus
    int screen_width = 640;  // requested graph mode (the back buffer's size)
    int screen_height = 480;
    bool windowed = true;
    int window_style = 0;    // 0 normal frame, any other value borderless
    bool resizable = false;  // the player may resize the frame
    bool stretch_to_window = true;
    double extend_x = 1.0;  // window stretch rate last set or accepted
    double extend_y = 1.0;
    bool position_set = false;
    int window_x = 0;
    int window_y = 0;
    std::string title;  // Shift-JIS
    int icon_id = 0;
    bool mouse_visible = true;
    bool always_run = false;
    bool dialog_box_mode = false;
    bool menu_full_screen_hidden = false;
    std::string archive_extension;
    int strip_height = 0;    // rows above the game area in window mode (the menu strip)
    int strip_image = -1;    // soft image shown in the strip, -1 none
    int overlay_image = -1;  // soft image shown over the client area (an open menu), -1 none
    int overlay_x = 0;       // its client position
    int overlay_y = 0;
    uint32_t virtual_now = 0;  // headless clock in milliseconds
    uint32_t clock_reads = 0;  // headless clock reads since the last flip
    // Flips that presented a new picture (headless: that would have); a flip whose picture
    // equals the one on screen presents nothing.
    uint64_t presented_frames = 0;
    // Headless display: desktop, work area and display modes.
    int headless_desktop_width = 1920;
    int headless_desktop_height = 1080;
    int headless_work_height = 1040;
    // Headless clock reads within one frame that move the clock 1 ms. Fuzzing lowers it, so
    // that a script that never yields runs fewer records a frame whatever each one costs.
    uint32_t headless_reads_per_ms = kHeadlessReadsPerMs;
    // Called for every SDL event the pump does not handle itself (input lives there).
    void (*event_hook)(const SDL_Event& event) = nullptr;
    // Called after every presented frame, main loop or not (headless runs count them).
    void (*flip_hook)() = nullptr;
};
extern KitState kit_state;

// --- preparation and start ---

// Chooses headless mode; only before dxlib_init (-1 after).
int dxlib_set_headless(bool on);
bool dxlib_is_headless();
// Starts the kit: the window (not headless) and the back buffer. 0, or -1 when the
// window cannot be made.
int dxlib_init();
// Closes the window and frees the back buffer and every graph. Soft images stay.
int dxlib_end();
// Back buffer of w x h; bits 32 or 16 (the compositor always works at 32). Before the
// start it only records the size. 0, or -1 for a bad size or depth.
int dxlib_set_graph_mode(int width, int height, int bits, int refresh_rate);
// Whether the player may resize the window frame, and whether the picture then stretches.
int dxlib_set_window_size_change_enable(int enable, int stretch);
int dxlib_set_window_icon_id(int id);
int dxlib_set_window_text(std::string_view sjis_title);
int dxlib_set_always_run(int on);
int dxlib_set_dialog_box_mode(int on);
int dxlib_set_menu_full_screen_hidden(int on);
int dxlib_set_log_output(int on);
int dxlib_set_double_start_valid(int on);
// Extension of the kit archives read in place of folders (the sound layer uses it).
int dxlib_set_archive_extension(std::string_view extension);

// --- window and screen modes ---

// 1 a window, 0 full screen (the back buffer scaled onto the whole display). 0 or -1.
int dxlib_change_window_mode(int windowed);
// 0 the normal frame, 2 the borderless maximised window (it covers the desktop, the back
// buffer scaled into it as in full screen), any other value a borderless window.
int dxlib_set_window_style_mode(int style);
int dxlib_set_window_position(int x, int y);
// Window size = back buffer x rate; a y rate below 0 follows the x rate. Rates of 0 or
// less are refused (-1).
int dxlib_set_window_extend_rate(double x_rate, double y_rate);
// The stretch rate: exactly the last value set while the player has not resized the
// window, the rate of the player's size after that, 1.0 in full screen.
double dxlib_get_window_extend_rate();
int dxlib_set_mouse_disp(int show);
// 1 while the window has the input focus (always 1 headless).
int dxlib_get_active_flag();
int dxlib_get_desktop_size(int* width, int* height);
// The desktop area not covered by panels.
int dxlib_get_work_area(int* x, int* y, int* width, int* height);
// Display mode `index` (0, 1, 2 ...); -1 past the last one.
int dxlib_get_display_mode(int index, DisplayMode* mode);
int dxlib_get_display_mode_count();
// The display's refresh rate in Hz; a rate below 2 reads as 60.
int dxlib_get_refresh_rate();
// Dots per inch of the screen: always 96.
int dxlib_get_dpi();

// --- frame ---

// Handles pending window events; 0, or -1 once the window is closed.
int dxlib_process_messages();
// Presents the back buffer (its contents stay) and waits for the vertical blank; without
// vsync, or when the picture did not change and nothing is presented, a frame limiter holds
// the display rate. Headless: the clock advances 16 ms.
int dxlib_screen_flip();

// --- clock ---

// Milliseconds, wrapping at 31 bits: use differences only.
int dxlib_get_now_count();
int dxlib_get_date_time(DateTime* out);
// Waits `ms` milliseconds; headless the clock advances by them at once.
int dxlib_sleep(int ms);

// --- platform hooks (input, menu strip, tools, tests) ---

// Installs the handler of SDL events the kit does not handle itself.
void set_kit_event_hook(void (*hook)(const SDL_Event& event));
// Installs the function called at the end of every dxlib_screen_flip; nullptr none.
void set_kit_flip_hook(void (*hook)());
// Window client position -> back-buffer position (letterbox and scaling undone). False
// when the point lies outside the game picture (the result is still computed).
bool window_to_draw_screen(int window_x, int window_y, int* x, int* y);
// Reserves `height` rows at the top of the window (window mode) showing `soft_image`.
int set_window_strip(int height, int soft_image);
// Shows `soft_image` unscaled over the client area at (x, y) in window mode; -1 none.
int set_window_overlay(int soft_image, int x, int y);
// The window's client size (headless: the size the window would have).
void get_window_client_size(int* width, int* height);
// The next flip presents even when the back buffer did not change (the window's own
// pictures, such as the menu strip, changed).
void invalidate_window();
// Makes the pump report the window as closed (headless runs, tests).
void request_kit_close();
// Headless: as if the player had resized the window client area to w x h.
void simulate_window_resize(int width, int height);

}  // namespace vesk
