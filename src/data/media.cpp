#include "data/media.h"

#include <vector>

#include "data/archives.h"
#include "platform/error_box.h"
#include "platform/files.h"
#include "platform/sjis.h"

namespace vesk {

MediaState media_state;

bool name_leaves_folder(std::string_view name) {
    return find_char(name, '/') != std::string_view::npos ||
           find_char(name, '\\') != std::string_view::npos ||
           find_char(name, ':') != std::string_view::npos ||
           name.find("..") != std::string_view::npos;
}

std::string media_name(std::string_view name) {
    std::string upper = to_upper_sjis(name);
    const size_t at = upper.find(".MPG");  // '.' is never a trail byte
    if (at != std::string::npos) upper.erase(at, 4);
    return upper;
}

namespace {

// A media name becomes part of a file path: one that could leave the temporary folder is
// treated as absent, and so is every name while there is no private temporary folder (the
// copy would land in the game folder).
bool safe_media_name(std::string_view name) {
    return !media_state.temp_folder.empty() && !name_leaves_folder(name);
}

// Said once a run: a disk that is full stays full, and every later piece would say the same.
void report_copy_failure(const std::string& path, const std::string& reason) {
    if (media_state.copy_failure_reported) return;
    media_state.copy_failure_reported = true;
    const std::string shown = from_os_path(to_os_path(path));
    print_diagnostic("vesk: cannot write " + (shown.empty() ? path : shown) + ": " + reason +
                     "; Ogg music that cannot be copied there stays silent, a voice of a patch "
                     "archive gives way to the game's own voice of that name, if any, and a movie "
                     "is skipped");
}

// The entry's copy in the temporary folder, or empty when it cannot be written whole (a full
// disk): that piece stays silent and the game goes on, and no cut file is left to fill the
// disk further. An archive that ends inside the entry still gives a shorter file.
std::string copy_out(const ArchiveEntry& entry, const std::string& name, bool movie, int slot) {
    const std::string path = media_state.temp_folder + name + (movie ? ".mpg" : ".ogg");
    File out = File::try_open(path, FileMode::write);
    if (!out.is_open()) {
        report_copy_failure(path, last_file_error());
        return {};
    }
    // Kept before the archive opens: should that throw, the next deletion still finds the file.
    std::string& kept = media_state.extracted_paths[slot];
    const std::string before = kept;
    kept = path;
    File in = File::open(entry.archive, FileMode::read);
    in.seek(entry.offset);
    std::vector<uint8_t> buffer(MEDIA_COPY_CHUNK);
    uint64_t remaining = entry.size;
    while (remaining > 0) {
        const size_t want =
            remaining <= MEDIA_COPY_CHUNK ? static_cast<size_t>(remaining) : MEDIA_COPY_CHUNK;
        size_t got = 0;
        while (got < want) {
            const size_t n = in.read_some(buffer.data() + got, want - got);
            if (n == 0) break;
            got += n;
        }
        if (!out.try_write_all(buffer.data(), got)) {
            report_copy_failure(path, last_file_error());
            out.close();
            // As for an absent entry the slot keeps its earlier file, unless this copy was
            // written over it. A file that will not go is left to the next deletion.
            if (delete_file(path)) kept = before == path ? std::string() : before;
            return {};
        }
        if (got < want) break;  // the archive ends inside the entry: a shorter file
        remaining -= want;
    }
    return path;
}

}  // namespace

std::string extract_archived_media(std::string_view name, int mode) {
    if (!safe_media_name(name)) return {};
    const std::string upper = media_name(name);
    const ArchiveIndex& index = mode == 0 ? archive_state.movie : archive_state.ogm;
    ArchiveEntry entry;
    if (!find_archive_entry(index, upper, entry)) return {};
    return copy_out(entry, upper, mode == 0, 0);
}

std::string extract_append_media(std::string_view name, int mode) {
    if (!safe_media_name(name)) return {};
    const std::string upper = media_name(name);
    ArchiveEntry entry;
    if (!find_append_entry(upper, mode == 0 ? APPEND_OGG : APPEND_MOVIE, entry)) return {};
    return copy_out(entry, upper, mode != 0, 1);
}

void delete_extracted_media() {
    for (std::string& path : media_state.extracted_paths)
        if (!path.empty() && delete_file(path)) path.clear();
}

}  // namespace vesk
