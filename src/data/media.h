// Movies and Ogg sounds are played from files, so their archive entries are copied into the
// private temporary folder first and deleted again when playback ends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vesk {

constexpr size_t MEDIA_COPY_CHUNK = 0x1000000;  // 16 MiB: buffer and read/write size

struct MediaState {
    // The private temporary folder with its trailing separator; set by start-up.
    std::string temp_folder;
    // Last files written: [0] by extract_archived_media, [1] by extract_append_media.
    std::string extracted_paths[2];
    // A copy that could not be written has been reported on stderr.
    bool copy_failure_reported = false;
};
extern MediaState media_state;

// A sound or movie name holding '/', '\', ':' or "..", which could leave its folder: such a
// name counts as absent.
bool name_leaves_folder(std::string_view name);

// The name a movie or Ogg entry is looked up under: upper-cased, its first ".MPG" dropped.
std::string media_name(std::string_view name);

// Mode 0: a movie of vk_anim.vsk to NAME.mpg (".MPG" dropped from the name); other modes: an
// Ogg piece of vk_ogm.vsk to NAME.ogg. The file's path, or empty when absent. Names holding
// '/', '\', ':' or ".." count as absent, and so does an entry whose copy cannot be written
// whole (a full disk; reported once on stderr). Throws FileOpenError when the archive cannot
// be opened.
std::string extract_archived_media(std::string_view name, int mode);

// Append archives 9-1: mode 0 an Ogg entry to NAME.ogg, mode 1 a movie entry to NAME.mpg.
std::string extract_append_media(std::string_view name, int mode);

// Deletes both extracted files; a path whose deletion fails is kept for the next call.
void delete_extracted_media();

}  // namespace vesk
