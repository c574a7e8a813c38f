// Save files as the game reads them: the system file as start-up reads it, a slot file as
// a load reads it (the scene rebuilt, the script put back where the save stood), then a
// frame of play from there. A small game is started once; each input is written into its
// save folder (the layout is in data_support.h), and the variables the load does not
// replace are put back first.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "data_support.h"

namespace {

using namespace vesk;
using fuzz::Bytes;

struct Setup {
    bool ok = false;
    std::string system_path, slot_path;  // OS paths
    Bytes system_file, slot_file;        // valid files made by the game's own saves
    std::unique_ptr<VariableTables> variables;
    SaveState saves;
};

Setup make_setup() {
    Setup s;
    const std::string work = fuzz::make_work_folder("fuzz-saves");
    const std::string game = work.empty() ? "" : fuzz::make_save_game(work);
    if (game.empty() || !fuzz::start_save_game(work, game)) return s;
    const std::vector<std::string> saved = fuzz::play_and_save(1, 1);
    if (saved.size() != 1 || !save_game(0)) return s;
    s.slot_path = saved[0];
    s.system_path = to_os_path(save_file_name(0));
    s.slot_file = fuzz::read_bytes(s.slot_path);
    s.system_file = fuzz::read_bytes(s.system_path);
    s.variables = std::make_unique<VariableTables>(vars);
    s.saves = save_state;
    s.ok = s.system_file.size() == SYSTEM_SAVE_SIZE && !s.slot_file.empty();
    return s;
}

// As the load screen's panel and the LOAD command load it, then a frame of play with a
// click. (Opening the screen itself scans all 200 slot files and draws the captions glyph
// by glyph: tens of milliseconds an input.)
void load_slot() {
    load_game(1);
    fuzz::play_frame(true);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Setup setup = make_setup();
    if (!setup.ok) __builtin_trap();  // the harness itself failed
    if (size < 1) return 0;
    vars = *setup.variables;
    save_state = setup.saves;
    shell.quit_requested = 0;
    frame_loop.game_mode = GAME_MODE_ADVENTURE;

    const uint8_t kind = data[0] & 3;
    ++data, --size;
    switch (kind) {
        case fuzz::kSystemWhole:
            fuzz::write_bytes(setup.system_path, data, size);
            load_game(0);
            break;
        case fuzz::kSystemPatch: {
            Bytes file = setup.system_file;
            if (size >= 3) {
                const size_t at = (data[0] | data[1] << 8 | size_t{data[2]} << 16) % file.size();
                std::memcpy(file.data() + at, data + 3, std::min(size - 3, file.size() - at));
            }
            const uint32_t crc = crc32_update(file.data(), SYSTEM_CRC_AT, 0);
            std::memcpy(file.data() + SYSTEM_CRC_AT, &crc, 4);
            fuzz::write_bytes(setup.system_path, file.data(), file.size());
            load_game(0);
            break;
        }
        case fuzz::kSlotWhole:
            fuzz::write_bytes(setup.slot_path, data, size);
            load_slot();
            break;
        case fuzz::kSlotPatch: {
            Bytes file = setup.slot_file;
            fuzz::apply_slot_patch(data, size, file);
            fuzz::write_bytes(setup.slot_path, file.data(), file.size());
            load_slot();
            break;
        }
    }
    return 0;
}
