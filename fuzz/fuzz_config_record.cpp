// Any bytes as _CONFIG.VSK, read as start-up reads it: the record, the registry values
// beside it, the message face and the glyph cell. The glyph atlas start-up builds from that
// cell must stay within what the largest allowed glyph size makes (building it for every
// input would take a second each; tests/shell/startup_test.cpp builds one), and the game
// screen within the largest allowed side.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "data_support.h"
#include "platform/registry.h"
#include "scene/glyph_atlas.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/engine_state.h"
#include "shell/font_setup.h"
#include "shell/frame_state.h"

namespace {

using namespace vesk;

// The glyph size read from the record, the larger size step (+2) and the Meiryo face (+1).
constexpr int64_t kLargestGlyph = MAX_MESSAGE_GLYPH_SIZE + 3;
constexpr int64_t kLargestAtlas =
    int64_t{kGlyphAtlasCells} * 2 * (kLargestGlyph + 12) * (kLargestGlyph + 20);

// Listing the installed faces takes long; every input gets the list made once.
StringList installed_faces;

bool set_up() {
    const std::string work = fuzz::make_work_folder("fuzz-config");
    if (work.empty() || chdir(work.c_str()) != 0) return false;
    // An empty registry: FONT_ADJ and the other values read as their defaults.
    set_registry_file(work + "/registry.ini");
    build_font_list();
    installed_faces = font_setup.font_list;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = set_up();
    if (!ready) __builtin_trap();
    fuzz::write_bytes("_CONFIG.VSK", data, size);
    reset_engine_state();
    font_setup.font_list = installed_faces;
    if (load_configuration() != 0) __builtin_trap();  // the record was written just now
    choose_font_face();
    compute_glyph_cell();
    const int64_t atlas = int64_t{kGlyphAtlasCells} * font_setup.glyph_cell_bytes;
    if (atlas > kLargestAtlas) __builtin_trap();
    if (frame_state.game_width < 1 || frame_state.game_height < 1 ||
        frame_state.game_width > MAX_GAME_SIDE || frame_state.game_height > MAX_GAME_SIDE)
        __builtin_trap();
    return 0;
}
