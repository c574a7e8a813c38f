// Writes the seed corpora of the data group's fuzz targets under argv[1]/NAME/, each made
// by the engine's own writers: configuration records by the game maker, save files by the
// save writer while a small game plays, glyph-atlas caches by the atlas writer, BMP files
// by the picture exporter, archives by the archive writer, packed pictures by the encoder.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "../data_support.h"
#include "data/packed_image.h"
#include "scene/glyph_atlas.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/font_setup.h"
#include "tools/archive_writer.h"
#include "tools/game_maker.h"

namespace {

using namespace vesk;
using fuzz::Bytes;
namespace fs = std::filesystem;

fs::path corpus_root;
int failures = 0;

void put(const std::string& target, const std::string& name, const Bytes& bytes) {
    const fs::path folder = corpus_root / target;
    fs::create_directories(folder);
    if (!fuzz::write_bytes((folder / name).string(), bytes.data(), bytes.size())) {
        std::fprintf(stderr, "seeds_data: cannot write %s\n", (folder / name).c_str());
        ++failures;
    }
}

Bytes with_kind(uint8_t kind, const Bytes& rest) {
    Bytes b = {kind};
    b.insert(b.end(), rest.begin(), rest.end());
    return b;
}

// A small picture with some variety: a gradient, a transparent column and a flat corner.
int sample_picture(int w, int h) {
    const int image = dxlib_make_soft_image(w, h);
    uint8_t* p = dxlib_get_soft_image_pixels(image);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* q = p + (static_cast<size_t>(y) * w + x) * 4;
            q[0] = static_cast<uint8_t>(x * 16);
            q[1] = static_cast<uint8_t>(y * 32);
            q[2] = x < w / 2 && y < h / 2 ? 0x80 : static_cast<uint8_t>(x * y);
            q[3] = x == 1 ? 0 : 255;
        }
    return image;
}

void config_seeds() {
    std::string demo;
    read_whole_file("demo/config.txt", demo);  // from the repository root, when there
    const struct {
        const char* name;
        std::string text;
    } records[] = {
        {"save-game", fuzz::kSaveGameConfig},
        {"demo", demo},
        {"640x480",
         "game_title = \"t\"\nscreen_size_selector = 0\nmessage_glyph_size = 24\n"
         "message_font_prefer_meiryo = 1\nsave_thumbnail_width = 160\n"
         "save_thumbnail_height = 120\n"},
        // The damaged record of the outside run: a glyph size no screen can use.
        {"glyph-233", "game_title = \"t\"\nscreen_size_selector = 3\nmessage_glyph_size = 233\n"},
    };
    for (const auto& r : records) {
        if (r.text.empty()) continue;
        Bytes record;
        std::vector<std::string> errors;
        if (!build_config_record(r.text, record, errors)) {
            for (const std::string& e : errors)
                std::fprintf(stderr, "seeds_data: %s: %s\n", r.name, e.c_str());
            ++failures;
            continue;
        }
        put("config_record", r.name, record);
    }
}

void bmp_seeds(const std::string& work) {
    int n = 0;
    for (const auto& [w, h] : {std::pair{1, 1}, {4, 3}, {7, 5}}) {
        const int image = sample_picture(w, h);
        const std::string path = work + "/seed.bmp";
        if (save_soft_image_as_bmp(path, image) == 0)
            put("bmp_image", "exported-" + std::to_string(n++), fuzz::read_bytes(path));
        dxlib_delete_soft_image(image);
    }
    // The exporter's header asking for 40000 x 40000: the 74-byte file of the outside run.
    const int image = sample_picture(1, 1);
    save_soft_image_as_bmp(work + "/seed.bmp", image);
    dxlib_delete_soft_image(image);
    Bytes huge = fuzz::read_bytes(work + "/seed.bmp");
    if (huge.size() >= 54) {
        for (size_t at : {18u, 22u}) {
            huge[at] = 0x40;  // 40000 = 0x9C40
            huge[at + 1] = 0x9C;
        }
        huge.resize(74, 0);
        put("bmp_image", "huge-74", huge);
    }
}

void font_cache_seeds(const std::string& work) {
    create_glyph_work_buffers();
    config.font_face_name = fuzz::kCacheFace;
    vars.user_settings.g[SETTING_FONT_BOLD] = 0;
    const std::string old = current_folder();
    set_current_folder(work);
    for (uint8_t i = 0; i < 4; ++i) {
        config.glyph_size = fuzz::kCacheGlyphSizes[i];
        compute_glyph_cell();
        build_font_atlas();
        finish_font_cache_write();
        const Bytes file = fuzz::read_bytes(work + "/" + kFontCacheFile);
        if (file.size() < kFontCacheHeaderBytes) {
            ++failures;
            continue;
        }
        const Bytes header(file.begin(), file.begin() + kFontCacheHeaderBytes);
        // As written; cut by a byte; cut by a page; longer by a page; the first cell too.
        const struct {
            uint8_t flags, lo, hi;
            size_t bytes;
        } forms[] = {{0, 0, 0, 128},
                     {0, 0xFF, 0xFF, 128},
                     {4, 0xFF, 0xFF, 128},
                     {4, 1, 0, 128},
                     {0, 0, 0, 128 + 64}};
        int k = 0;
        for (const auto& f : forms) {
            Bytes input = {static_cast<uint8_t>(i | f.flags), f.lo, f.hi};
            input.insert(input.end(), file.begin(), file.begin() + static_cast<long>(f.bytes));
            put("font_cache", "size" + std::to_string(i) + "-" + std::to_string(k++), input);
        }
    }
    glyph_atlas.atlas.clear();
    set_current_folder(old);
}

void archive_seeds() {
    const std::vector<ArchiveWriterEntry> entries = {
        {"_START", {1, 2, 3, 4}, 0, APPEND_IMAGE},
        {"BG01", Bytes(40, 0x5A), 7, APPEND_IMAGE},
        {"\x83\x65\x83\x58\x83\x67", {9}, 12, APPEND_IMAGE},  // テスト
    };
    for (int family = 0; family < 5; ++family) {
        const Bytes archive = build_archive(static_cast<ArchiveFamily>(family), entries);
        put("archive_index", "family" + std::to_string(family),
            with_kind(static_cast<uint8_t>(family), archive));
    }
}

void packed_image_seeds() {
    int n = 0;
    for (const auto& [w, h] : {std::pair{1, 1}, {5, 3}, {16, 9}}) {
        const int image = sample_picture(w, h);
        const uint8_t* pixels = dxlib_get_soft_image_pixels(image);
        for (int stages : {-1, 0, 0x40, 0x80, 0xC0}) {
            const Bytes packed = encode_packed_image(pixels, w, h, stages);
            put("packed_image", "packed-" + std::to_string(n++), with_kind(1, packed));
        }
        // The round trip's form: pixels after an even byte that sets the width.
        put("packed_image", "pixels-" + std::to_string(n++),
            with_kind(static_cast<uint8_t>((w - 1) * 2),
                      Bytes(pixels, pixels + static_cast<size_t>(w) * h * 4)));
        dxlib_delete_soft_image(image);
    }
}

void save_seeds(const std::string& work) {
    const std::string game = fuzz::make_save_game(work);
    if (game.empty() || !fuzz::start_save_game(work, game)) {
        ++failures;
        return;
    }
    const std::vector<std::string> saved = fuzz::play_and_save(1, 8);
    if (saved.empty() || !save_game(0)) {
        ++failures;
        return;
    }
    const Bytes base = fuzz::read_bytes(saved[0]);
    for (size_t k = 0; k < saved.size(); ++k) {
        put("saves", "slot-" + std::to_string(k),
            fuzz::make_slot_patch(base, fuzz::read_bytes(saved[k])));
    }
    const Bytes system = fuzz::read_bytes(to_os_path(save_file_name(0)));
    // Settings, then read flags, written into a valid file; a cut file; a cut slot file.
    if (system.size() == SYSTEM_SAVE_SIZE) {
        for (size_t at : {SYSTEM_SETTINGS_AT, SYSTEM_READ_FLAGS_AT, SYSTEM_GLOBAL_B_AT}) {
            Bytes input = {fuzz::kSystemPatch, static_cast<uint8_t>(at),
                           static_cast<uint8_t>(at >> 8), static_cast<uint8_t>(at >> 16)};
            input.insert(input.end(), system.begin() + static_cast<long>(at),
                         system.begin() + static_cast<long>(at + 64));
            put("saves", "system-" + std::to_string(at), input);
        }
        put("saves", "system-cut",
            with_kind(fuzz::kSystemWhole, Bytes(system.begin(), system.begin() + 300)));
    }
    put("saves", "slot-cut", with_kind(fuzz::kSlotWhole, Bytes(base.begin(), base.begin() + 300)));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_data CORPUS-FOLDER\n");
        return 2;
    }
    corpus_root = fs::absolute(argv[1]);
    const std::string work = fuzz::make_work_folder("seeds-data");
    if (work.empty()) return 1;
    config_seeds();
    bmp_seeds(work);
    font_cache_seeds(work);
    archive_seeds();
    packed_image_seeds();
    save_seeds(work);  // last: the game it starts changes the current folder
    return failures == 0 ? 0 : 1;
}
