// What a window shows after presents that send only what changed must equal what a fresh
// window shows for the same frame composed whole, through resizes, full screen, exposes and
// device resets. SDL's dummy video driver gives a window; the calls that hand the picture
// to the display are wrapped here, so that the test keeps the display's own copy of the
// window: what it holds is only what was sent.
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/graphs.h"
#include "platform/kit.h"
#include "platform/soft_image.h"
#include "platform/window_menu.h"
#include "test_support.h"

namespace {

// The display server's copy of the window. Pixels it never received hold kNever.
constexpr uint32_t kNever = 0xFF00FF;
struct Display {
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
    int sends = 0;          // calls that sent pixels
    int64_t sent = 0;       // pixels sent
    bool renderer = false;  // the window was presented through a renderer
} display;

void fit_display(int w, int h) {
    if (w == display.width && h == display.height) return;
    display.width = w;
    display.height = h;
    display.pixels.assign(static_cast<size_t>(w) * h, kNever);
}

void receive_from_surface(SDL_Window* window, const SDL_Rect* rects, int count) {
    SDL_Surface* s = SDL_GetWindowSurface(window);
    if (s == nullptr) return;
    fit_display(s->w, s->h);
    const SDL_Rect all = {0, 0, s->w, s->h};
    ++display.sends;
    for (int i = 0; i < count; ++i) {
        SDL_Rect r;
        if (!SDL_IntersectRect(rects ? &rects[i] : &all, &all, &r)) continue;
        display.sent += int64_t{r.w} * r.h;
        for (int y = r.y; y < r.y + r.h; ++y) {
            const auto* row = static_cast<const uint8_t*>(s->pixels) + y * s->pitch;
            for (int x = r.x; x < r.x + r.w; ++x) {
                uint32_t v;
                std::memcpy(&v, row + x * 4, 4);
                display.pixels[static_cast<size_t>(y) * s->w + x] = v & 0xFFFFFF;
            }
        }
    }
}

template <typename F>
F real(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static auto next = real<int (*)(SDL_Window*, const SDL_Rect*, int)>(__func__);
    const int result = next(window, rects, count);
    if (result == 0) receive_from_surface(window, rects, count);
    return result;
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static auto next = real<int (*)(SDL_Window*)>(__func__);
    const int result = next(window);
    if (result == 0) receive_from_surface(window, nullptr, 1);
    return result;
}

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static auto next = real<void (*)(SDL_Renderer*)>(__func__);
    int w = 0, h = 0;
    SDL_GetRendererOutputSize(renderer, &w, &h);
    fit_display(w, h);
    if (SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGB888, display.pixels.data(),
                             w * 4) == 0) {
        for (uint32_t& p : display.pixels)
            p &= 0xFFFFFF;
        ++display.sends;
        display.sent += int64_t{w} * h;
        display.renderer = true;
    }
    next(renderer);
}

namespace vesk {
namespace {

constexpr int kW = 160, kH = 90;

// How the kit presents: by itself into the window surface, or through SDL's software
// renderer (as it does when SDL_RENDER_DRIVER names one).
enum class Path { surface, renderer };

class WindowPresent : public ::testing::TestWithParam<Path> {
  protected:
    void SetUp() override {
        for (const char* name : {"SDL_VIDEODRIVER", "SDL_RENDER_DRIVER"}) {
            const char* v = std::getenv(name);
            saved_.push_back({name, v != nullptr, v ? v : ""});
        }
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        if (GetParam() == Path::renderer)
            ::setenv("SDL_RENDER_DRIVER", "software", 1);
        else
            ::unsetenv("SDL_RENDER_DRIVER");
    }
    void TearDown() override {
        close();
        for (const Saved& s : saved_) {
            if (s.set)
                ::setenv(s.name, s.value.c_str(), 1);
            else
                ::unsetenv(s.name);
        }
        dxlib_delete_all_soft_images();
    }

    // A fresh kit with a window at the game size; false when SDL has no video here.
    bool open() {
        close();
        display = Display{};
        if (dxlib_set_graph_mode(kW, kH, 32, 60) != 0 || dxlib_init() != 0) return false;
        dxlib_reset_menu();
        refresh_window_menu();
        // The graphs of the scene, drawn in every frame.
        background_ = graph(kW, kH, [](int x, int y) {
            return 0xFF000000u | (x * 3 & 0xFF) << 16 | (y * 5 & 0xFF) << 8 | ((x + y) & 0xFF);
        });
        sprite_ = graph(12, 10, [](int x, int y) {
            return static_cast<uint32_t>((x * 20 + 15) << 24) | (0x30C0F0u + y * 0x0A0000);
        });
        return true;
    }
    void close() { test::end_kit(); }

    // A graph of w x h whose pixel (x, y) is f(x, y) as 0xAARRGGBB.
    template <typename F>
    static int graph(int w, int h, F f) {
        const int si = dxlib_make_soft_image(w, h);
        uint8_t* p = dxlib_get_soft_image_pixels(si);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t v = f(x, y);
                std::memcpy(p + (y * w + x) * 4, &v, 4);
            }
        const int g = dxlib_create_graph_from_soft_image(si);
        dxlib_delete_soft_image(si);
        return g;
    }

    // Frame n of a scene as the renderer draws one: cleared, a background, a translucent
    // sprite moving on the left and a small patch changing colour on the right, apart, so
    // that a frame changes in two places.
    void draw(int n) {
        dxlib_set_draw_blend_mode(kBlendAlpha, 255);
        dxlib_clear_draw_screen();
        dxlib_draw_graph(0, 0, background_, 0);
        dxlib_draw_graph(9 + 7 * n, 21 + n, sprite_, 1);
        dxlib_draw_box(131, 70 - n, 137, 77, 0x204060u * (n + 1), 1);
    }
    void frame(int n) {
        draw(n);
        ASSERT_EQ(dxlib_screen_flip(), 0);
    }

    struct Saved {
        const char* name;
        bool set;
        std::string value;
    };
    std::vector<Saved> saved_;
    int background_ = -1, sprite_ = -1;
};

void push_window_event(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    SDL_PushEvent(&e);
}

void push_event(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    SDL_PushEvent(&e);
}

// The display lost what it showed of the window.
void lose_display() {
    std::fill(display.pixels.begin(), display.pixels.end(), kNever);
}

int strip_image() {
    const int si = dxlib_make_soft_image(64, 12);
    dxlib_fill_soft_image(si, 200, 210, 220, 255);
    return si;
}

int overlay_image() {
    const int si = dxlib_make_soft_image(30, 24);
    dxlib_fill_soft_image(si, 250, 240, 40, 255);
    return si;
}

// What happens after the second frame (in a window that `setup` prepared). `at_once` when
// the kit itself does it, so that the very next frame must be right; what comes from
// outside is an event, seen by that frame's flip and shown right by the frame after it.
struct Change {
    const char* name;
    bool at_once;
    std::function<void()> happen;
    std::function<void()> setup = [] {};
};

::testing::AssertionResult same_pictures(const Display& got, const Display& want) {
    if (got.width != want.width || got.height != want.height || want.width == 0)
        return ::testing::AssertionFailure() << "sizes " << got.width << "x" << got.height
                                             << " and " << want.width << "x" << want.height;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x) {
            const size_t i = static_cast<size_t>(y) * want.width + x;
            if (want.pixels[i] == kNever || got.pixels[i] != want.pixels[i])
                return ::testing::AssertionFailure()
                       << "at " << x << "," << y << ": " << std::hex << got.pixels[i]
                       << ", composed whole " << want.pixels[i];
        }
    return ::testing::AssertionSuccess();
}

TEST_P(WindowPresent, ShowsAfterEachChangeWhatAFrameComposedWholeShows) {
    const Change changes[] = {
        {"nothing", true, [] {}},
        {"expose", false,
         [] {
             lose_display();
             push_window_event(SDL_WINDOWEVENT_EXPOSED);
         }},
        {"stretched window", true, [] { dxlib_set_window_extend_rate(1.37, -1.0); }},
        {"shrunk window", true, [] { dxlib_set_window_extend_rate(0.71, -1.0); }},
        {"resized by the player", true, [] { simulate_window_resize(301, 260); }},
        {"full screen", true, [] { dxlib_change_window_mode(0); }},
        {"full screen and back", true,
         [] {
             dxlib_change_window_mode(0);
             dxlib_change_window_mode(1);
         }},
        {"another game size in full screen", true,
         [] { dxlib_set_graph_mode(kW + 40, kH, 32, 60); }, [] { dxlib_change_window_mode(0); }},
        {"device lost", false,
         [] {
             lose_display();
             push_event(SDL_RENDER_DEVICE_RESET);
         }},
        {"render targets lost", false,
         [] {
             lose_display();
             push_event(SDL_RENDER_TARGETS_RESET);
         }},
        {"menu strip and a menu over the picture", true,
         [] {
             set_window_strip(12, strip_image());
             set_window_overlay(overlay_image(), 20, 30);
         }},
        // A taller window: the back buffer lives in its new surface, the rows below the strip.
        {"menu strip", true, [] { set_window_strip(12, strip_image()); }},
        {"a menu over the picture", true, [] { set_window_overlay(overlay_image(), 20, 30); }},
        {"a menu over the picture closed", true, [] { set_window_overlay(-1, 0, 0); },
         [] { set_window_overlay(overlay_image(), 20, 30); }},
        {"a menu over the picture in a stretched window", true,
         [] { set_window_overlay(overlay_image(), 20, 30); },
         [] { dxlib_set_window_extend_rate(1.5, -1.0); }},
        {"menu closed", true,
         [] {
             set_window_overlay(overlay_image(), 20, 30);
             dxlib_process_messages();
             set_window_overlay(-1, 0, 0);
         }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        for (const int last : {2, 4}) {
            if (last == 2 && !change.at_once) continue;
            SCOPED_TRACE(last);
            // Frames 0 to `last`, the events taken by the flips alone, as in the frames of a
            // blocking animation.
            if (!open()) GTEST_SKIP() << "no SDL video";
            change.setup();
            for (int n = 0; n <= last; ++n) {
                if (n == 2) change.happen();
                frame(n);
            }
            const Display got = display;
            if (GetParam() == Path::surface && got.renderer)
                GTEST_SKIP() << "a graphics device: the kit presents through a renderer";
            // A fresh window with the same settings shows the last frame alone.
            ASSERT_TRUE(open());
            change.setup();
            change.happen();
            ASSERT_EQ(dxlib_process_messages(), 0);
            frame(last);
            EXPECT_TRUE(same_pictures(got, display));
        }
    }
}

TEST_P(WindowPresent, ShowsTheBackBufferUnscaledInAWindowAtRateOne) {
    if (!open()) GTEST_SKIP() << "no SDL video";
    frame(0);
    frame(1);
    ASSERT_EQ(display.width, kW);
    ASSERT_EQ(display.height, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            uint32_t want;
            std::memcpy(&want, draw_screen_pixels() + (y * kW + x) * 4, 4);
            ASSERT_EQ(display.pixels[y * kW + x], want & 0xFFFFFF) << x << "," << y;
        }
}

TEST_P(WindowPresent, SendsNothingForAnUnchangedFrame) {
    if (!open()) GTEST_SKIP() << "no SDL video";
    frame(0);
    frame(1);
    const int sends = display.sends;
    frame(1);
    frame(1);
    EXPECT_EQ(display.sends, sends);
}

using WindowSurface = WindowPresent;

// Through the window surface a frame sends only the pixels that can differ: here the two
// places where the sprite and the patch were and are, whether the picture is scaled or not.
TEST_P(WindowSurface, SendsOnlyWhereTheFrameChanged) {
    for (const double rate : {1.0, 1.5}) {
        SCOPED_TRACE(rate);
        if (!open()) GTEST_SKIP() << "no SDL video";
        dxlib_set_window_extend_rate(rate, -1.0);
        ASSERT_EQ(dxlib_process_messages(), 0);
        frame(0);
        frame(1);
        if (display.renderer)
            GTEST_SKIP() << "a graphics device: the kit presents through a renderer";
        const Display before = display;
        frame(2);
        EXPECT_EQ(display.sends, before.sends + 1);
        // Sprite: 19 x 11 over both positions; patch: 6 x 9. With scaling, a margin of a
        // pixel and the rate.
        const double margin = rate == 1.0 ? 0 : 2 * rate + 4;
        const double most =
            (19 * rate + margin) * (11 * rate + margin) + (6 * rate + margin) * (9 * rate + margin);
        EXPECT_LE(display.sent - before.sent, static_cast<int64_t>(most));
        EXPECT_GT(display.sent - before.sent, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, WindowPresent, ::testing::Values(Path::surface, Path::renderer),
                         [](const auto& info) {
                             return info.param == Path::surface ? "Surface" : "Renderer";
                         });
INSTANTIATE_TEST_SUITE_P(Surface, WindowSurface, ::testing::Values(Path::surface));

}  // namespace
}  // namespace vesk
