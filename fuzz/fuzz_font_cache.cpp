// The glyph-atlas cache file _FONTSET.VSK as start-up reads it, then text drawn from the
// atlas it gave. A valid cache is megabytes even at small glyph sizes, so the fuzzed bytes
// change a valid one that the atlas writer made once at start: byte 0 picks the glyph size
// (and so the cache), bytes 1-2 move the file's end (a signed count of bytes, of 4096-byte
// pages when byte 0 has bit 2), and the rest is written over the file from its first byte
// (the header: cell width and height, face name; then the first cells). Each input's
// changes are undone before the next.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data_support.h"
#include "platform/soft_image.h"
#include "scene/glyph_atlas.h"
#include "scene/message_text.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/font_setup.h"

namespace {

using namespace vesk;

using fuzz::kCacheFace;
using fuzz::kCacheGlyphSizes;

struct Cache {
    std::string folder;  // OS path; the cache is _FONTSET.VSK inside
    fuzz::Bytes bytes;   // as the writer made it
};

struct Setup {
    bool ok = false;
    Cache caches[4];
    int text_image = -1;
};

Setup make_setup() {
    Setup s;
    const std::string work = fuzz::make_work_folder("fuzz-font-cache");
    if (work.empty()) return s;
    // libFuzzer may name its corpus relative to the folder it started in.
    char* started = getcwd(nullptr, 0);
    if (started == nullptr) return s;
    create_glyph_work_buffers();
    config.font_face_name = kCacheFace;
    vars.user_settings.g[SETTING_FONT_BOLD] = 0;
    bool made = true;
    for (int i = 0; i < 4 && made; ++i) {
        Cache& c = s.caches[i];
        c.folder = work + "/" + std::to_string(i);
        made = mkdir(c.folder.c_str(), 0700) == 0 && chdir(c.folder.c_str()) == 0;
        if (!made) break;
        config.glyph_size = kCacheGlyphSizes[i];
        compute_glyph_cell();
        build_font_atlas();
        finish_font_cache_write();
        c.bytes = fuzz::read_bytes(c.folder + "/" + kFontCacheFile);
        made = c.bytes.size() == kFontCacheHeaderBytes + glyph_atlas.atlas.size();
    }
    const bool back = chdir(started) == 0;
    std::free(started);
    if (!made || !back) return s;
    glyph_atlas.atlas.clear();
    s.text_image = dxlib_make_soft_image(64, 32);
    s.ok = s.text_image >= 0;
    return s;
}

Setup setup;

}  // namespace

// Rendering the four atlases takes seconds in the fuzz build: done before the first input,
// whose time limit it would otherwise use up on a busy machine.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setup = make_setup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (!setup.ok) __builtin_trap();
    if (size < 3) return 0;
    const Cache& cache = setup.caches[data[0] & 3];
    const int64_t unit = (data[0] & 4) != 0 ? 4096 : 1;
    const int64_t full = static_cast<int64_t>(cache.bytes.size());
    const int64_t length =
        std::max<int64_t>(0, full + unit * static_cast<int16_t>(data[1] | data[2] << 8));
    const size_t patch = std::min<size_t>(size - 3, cache.bytes.size());

    // The file as this input makes it.
    const std::string path = cache.folder + "/" + kFontCacheFile;
    const int fd = open(path.c_str(), O_WRONLY);
    if (fd < 0 || pwrite(fd, data + 3, patch, 0) != static_cast<ssize_t>(patch) ||
        ftruncate(fd, length) != 0)
        __builtin_trap();

    // Start-up's read, then text drawn from the first and last cells, one rendered anew into
    // its cell (in memory only), and the atlas's last byte: the atlas must hold it all.
    if (chdir(cache.folder.c_str()) != 0) __builtin_trap();
    config.glyph_size = kCacheGlyphSizes[data[0] & 3];
    config.font_face_name = kCacheFace;
    compute_glyph_cell();
    if (read_font_atlas_cache()) {
        draw_text_into_image(" \x81\x40\xEF\xFC", 0, 0, setup.text_image, 16);
        rasterize_glyph(0x82A0, 0);
        const volatile uint8_t* last = glyph_atlas.atlas.data() + glyph_atlas.atlas.size() - 1;
        (void)*last;
    }
    glyph_atlas.atlas.clear();

    // Undo the changes.
    const int64_t lost = std::max<int64_t>(0, full - length);
    if (ftruncate(fd, full) != 0 ||
        pwrite(fd, cache.bytes.data() + (full - lost), static_cast<size_t>(lost), full - lost) !=
            static_cast<ssize_t>(lost) ||
        pwrite(fd, cache.bytes.data(), patch, 0) != static_cast<ssize_t>(patch))
        __builtin_trap();
    close(fd);
    return 0;
}
