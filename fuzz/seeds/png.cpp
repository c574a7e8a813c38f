// Writes the PNG reader's seed corpus under argv[1]/png_image/: pictures from libpng's own
// writer in each colour type, filter and zlib window (and the forms the fast path leaves to
// libpng: 16-bit, interlaced, transparency, gamma), and the crafted pictures whose DEFLATE
// streams libdeflate inflates but zlib refuses. Each kept small.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "png_fixture.h"

namespace {

namespace fs = std::filesystem;

fs::path folder;
int failures = 0;

void put(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        std::fprintf(stderr, "seeds_png: cannot write %s\n", (folder / name).c_str());
        ++failures;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS-FOLDER\n", argv[0]);
        return 2;
    }
    folder = fs::path(argv[1]) / "png_image";
    fs::create_directories(folder);
    using vesk::test::PngForm;
    const struct {
        const char* name;
        int type;
    } types[] = {{"grey", PNG_COLOR_TYPE_GRAY},
                 {"grey-alpha", PNG_COLOR_TYPE_GRAY_ALPHA},
                 {"rgb", PNG_COLOR_TYPE_RGB},
                 {"rgba", PNG_COLOR_TYPE_RGB_ALPHA},
                 {"palette", PNG_COLOR_TYPE_PALETTE}};
    const struct {
        const char* name;
        int filters;
    } filters[] = {{"none", PNG_FILTER_NONE},   {"left", PNG_FILTER_SUB},
                   {"up", PNG_FILTER_UP},       {"average", PNG_FILTER_AVG},
                   {"paeth", PNG_FILTER_PAETH}, {"all", PNG_ALL_FILTERS}};
    for (const auto& t : types)
        for (const auto& f : filters) {
            PngForm form{"seed", t.type};
            form.filters = f.filters;
            put(std::string(t.name) + "-" + f.name + ".png", vesk::test::write_png(form, 9, 7));
        }
    for (int window = 8; window <= 15; ++window) {
        PngForm form{"seed"};
        form.window_bits = window;
        // Wide enough that the rows reach back beyond the smaller windows.
        put("window-" + std::to_string(window) + ".png", vesk::test::write_png(form, 130, 4));
    }
    PngForm odd[4] = {{"seed"}, {"seed"}, {"seed"}, {"seed"}};
    odd[0].bit_depth = 16;
    odd[1].interlace = PNG_INTERLACE_ADAM7;
    odd[2].color_type = PNG_COLOR_TYPE_RGB;
    odd[2].transparency = true;
    odd[3].srgb = 3;
    odd[3].notes = true;
    odd[3].idat_size = 64;
    const char* odd_names[4] = {"16-bit", "interlaced", "rgb-transparent", "gamma-notes"};
    for (int i = 0; i < 4; ++i)
        put(std::string(odd_names[i]) + ".png", vesk::test::write_png(odd[i], 9, 7));
    for (const vesk::test::CraftedStream& c : vesk::test::kCraftedStreams) {
        std::string name = std::string("deflate-") + c.what + ".png";
        for (char& ch : name)
            if (ch == ' ') ch = '-';
        put(name, vesk::test::png_around(vesk::test::crafted_zlib_stream(c.form)));
    }
    return failures == 0 ? 0 : 1;
}
