#include "platform/kit.h"

#include <SDL.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/encoding.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/movies.h"
#include "platform/soft_image.h"
#include "platform/window_menu.h"
#include "platform/window_surface.h"

namespace vesk {

KitState kit_state;

namespace {

using Clock = std::chrono::steady_clock;

// The SDL side of the kit; empty headless.
struct KitWindow {
    bool video_up = false;
    SDL_Window* window = nullptr;
    // Without a graphics device the kit paints the window surface itself and there is no
    // renderer; with one (or a surface it cannot paint) a renderer presents a streaming
    // texture.
    bool paint_surface = false;
    std::vector<SDL_Rect> painted;  // window rectangles of the last partial paint
    // Where the back buffer lives in the window surface, null while in memory of its own;
    // the window's size when it moved there.
    uint32_t* back_buffer_place = nullptr;
    int place_width = 0;
    int place_height = 0;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0;
    int texture_height = 0;
    SDL_Texture* strip_texture = nullptr;
    int strip_texture_width = 0;
    int strip_texture_height = 0;
    // Client size the kit last asked for; any other size came from the player.
    int asked_width = 0;
    int asked_height = 0;
    bool player_resized = false;
    double player_rate = 1.0;
    int player_width = 0;  // headless: the simulated client size after a resize
    int player_height = 0;
    Clock::time_point last_flip{};
    bool vsync = false;  // the renderer's present waits for the vertical blank
    // The window must be presented again although the back buffer did not change (it was
    // exposed or resized, the menu strip changed), and the whole texture must be filled.
    bool must_present = true;
    bool texture_stale = true;
};
KitWindow win;

const Clock::time_point clock_epoch = Clock::now();

// Display modes of the headless display.
constexpr DisplayMode kHeadlessModes[] = {
    {640, 480, 32},  {800, 600, 32},   {1024, 768, 32},  {1280, 720, 32},
    {1280, 960, 32}, {1280, 1024, 32}, {1920, 1080, 32}, {640, 480, 16},
    {800, 600, 16},  {1024, 768, 16},  {1280, 720, 16},  {1920, 1080, 16},
};

bool has_window() {
    return win.window != nullptr;
}

// Full screen, or the borderless maximised window (frame style 2): either way the window
// covers the desktop and the back buffer is scaled into it.
bool covers_desktop() {
    return !kit_state.windowed || kit_state.window_style == 2;
}

bool ensure_video() {
    if (kit_state.headless) return false;
    if (!win.video_up) win.video_up = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    return win.video_up;
}

int display_index() {
    if (has_window()) {
        int i = SDL_GetWindowDisplayIndex(win.window);
        if (i >= 0) return i;
    }
    return 0;
}

// Client size of the window in window mode: the back buffer at the stretch rate, plus the
// strip above it.
void window_mode_client_size(int* w, int* h) {
    *w = std::max(1, static_cast<int>(std::lround(kit_state.screen_width * kit_state.extend_x)));
    *h = std::max(1, static_cast<int>(std::lround(kit_state.screen_height * kit_state.extend_y))) +
         kit_state.strip_height;
}

void apply_window_size() {
    win.player_resized = false;
    window_mode_client_size(&win.asked_width, &win.asked_height);
    if (has_window() && !covers_desktop())
        SDL_SetWindowSize(win.window, win.asked_width, win.asked_height);
}

// Current client size (headless: the size the window would have).
void client_size(int* w, int* h) {
    if (has_window()) {
        if (win.renderer && SDL_GetRendererOutputSize(win.renderer, w, h) == 0) return;
        SDL_GetWindowSize(win.window, w, h);
        return;
    }
    if (covers_desktop()) {
        dxlib_get_desktop_size(w, h);
    } else if (win.player_resized) {
        *w = win.player_width;
        *h = win.player_height;
    } else {
        window_mode_client_size(w, h);
    }
}

int strip_rows() {
    return kit_state.windowed ? kit_state.strip_height : 0;
}

// Where the back buffer shows inside a client area of cw x ch: scaled with its aspect kept,
// centred, black bars around it.
SDL_Rect game_rect_in(int cw, int ch) {
    int top = std::min(strip_rows(), ch);
    int aw = cw, ah = ch - top;
    int sw = std::max(kit_state.screen_width, 1), sh = std::max(kit_state.screen_height, 1);
    SDL_Rect r;
    if (static_cast<int64_t>(aw) * sh <= static_cast<int64_t>(ah) * sw) {
        r.w = aw;
        r.h = static_cast<int>(static_cast<int64_t>(aw) * sh / sw);
    } else {
        r.h = ah;
        r.w = static_cast<int>(static_cast<int64_t>(ah) * sw / sh);
    }
    r.x = (aw - r.w) / 2;
    r.y = top + (ah - r.h) / 2;
    return r;
}

SDL_Rect game_rect() {
    int cw = 0, ch = 0;
    client_size(&cw, &ch);
    return game_rect_in(cw, ch);
}

void note_client_size(int w, int h) {
    if (covers_desktop()) return;
    // Our own resizes come back as events too, sometimes after an older size (leaving full
    // screen): only the latest size counts.
    win.player_resized = w != win.asked_width || h != win.asked_height;
    if (!win.player_resized) return;
    int sw = std::max(kit_state.screen_width, 1), sh = std::max(kit_state.screen_height, 1);
    int ah = std::max(h - kit_state.strip_height, 1);
    win.player_rate = std::min(static_cast<double>(w) / sw, static_cast<double>(ah) / sh);
}

void destroy_textures() {
    if (win.texture) SDL_DestroyTexture(win.texture);
    if (win.strip_texture) SDL_DestroyTexture(win.strip_texture);
    win.texture = win.strip_texture = nullptr;
    win.texture_width = win.texture_height = 0;
    win.strip_texture_width = win.strip_texture_height = 0;
}

bool make_texture(int w, int h) {
    if (win.texture && win.texture_width == w && win.texture_height == h) return true;
    SDL_Texture* t =
        SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (t == nullptr) return false;
    if (win.texture) SDL_DestroyTexture(win.texture);
    win.texture = t;
    win.texture_width = w;
    win.texture_height = h;
    win.texture_stale = true;
    win.must_present = true;
    return true;
}

void present_strip() {
    int rows = strip_rows();
    int w = 0, h = 0;
    if (rows <= 0 || dxlib_get_soft_image_size(kit_state.strip_image, &w, &h) != 0) return;
    if (win.strip_texture_width != w || win.strip_texture_height != h) {
        if (win.strip_texture) SDL_DestroyTexture(win.strip_texture);
        win.strip_texture = SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB888,
                                              SDL_TEXTUREACCESS_STREAMING, w, h);
        win.strip_texture_width = win.strip_texture ? w : 0;
        win.strip_texture_height = win.strip_texture ? h : 0;
    }
    if (win.strip_texture == nullptr) return;
    // A grey strip image has one byte a pixel; only 32-bit ones are shown.
    if (dxlib_get_soft_image_format(kit_state.strip_image) == static_cast<int>(PixelFormat::grey))
        return;
    SDL_UpdateTexture(win.strip_texture, nullptr,
                      dxlib_get_soft_image_pixels(kit_state.strip_image),
                      dxlib_get_soft_image_pitch(kit_state.strip_image));
    int cw = 0, ch = 0;
    client_size(&cw, &ch);
    SDL_Rect dst = {0, 0, cw, rows};
    SDL_RenderCopy(win.renderer, win.strip_texture, nullptr, &dst);
}

void present_overlay() {
    int w = 0, h = 0;
    if (!kit_state.windowed || dxlib_get_soft_image_size(kit_state.overlay_image, &w, &h) != 0 ||
        dxlib_get_soft_image_format(kit_state.overlay_image) == static_cast<int>(PixelFormat::grey))
        return;
    SDL_Texture* t =
        SDL_CreateTexture(win.renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (t == nullptr) return;
    SDL_UpdateTexture(t, nullptr, dxlib_get_soft_image_pixels(kit_state.overlay_image),
                      dxlib_get_soft_image_pitch(kit_state.overlay_image));
    SDL_Rect dst = {kit_state.overlay_x, kit_state.overlay_y, w, h};
    SDL_RenderCopy(win.renderer, t, nullptr, &dst);
    SDL_DestroyTexture(t);
}

// Through the renderer: the changed back-buffer rectangles go into the texture, and the
// whole window is drawn and presented again.
void present_with_renderer(const ScreenRect* changed, int count) {
    int sw = 0, sh = 0;
    dxlib_get_draw_screen_size(&sw, &sh);
    SDL_SetRenderDrawColor(win.renderer, 0, 0, 0, 255);
    SDL_RenderClear(win.renderer);
    if (sw > 0 && make_texture(sw, sh)) {
        if (win.texture_stale) {
            SDL_UpdateTexture(win.texture, nullptr, draw_screen_pixels(), sw * 4);
            win.texture_stale = false;
        } else {
            for (int i = 0; i < count; ++i) {
                const ScreenRect& c = changed[i];
                const SDL_Rect r = {c.x, c.y, c.width, c.height};
                const uint8_t* first =
                    draw_screen_pixels() + (static_cast<size_t>(c.y) * sw + c.x) * 4;
                SDL_UpdateTexture(win.texture, &r, first, sw * 4);
            }
        }
        SDL_Rect dst = game_rect();
        SDL_RenderCopy(win.renderer, win.texture, nullptr, &dst);
    }
    present_strip();
    present_overlay();
    SDL_RenderPresent(win.renderer);
}

// Moves the back buffer to `place` in the window surface, or with null into its own memory.
void place_back_buffer(uint32_t* place) {
    if (place == win.back_buffer_place) return;
    move_draw_screen(place);
    win.back_buffer_place = place;
    if (place) SDL_GetWindowSize(win.window, &win.place_width, &win.place_height);
}

// SDL frees the window surface in the SDL_GetWindowSurface that follows a size change, which
// it reports as SIZE_CHANGED: the back buffer leaves the surface first, while its pixels are
// still there. A watch sees the report as SDL makes it, wherever the events are pumped.
int watch_surface_changes(void*, SDL_Event* e) {
    if (e->type == SDL_WINDOWEVENT && e->window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
        place_back_buffer(nullptr);
    return 0;
}

// Into the window surface: only where the picture changed is painted and sent to the
// display. A window that must be shown again, or a new surface (SDL makes one when the
// window's size changes; ours carry a mark), is painted and sent whole. While the window
// shows the back buffer unscaled and uncovered, the back buffer lives in the surface, so
// that its draws need no copy.
void present_on_surface(const ScreenRect* changed, int count, bool whole) {
    if (win.back_buffer_place) {  // the same, should SDL not have reported it
        int w = 0, h = 0;
        SDL_GetWindowSize(win.window, &w, &h);
        if (w != win.place_width || h != win.place_height) place_back_buffer(nullptr);
    }
    SDL_Surface* s = SDL_GetWindowSurface(win.window);
    if (!window_surface_usable(s)) {
        win.must_present = true;
        return;
    }
    whole = whole || s->userdata != &win;
    s->userdata = &win;
    WindowPicture picture;
    picture.game = game_rect_in(s->w, s->h);
    picture.strip_rows = strip_rows();
    picture.strip_image = kit_state.strip_image;
    if (kit_state.windowed) {
        picture.overlay_image = kit_state.overlay_image;
        picture.overlay_x = kit_state.overlay_x;
        picture.overlay_y = kit_state.overlay_y;
    }
    uint32_t* place = back_buffer_place(s, picture);
    whole = whole || place != win.back_buffer_place;
    place_back_buffer(place);
    picture.game_in_surface = place != nullptr;
    int sent = 0;
    if (whole) {
        paint_whole_window(s, picture);
        sent = SDL_UpdateWindowSurface(win.window);
    } else {
        paint_window_changes(s, picture, changed, count, win.painted);
        if (win.painted.empty()) return;
        sent = SDL_UpdateWindowSurfaceRects(win.window, win.painted.data(),
                                            static_cast<int>(win.painted.size()));
    }
    // A surface that went stale meanwhile: the next flip paints the new one whole.
    if (sent != 0) win.must_present = true;
}

// `changed` are the back-buffer rectangles that changed since the last present; `whole`
// asks for all of the window to be shown again.
void present(const ScreenRect* changed, int count, bool whole) {
    if (win.paint_surface)
        present_on_surface(changed, count, whole);
    else
        present_with_renderer(changed, count);
}

void handle_event(const SDL_Event& e) {
    switch (e.type) {
        case SDL_QUIT:
            kit_state.closed = true;
            break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
                case SDL_WINDOWEVENT_FOCUS_GAINED:
                    kit_state.active = true;
                    break;
                case SDL_WINDOWEVENT_FOCUS_LOST:
                    kit_state.active = false;
                    break;
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                    note_client_size(e.window.data1, e.window.data2);
                    win.must_present = true;
                    break;
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_EXPOSED:
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                    win.must_present = true;
                    break;
                case SDL_WINDOWEVENT_CLOSE:
                    kit_state.closed = true;
                    break;
                default:
                    break;
            }
            break;
        case SDL_RENDER_DEVICE_RESET:
            // The textures went with the device; the back buffer and graphs live in memory.
            destroy_textures();
            signal_graphics_restored();
            win.must_present = true;
            break;
        case SDL_RENDER_TARGETS_RESET:
            win.texture_stale = true;
            win.must_present = true;
            break;
        default:
            break;
    }
    handle_input_event(e);
    if (kit_state.event_hook) kit_state.event_hook(e);
    if (e.type == SDL_DROPFILE) SDL_free(e.drop.file);
}

// Whether the machine has a graphics device. Without one OpenGL runs on a software
// rasteriser, which costs many times more for the one picture a frame than SDL's own software
// renderer on the X11 shared-memory framebuffer, in time, threads and memory.
bool has_graphics_device() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("card") || name.starts_with("renderD")) return true;
    }
    return false;
}

bool open_window() {
    if (!ensure_video()) return false;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    const bool accelerated = has_graphics_device();
    // The window's own framebuffer must not be drawn through OpenGL either.
    if (!accelerated) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    window_mode_client_size(&win.asked_width, &win.asked_height);
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (kit_state.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (kit_state.window_style != 0) flags |= SDL_WINDOW_BORDERLESS;
    if (covers_desktop()) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    int x = kit_state.position_set ? kit_state.window_x : SDL_WINDOWPOS_CENTERED;
    int y = kit_state.position_set ? kit_state.window_y : SDL_WINDOWPOS_CENTERED;
    win.window = SDL_CreateWindow(cp932_to_utf8(kit_state.title).c_str(), x, y, win.asked_width,
                                  win.asked_height, flags);
    if (win.window == nullptr) return false;
    // A renderer named in SDL_RENDER_DRIVER is used as asked.
    if (accelerated)
        win.renderer = SDL_CreateRenderer(win.window, -1,
                                          SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    else if (SDL_GetHint(SDL_HINT_RENDER_DRIVER) == nullptr)
        win.paint_surface = window_surface_usable(SDL_GetWindowSurface(win.window));
    if (win.paint_surface) SDL_AddEventWatch(watch_surface_changes, nullptr);
    if (!win.paint_surface) {
        if (win.renderer == nullptr)
            win.renderer = SDL_CreateRenderer(win.window, -1, SDL_RENDERER_SOFTWARE);
        if (win.renderer == nullptr ||
            !make_texture(kit_state.screen_width, kit_state.screen_height))
            return false;
        SDL_RendererInfo info;
        win.vsync = SDL_GetRendererInfo(win.renderer, &info) == 0 &&
                    (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    }
    win.must_present = true;
    SDL_ShowCursor(kit_state.mouse_visible ? SDL_ENABLE : SDL_DISABLE);
    SDL_ShowWindow(win.window);
    win.player_resized = false;
    win.last_flip = Clock::now();
    return true;
}

void close_window() {
    place_back_buffer(nullptr);
    if (win.paint_surface) SDL_DelEventWatch(watch_surface_changes, nullptr);
    destroy_textures();
    if (win.renderer) SDL_DestroyRenderer(win.renderer);
    if (win.window) SDL_DestroyWindow(win.window);
    win.renderer = nullptr;
    win.window = nullptr;
    win.paint_surface = false;
    win.vsync = false;
    if (win.video_up) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    win.video_up = false;
}

// Without vsync the loop is held at 60 Hz; with it, a present that returned early (a
// hidden window) is held at the display rate.
void limit_frame_rate() {
    const auto frame =
        std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(
            1000.0 / (win.vsync ? dxlib_get_refresh_rate() : 60)));
    const auto target = win.last_flip + frame;
    auto now = Clock::now();
    if (now + std::chrono::milliseconds(1) < target) {
        std::this_thread::sleep_until(target);
        now = Clock::now();
    }
    // Keep the cadence unless a whole frame was lost.
    win.last_flip = now - target < frame ? target : now;
}

// Closing the terminal that started the game sends a hang-up: it ends the game as a close
// request does, through the normal exit, so the system save is written and the temporary
// folder removed. A game started with the hang-up ignored (nohup) keeps it ignored, and a
// tool that handles it (vesk-replay) keeps its own handler.
volatile std::sig_atomic_t hangup_seen = 0;

void note_hangup(int) {
    hangup_seen = 1;
}

void catch_hangup() {
    struct sigaction now {};
    if (sigaction(SIGHUP, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) return;
    struct sigaction on_hangup {};
    on_hangup.sa_handler = note_hangup;
    sigemptyset(&on_hangup.sa_mask);
    on_hangup.sa_flags = SA_RESTART;
    sigaction(SIGHUP, &on_hangup, nullptr);
}

void take_hangup() {
    if (hangup_seen == 0) return;
    hangup_seen = 0;
    kit_state.closed = true;
}

}  // namespace

// --- preparation and start ---

int dxlib_set_headless(bool on) {
    if (kit_state.started) return -1;
    kit_state.headless = on;
    return 0;
}

bool dxlib_is_headless() {
    return kit_state.headless;
}

int dxlib_init() {
    if (kit_state.started) return 0;
    if (!resize_draw_screen(kit_state.screen_width, kit_state.screen_height)) return -1;
    kit_state.closed = false;
    kit_state.active = true;
    catch_hangup();
    if (!kit_state.headless && !open_window()) {
        close_window();
        release_draw_screen();
        return -1;
    }
    win.player_resized = false;
    window_mode_client_size(&win.asked_width, &win.asked_height);
    kit_state.started = true;
    return 0;
}

int dxlib_end() {
    close_all_movies();  // movies play on graphs, which end with the kit
    close_window();
    release_draw_screen();
    kit_state.started = false;
    kit_state.closed = false;
    return 0;
}

int dxlib_set_graph_mode(int width, int height, int bits, int /*refresh_rate*/) {
    if ((bits != 32 && bits != 16) || width < 1 || height < 1 || width > kMaxImageSide ||
        height > kMaxImageSide)
        return -1;
    if (kit_state.started) {
        if (win.renderer && !make_texture(width, height)) return -1;
        if (!resize_draw_screen(width, height)) return -1;
        win.back_buffer_place = nullptr;  // a new back buffer has memory of its own
        win.must_present = true;          // the bars around the picture move too
    }
    kit_state.screen_width = width;
    kit_state.screen_height = height;
    apply_window_size();
    return 0;
}

int dxlib_set_window_size_change_enable(int enable, int stretch) {
    kit_state.resizable = enable != 0;
    kit_state.stretch_to_window = stretch != 0;
    if (has_window())
        SDL_SetWindowResizable(win.window, kit_state.resizable ? SDL_TRUE : SDL_FALSE);
    return 0;
}

int dxlib_set_window_icon_id(int id) {
    // There are no executable resources here: the id is kept and the window keeps the
    // desktop's default icon.
    kit_state.icon_id = id;
    return 0;
}

int dxlib_set_window_text(std::string_view sjis_title) {
    kit_state.title.assign(sjis_title);
    if (has_window()) SDL_SetWindowTitle(win.window, cp932_to_utf8(kit_state.title).c_str());
    return 0;
}

int dxlib_set_always_run(int on) {
    kit_state.always_run = on != 0;
    return 0;
}

int dxlib_set_dialog_box_mode(int on) {
    kit_state.dialog_box_mode = on != 0;
    return 0;
}

int dxlib_set_menu_full_screen_hidden(int on) {
    kit_state.menu_full_screen_hidden = on != 0;
    return 0;
}

int dxlib_set_log_output(int) {
    return 0;
}

int dxlib_set_double_start_valid(int) {
    return 0;
}

int dxlib_set_archive_extension(std::string_view extension) {
    kit_state.archive_extension.assign(extension);
    return 0;
}

// --- window and screen modes ---

namespace {

// Puts the SDL window into the state kit_state asks for: covering the desktop, or a
// window at the back buffer's size and the stretch rate. -1 when SDL refuses.
int apply_window_cover(bool covered_before) {
    bool cover = covers_desktop();
    if (!has_window() || cover == covered_before) return 0;
    if (cover) {
        // Cover the display first: without a window manager the full-screen request alone
        // neither moves nor resizes the window.
        SDL_Rect r;
        if (SDL_GetDisplayBounds(display_index(), &r) == 0) {
            SDL_SetWindowPosition(win.window, r.x, r.y);
            SDL_SetWindowSize(win.window, r.w, r.h);
        }
    }
    if (SDL_SetWindowFullscreen(win.window, cover ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0)
        return -1;
    if (!cover) {
        apply_window_size();
        if (kit_state.position_set)
            SDL_SetWindowPosition(win.window, kit_state.window_x, kit_state.window_y);
        else
            SDL_SetWindowPosition(win.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    }
    return 0;
}

}  // namespace

int dxlib_change_window_mode(int windowed) {
    win.must_present = true;
    bool was_windowed = kit_state.windowed;
    bool covered = covers_desktop();
    kit_state.windowed = windowed != 0;
    if (apply_window_cover(covered) != 0) {
        kit_state.windowed = was_windowed;
        return -1;
    }
    if (kit_state.windowed) apply_window_size();
    return 0;
}

int dxlib_set_window_style_mode(int style) {
    win.must_present = true;
    bool covered = covers_desktop();
    kit_state.window_style = style;
    if (has_window()) SDL_SetWindowBordered(win.window, style == 0 ? SDL_TRUE : SDL_FALSE);
    apply_window_cover(covered);
    return 0;
}

int dxlib_set_window_position(int x, int y) {
    kit_state.position_set = true;
    kit_state.window_x = x;
    kit_state.window_y = y;
    if (has_window() && !covers_desktop()) SDL_SetWindowPosition(win.window, x, y);
    return 0;
}

int dxlib_set_window_extend_rate(double x_rate, double y_rate) {
    if (y_rate < 0) y_rate = x_rate;
    if (!(x_rate > 0) || !(y_rate > 0) || x_rate > 64 || y_rate > 64) return -1;
    kit_state.extend_x = x_rate;
    kit_state.extend_y = y_rate;
    apply_window_size();
    return 0;
}

double dxlib_get_window_extend_rate() {
    if (!kit_state.windowed) return 1.0;
    return win.player_resized ? win.player_rate : kit_state.extend_x;
}

int dxlib_set_mouse_disp(int show) {
    kit_state.mouse_visible = show != 0;
    if (has_window()) SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return 0;
}

int dxlib_get_active_flag() {
    return kit_state.headless || kit_state.active ? 1 : 0;
}

int dxlib_get_desktop_size(int* width, int* height) {
    int w = kit_state.headless_desktop_width, h = kit_state.headless_desktop_height;
    if (ensure_video()) {
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(display_index(), &m) != 0) return -1;
        w = m.w;
        h = m.h;
    } else if (!kit_state.headless) {
        return -1;
    }
    if (width) *width = w;
    if (height) *height = h;
    return 0;
}

int dxlib_get_work_area(int* x, int* y, int* width, int* height) {
    SDL_Rect r = {0, 0, kit_state.headless_desktop_width, kit_state.headless_work_height};
    if (ensure_video()) {
        if (SDL_GetDisplayUsableBounds(display_index(), &r) != 0) return -1;
    } else if (!kit_state.headless) {
        return -1;
    }
    if (x) *x = r.x;
    if (y) *y = r.y;
    if (width) *width = r.w;
    if (height) *height = r.h;
    return 0;
}

int dxlib_get_display_mode_count() {
    if (kit_state.headless) return static_cast<int>(std::size(kHeadlessModes));
    if (!ensure_video()) return 0;
    return std::max(SDL_GetNumDisplayModes(display_index()), 0);
}

int dxlib_get_display_mode(int index, DisplayMode* mode) {
    if (index < 0 || index >= dxlib_get_display_mode_count() || mode == nullptr) return -1;
    if (kit_state.headless) {
        *mode = kHeadlessModes[index];
        return 0;
    }
    SDL_DisplayMode m;
    if (SDL_GetDisplayMode(display_index(), index, &m) != 0) return -1;
    int bits = static_cast<int>(SDL_BITSPERPIXEL(m.format));
    *mode = {m.w, m.h, bits >= 24 ? 32 : bits};
    return 0;
}

int dxlib_get_refresh_rate() {
    int rate = 60;
    if (ensure_video()) {
        SDL_DisplayMode m;
        if (SDL_GetCurrentDisplayMode(display_index(), &m) == 0) rate = m.refresh_rate;
    }
    return rate < 2 ? 60 : rate;
}

int dxlib_get_dpi() {
    return 96;
}

// --- frame ---

int dxlib_process_messages() {
    take_hangup();
    refresh_window_menu();
    if (has_window()) {
        SDL_Event e;
        while (SDL_PollEvent(&e))
            handle_event(e);
        // A kit that does not run in the background waits here until the window is active.
        while (!kit_state.always_run && !kit_state.active && !kit_state.closed) {
            if (SDL_WaitEventTimeout(&e, 100)) handle_event(e);
            take_hangup();
        }
    }
    return kit_state.closed ? -1 : 0;
}

int dxlib_screen_flip() {
    if (!kit_state.started) return -1;
    refresh_window_menu();
    // A picture equal to the one on screen is neither composed nor presented; the frame
    // limiter keeps the cadence all the same.
    ScreenRect changed[kMaxScreenChanges];
    const int count = take_screen_changes(changed);
    if (kit_state.headless) {
        if (count > 0) ++kit_state.presented_frames;
        kit_state.virtual_now += 16;
        kit_state.clock_reads = 0;
    } else {
        if (count > 0 || win.must_present) {
            const bool whole = win.must_present;
            win.must_present = false;
            present(changed, count, whole);
            ++kit_state.presented_frames;
        }
        limit_frame_rate();
        // Devices are read live, as the input layer's callers expect even in loops that
        // never call the message pump (blocking animations): take the pending events here
        // too. A close request stays latched for the next dxlib_process_messages.
        SDL_Event e;
        while (SDL_PollEvent(&e))
            handle_event(e);
    }
    if (kit_state.flip_hook) kit_state.flip_hook();
    return 0;
}

// --- clock ---

int dxlib_get_now_count() {
    if (kit_state.headless) {
        // Work between two flips takes no virtual time, but a loop that only watches the
        // clock (a script that never yields in its time slice) must still see it move.
        const uint32_t per_ms = std::max<uint32_t>(kit_state.headless_reads_per_ms, 1);
        if (++kit_state.clock_reads % per_ms == 0) ++kit_state.virtual_now;
        return static_cast<int>(kit_state.virtual_now & 0x7FFFFFFFu);
    }
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - clock_epoch);
    return static_cast<int>(static_cast<uint64_t>(ms.count()) & 0x7FFFFFFFu);
}

int dxlib_get_date_time(DateTime* out) {
    if (out == nullptr) return -1;
    std::tm tm{};
    if (kit_state.headless) {
        // A fixed day, so that headless runs give the same texts each time.
        std::time_t t = 946684800 + kit_state.virtual_now / 1000;  // 2000-01-01 00:00:00
        gmtime_r(&t, &tm);
    } else {
        std::time_t t = std::time(nullptr);
        localtime_r(&t, &tm);
    }
    *out = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
    return 0;
}

int dxlib_sleep(int ms) {
    if (ms <= 0) return 0;
    if (kit_state.headless)
        kit_state.virtual_now += static_cast<uint32_t>(ms);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return 0;
}

// --- platform hooks ---

void set_kit_event_hook(void (*hook)(const SDL_Event& event)) {
    kit_state.event_hook = hook;
}

void set_kit_flip_hook(void (*hook)()) {
    kit_state.flip_hook = hook;
}

bool window_to_draw_screen(int window_x, int window_y, int* x, int* y) {
    SDL_Rect r = game_rect();
    auto map = [](int v, int origin, int shown, int size) {
        if (shown <= 0) return 0;
        int64_t d = static_cast<int64_t>(v - origin) * size;
        // Floor division, so points left of or above the picture stay negative.
        return static_cast<int>(d >= 0 ? d / shown : -((-d + shown - 1) / shown));
    };
    int bx = map(window_x, r.x, r.w, kit_state.screen_width);
    int by = map(window_y, r.y, r.h, kit_state.screen_height);
    if (x) *x = bx;
    if (y) *y = by;
    return bx >= 0 && by >= 0 && bx < kit_state.screen_width && by < kit_state.screen_height;
}

int set_window_strip(int height, int soft_image) {
    if (height < 0 || height > 1024) return -1;
    win.must_present = true;
    kit_state.strip_height = height;
    kit_state.strip_image = soft_image;
    apply_window_size();
    return 0;
}

int set_window_overlay(int soft_image, int x, int y) {
    if (soft_image != kit_state.overlay_image || x != kit_state.overlay_x ||
        y != kit_state.overlay_y)
        win.must_present = true;
    kit_state.overlay_image = soft_image;
    kit_state.overlay_x = x;
    kit_state.overlay_y = y;
    return 0;
}

void get_window_client_size(int* width, int* height) {
    int w = 0, h = 0;
    client_size(&w, &h);
    if (width) *width = w;
    if (height) *height = h;
}

void invalidate_window() {
    win.must_present = true;
}

void request_kit_close() {
    kit_state.closed = true;
}

void simulate_window_resize(int width, int height) {
    if (has_window()) {
        SDL_SetWindowSize(win.window, width, height);
        return;
    }
    win.player_width = width;
    win.player_height = height;
    note_client_size(width, height);
}

}  // namespace vesk
