// Pictures out of the archives as 32-bit soft images (B, G, R, A): JPEG entries of the JPEG
// archive and packed pictures of the append and graphics archives.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace vesk {

struct ArchiveImageState {
    std::set<std::string> reported_missing;  // upper-cased names already reported
};
extern ArchiveImageState archive_images;

// A new soft image owned by the caller, or -1 when no archive holds a picture of that name or
// the picture cannot be decoded. Searches the JPEG archive, then the append archives 9-1
// (picture entries only), then vk_gra10.vsk down to vk_gra.vsk. Throws FileOpenError when an
// archive cannot be opened again.
int load_archive_image(std::string_view name);

// The same operation for the pictures of the system screens: a missing one is reported once
// a name to the diagnostic sink, so that a game maker running with VESK_TRACE=1 learns which
// picture the game lacks.
int load_archive_image_flagged(std::string_view name);

}  // namespace vesk
