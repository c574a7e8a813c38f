// A 1280 x 720 game of the kind a visual novel shows most of the time: a photo background,
// three character sprites with soft edges and a translucent message window typing its
// pages. The frame benchmarks run it in-process; `bench_frame_step --write-game DIR`
// leaves it in DIR for scripts/idle-cpu.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/jpeg.h"
#include "platform/png_image.h"
#include "platform/soft_image.h"
#include "tools/game_maker.h"

namespace vesk::bench {

inline void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A soft image whose pixel (x, y) is f(x, y) as 0xAARRGGBB.
template <typename F>
int scene_picture(int w, int h, F f) {
    const int image = dxlib_make_soft_image(w, h);
    uint8_t* p = dxlib_get_soft_image_pixels(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t v = f(x, y);
            std::memcpy(p + (static_cast<size_t>(y) * w + x) * 4, &v, 4);
        }
    return image;
}

inline void save_png(const std::filesystem::path& path, int image) {
    save_soft_image_png(path.string(), image);
    dxlib_delete_soft_image(image);
}

inline void save_jpeg(const std::filesystem::path& path, int image) {
    int w = 0, h = 0;
    dxlib_get_soft_image_size(image, &w, &h);
    std::vector<uint8_t> out;
    encode_jpeg(dxlib_get_soft_image_pixels(image), w, h, 90, out);
    write_file(path, std::string(out.begin(), out.end()));
    dxlib_delete_soft_image(image);
}

// A standing figure: an opaque body with an anti-aliased edge, transparent around it.
inline int figure_picture(uint32_t colour) {
    constexpr int w = 560, h = 720;
    return scene_picture(w, h, [&](int x, int y) {
        const double dx = (x - w / 2.0) / (w / 2.0 - 10), dy = (y - h / 2.0) / (h / 2.0 + 80);
        const double edge = (1.0 - std::sqrt(dx * dx + dy * dy)) * 40;
        const uint32_t a = edge <= 0 ? 0 : edge >= 1 ? 255 : static_cast<uint32_t>(edge * 255);
        return a << 24 | (colour + static_cast<uint32_t>(y / 4 * 0x010101)) % 0x1000000;
    });
}

// Shift-JIS hiragana, `count` characters.
inline std::string sjis_text(int count, int start) {
    std::string s;
    for (int i = 0; i < count; ++i) {
        s += static_cast<char>(0x82);
        s += static_cast<char>(0xA0 + (start + i) % 80);
    }
    return s;
}

// Builds the game into `out` with `story` after the scene's opening lines; false on failure.
inline bool make_scene_game(const std::filesystem::path& out, const std::string& story) {
    namespace fs = std::filesystem;
    const fs::path src = out.string() + "-src";
    fs::remove_all(src);
    for (const char* sub : {"jpeg", "pictures", "scripts"})
        fs::create_directories(src / sub);
    write_file(src / "config.txt",
               "game_title = \"scene\"\nwindow_title = \"scene\"\n"
               "screen_size_selector = 255\ngame_width = 1280\ngame_height = 720\n"
               "message_glyph_size = 24\n"
               "window0_x = 40\nwindow0_y = 490\nwindow0_width = 1200\nwindow0_height = 220\n"
               "window0_text_x = 40\nwindow0_text_y = 36\nwindow0_text_width = 1120\n"
               "window0_text_height = 170\nwindow0_char_width = 26\nwindow0_line_height = 36\n"
               "window0_chars_per_line = 42\nwindow0_lines = 4\n"
               "click_mark_cells = 4\nclick_mark_frames = 8\n"
               "click_mark_x = 1140\nclick_mark_y = 170\n"
               "default_window_opacity = 200\n");
    for (int i = 0; i < 2; ++i)
        save_jpeg(src / "jpeg" / (i == 0 ? "BG1.jpg" : "BG2.jpg"),
                  scene_picture(1280, 720, [i](int x, int y) {
                      return 0xFF000000u | static_cast<uint32_t>((x / 5 + i * 90) & 0xFF) << 16 |
                             static_cast<uint32_t>((y / 3) & 0xFF) << 8 | ((x + y) / 9 & 0xFF);
                  }));
    save_png(src / "pictures" / "CHA.png", figure_picture(0xC08060));
    save_png(src / "pictures" / "CHB.png", figure_picture(0x6080C0));
    save_png(src / "pictures" / "CHC.png", figure_picture(0x80C060));
    save_png(src / "pictures" / "SYS_TW.png", scene_picture(1200, 220, [](int x, int y) {
                 const bool border = x < 4 || y < 4 || x >= 1196 || y >= 216;
                 return border ? 0xFFFFFFFFu : 0xC0102040u;
             }));
    save_png(src / "pictures" / "SYS_CLICKW.png", scene_picture(96, 24, [](int x, int) {
                 return (x % 24 < 16 ? 0xFFFFFFFFu : 0x80FFFFFFu) - static_cast<uint32_t>(x);
             }));
    write_file(src / "scripts" / "_DEF.S", "; no macros\n");
    write_file(src / "scripts" / "_start.S",
               "@BG BG1,4\n@SPR CHA,CHB,CHC,4\n" + sjis_text(80, 0) + "\n" + story);
    std::vector<std::string> errors;
    return make_game_folder(src.string(), out.string(), errors);
}

}  // namespace vesk::bench
