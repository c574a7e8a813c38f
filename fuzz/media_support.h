// What the media fuzz targets share: the engine opens music archives, Ogg sounds and movies
// as files, so each input is written to a file of the private temporary folder first (made
// in memory, under /dev/shm, where there is one), and the kit runs headless on its virtual
// clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "platform/kit.h"
#include "platform/process.h"

namespace vesk::fuzz {

// The private temporary folder with its trailing separator, made once.
inline const std::string& media_folder() {
    static const std::string folder = [] {
        if (folder_exists("/dev/shm")) setenv("TMPDIR", "/dev/shm", 1);
        std::string made = make_temp_folder();
        if (made.empty()) std::abort();
        return made;
    }();
    return folder;
}

// Starts the kit headless, once for the process, with a back buffer of width x height; aborts
// when it does not start. A fresh process holds the kit's and the draw settings' start.
inline void start_headless_kit(int width, int height) {
    static const bool started = [width, height] {
        return dxlib_set_headless(true) == 0 && dxlib_set_graph_mode(width, height, 32, 60) == 0 &&
               dxlib_init() == 0;
    }();
    if (!started) std::abort();
}

// Writes `size` bytes as the file `name` of the folder (replacing the last input); its path.
inline std::string write_media_file(const char* name, const uint8_t* data, size_t size) {
    const std::string path = media_folder() + name;
    File file = File::open(path, FileMode::write);
    if (size > 0) file.write_all(data, size);
    return path;
}

}  // namespace vesk::fuzz
