// Shared by the fuzz targets of the data group and their seed writer (fuzz/seeds/data.cpp):
// a private work folder, a small game made by the game maker and played headless to save
// points with the engine's own save writer, and the input layout of the save target.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/saves.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/png_image.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/soft_image.h"
#include "script/variables.h"
#include "shell/frame_loop.h"
#include "shell/startup.h"
#include "tools/game_maker.h"

namespace vesk::fuzz {

using Bytes = std::vector<uint8_t>;

inline bool write_bytes(const std::string& os_path, const void* data, size_t size) {
    std::FILE* f = std::fopen(os_path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

// The whole file in one read (a byte at a time is slow under the fuzz build's coverage
// counters, and the font cache target reads megabytes).
inline Bytes read_bytes(const std::string& os_path) {
    std::ifstream in(os_path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return in ? bytes : Bytes{};
}

// --- the save game ---

// 80 x 60 with small pictures, so that a load rebuilds its scene in little time; an 8 x 6
// thumbnail; a save screen of two by two slots a page.
constexpr const char* kSaveGameConfig =
    "game_title = \"fuzz\"\n"
    "window_title = \"fuzz\"\n"
    "screen_size_selector = 255\n"
    "game_width = 80\n"
    "game_height = 60\n"
    "message_glyph_size = 8\n"
    "window0_x = 0\nwindow0_y = 34\nwindow0_width = 80\nwindow0_height = 26\n"
    "window0_text_x = 2\nwindow0_text_y = 1\nwindow0_text_width = 76\n"
    "window0_text_height = 24\nwindow0_char_width = 10\nwindow0_line_height = 12\n"
    "window0_chars_per_line = 7\nwindow0_lines = 2\n"
    "name_plate_mode = 1\nname_plate_x = 0\nname_plate_y = 24\n"
    "name_plate_width = 40\nname_plate_height = 10\n"
    "save_thumbnail_width = 8\nsave_thumbnail_height = 6\n"
    "save_thumbnail_x = 1\nsave_thumbnail_y = 1\nsave_thumbnails_in_every_panel = 1\n"
    "save_screen_geometry = 36, 20, 2, 2, 38, 22, 10, 2, 8, 8, 70, 2, 0, 10\n"
    "save_columns = 2\nsave_rows = 2\nsave_pages = 3\n"
    "auto_save_page = 2\nquick_save_page = 3\n"
    "save_caption_title_font_size = 8\nsave_caption_date_font_size = 0\n"
    "save_caption_wrap_width = 12\n"
    "default_text_speed = 100\n";

// The story: a background and sprites, a call into another script, a loop, a choice,
// objects, a face, a looping sound and a title, so that saves hold every kind of state.
constexpr const char* kSaveGameStart =
    "@BG BG1,0\r\n"
    "@SPR CHA,CHB,0\r\n"
    "@TITLE Chapter one\r\n"
    "@OBJ_SET 2,CHB,10,10,0\r\n"
    "@SELOOP WAVES,1\r\n"
    "!V1=1\r\n"
    "First line of the story.\r\n"
    "@CALL SUB:ENTRY\r\n"
    "!V2=1\r\n"
    "@LOOP V3<2\r\n"
    "{\r\n"
    "!V3=V3+1\r\n"
    "Line in the loop.\r\n"
    "}\r\n"
    "@FACE CHA,0\r\n"
    "Line with a face.\r\n"
    "@SELECT\r\n"
    "{\r\n"
    "<Yes\r\n"
    "!V10=1\r\n"
    "<No\r\n"
    "!V10=2\r\n"
    "}\r\n"
    "@BG BG2,1\r\n"
    "Last line.\r\n"
    "@END\r\n";

constexpr const char* kSaveGameSub =
    "@END\r\n"
    ":ENTRY\r\n"
    "@IF V1=1\r\n"
    "{\r\n"
    "Line inside the call.\r\n"
    "Second line inside the call.\r\n"
    "}\r\n"
    "@RETURN\r\n";

inline int flat_picture(int w, int h, uint32_t argb) {
    const int image = dxlib_make_soft_image(w, h);
    uint8_t* p = dxlib_get_soft_image_pixels(image);
    for (int i = 0; i < w * h; ++i)
        std::memcpy(p + 4 * i, &argb, 4);
    return image;
}

// Builds the game's sources and folder in `work`/src and `work`/game; the game folder's
// path, or empty on failure.
inline std::string make_save_game(const std::string& work) {
    namespace fs = std::filesystem;
    const fs::path src = fs::path(work) / "src";
    fs::create_directories(src / "scripts");
    fs::create_directories(src / "pictures");
    std::ofstream(src / "config.txt") << kSaveGameConfig;
    std::ofstream(src / "scripts" / "_DEF.S") << "; no macros\r\n";
    std::ofstream(src / "scripts" / "_start.S") << kSaveGameStart;
    std::ofstream(src / "scripts" / "SUB.S") << kSaveGameSub;
    const struct {
        const char* name;
        int w, h;
        uint32_t argb;
    } pictures[] = {
        {"BG1", 20, 15, 0xFF204060}, {"BG2", 20, 15, 0xFF602040},   {"CHA", 8, 16, 0xC0E0A080},
        {"CHB", 6, 12, 0xFF80A0E0},  {"SYS_TW", 20, 8, 0xA0000000},
    };
    for (const auto& p : pictures) {
        const int image = flat_picture(p.w, p.h, p.argb);
        save_soft_image_png((src / "pictures" / (std::string(p.name) + ".png")).string(), image);
        dxlib_delete_soft_image(image);
    }
    const std::string game = (fs::path(work) / "game").string();
    std::vector<std::string> errors;
    if (!make_game_folder(src.string(), game, errors)) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "save game: %s\n", e.c_str());
        return {};
    }
    return game;
}

// Starts the game headless in its folder, with its registry file and instance lock in
// `work`; false when it did not start.
inline bool start_save_game(const std::string& work, const std::string& game) {
    set_registry_file(work + "/registry.ini");
    process_state.lock_path_override = work + "/vesk.lock";
    dxlib_set_headless(true);
    reset_input();
    if (!set_current_folder(from_os_path(game))) return false;
    return enter_program("") == EntryResult::run && shell.quit_requested == 0;
}

// One frame of play; a click in the middle of the screen when `click`.
inline void play_frame(bool click) {
    if (click) {
        inject_mouse_move(40, 20);
        inject_mouse_button(kMouseLeft, true);
    }
    run_frame_loop_pass();
    if (click) inject_mouse_button(kMouseLeft, false);
}

// Plays the story from its start, a click every 12 frames, and saves slot `first` + k
// after each of the first `count` clicks; the slot files' paths (OS), in order.
inline std::vector<std::string> play_and_save(int first, int count) {
    std::vector<std::string> saved;
    system_word(S_SAVING_MODE) = 1;
    for (int frame = 0; frame < 12 * count + 1; ++frame) {
        const bool click = frame % 12 == 11;
        play_frame(click);
        if (click) {
            const int slot = first + static_cast<int>(saved.size());
            system_word(S_SAVING_MODE) = 1;
            if (save_game(slot)) saved.push_back(to_os_path(save_file_name(slot)));
        }
    }
    return saved;
}

// --- the glyph-atlas cache target ---

// The glyph sizes of the caches the target changes (byte 0 of an input picks one): -2 is
// the smallest a record and the smaller size step give.
constexpr int32_t kCacheGlyphSizes[4] = {-2, 0, 3, 8};
constexpr const char* kCacheFace = "IPA\x83\x53\x83\x56\x83\x62\x83\x4e";  // IPAゴシック

// --- the save target's input ---
//
// Byte 0 chooses what the input is:
//   0: a whole system file (save00.sav), read as start-up reads it;
//   1: bytes written into a valid system file at the offset of bytes 1-3 (modulo its
//      size), its CRC made right again, so that the values are taken;
//   2: a whole slot file, loaded as the load screen and the LOAD command load it;
//   3: a patch of a valid slot file, loaded likewise: bytes 1-2 give the length n of a
//      patch of the header block (captions, names and backlog) from its first byte, the n
//      bytes follow; the rest is 6-byte records (S word number modulo 1000, 16 bits; its
//      value, 32 bits) written into the S words of the file.
enum SaveInputKind : uint8_t {
    kSystemWhole = 0,
    kSystemPatch = 1,
    kSlotWhole = 2,
    kSlotPatch = 3,
};

// Applies a kSlotPatch input (without its kind byte) to a valid slot file.
inline void apply_slot_patch(const uint8_t* data, size_t size, Bytes& file) {
    if (size < 2 || file.size() < SAVE_HEADER_SIZE + SLOT_VARIABLE_BYTES) return;
    size_t header = static_cast<size_t>(data[0] | data[1] << 8);
    data += 2;
    size -= 2;
    if (header > size) header = size;
    if (header > SAVE_HEADER_SIZE) header = SAVE_HEADER_SIZE;
    std::memcpy(file.data(), data, header);
    data += header;
    size -= header;
    const size_t s_words = file.size() - sizeof(VariableTables::system_vars);
    for (; size >= 6; data += 6, size -= 6) {
        const size_t word = static_cast<size_t>(data[0] | data[1] << 8) % 1000;
        std::memcpy(file.data() + s_words + 4 * word, data + 2, 4);
    }
}

// The kSlotPatch input that turns `base` into `file` (same size): the header block up to
// its last byte that is set or differs, and every S word that differs.
inline Bytes make_slot_patch(const Bytes& base, const Bytes& file) {
    Bytes input = {kSlotPatch, 0, 0};
    if (base.size() != file.size() || file.size() < SAVE_HEADER_SIZE) return input;
    size_t header = SAVE_HEADER_SIZE;
    while (header > 0 && file[header - 1] == base[header - 1] && file[header - 1] == 0)
        --header;
    input[1] = static_cast<uint8_t>(header);
    input[2] = static_cast<uint8_t>(header >> 8);
    input.insert(input.end(), file.begin(), file.begin() + static_cast<long>(header));
    const size_t s_words = file.size() - sizeof(VariableTables::system_vars);
    for (size_t word = 0; word < 1000; ++word) {
        const size_t at = s_words + 4 * word;
        if (std::memcmp(file.data() + at, base.data() + at, 4) == 0) continue;
        input.push_back(static_cast<uint8_t>(word));
        input.push_back(static_cast<uint8_t>(word >> 8));
        input.insert(input.end(), file.begin() + static_cast<long>(at),
                     file.begin() + static_cast<long>(at + 4));
    }
    return input;
}

}  // namespace vesk::fuzz
