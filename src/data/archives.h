// The data archives of the game folder and their in-memory indexes. Every archive of the
// fixed file set is opened once at start-up, its index read whole and the file closed;
// afterwards every lookup by name is answered from the indexes, and an entry's bytes are read
// by opening its archive again at the entry's offset. Names are Shift-JIS, compared
// upper-cased; each archive answers with its first record of a name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sjis.h"

namespace vesk {

// The kind digit at byte 3 of an archive header.
enum ArchiveKind : int {
    ARCHIVE_KIND_SCRIPT = '0',
    ARCHIVE_KIND_GRAPHICS = '1',
    ARCHIVE_KIND_APPEND = '2',
    ARCHIVE_KIND_JPEG = '8',
};

// The kind of an append-archive entry (signed byte at record length - 13).
enum AppendEntryKind : int {
    APPEND_SCRIPT = 0,
    APPEND_IMAGE = 1,
    APPEND_OGG = 2,
    APPEND_MOVIE = 7,
};

// How an archive's header is checked and which record fields it uses.
enum class ArchiveFamily : int {
    append,    // "VK?2"; name, kind, read-flag base, size, offset
    script,    // "VKN0"; name, read-flag base, size, offset
    graphics,  // "VK?1"; name, size, offset
    jpeg,      // "VK?8"; name, size, offset
    media,     // header not checked; name, size, offset
};

constexpr size_t kArchiveHeaderSize = 16;

// Bytes at the end of an index record taken by the numeric fields the family uses (kind,
// read-flag base, size, offset); the entry name must end before them.
size_t numeric_field_bytes(ArchiveFamily family);

// One archive's index, empty when its file is missing or refused.
struct ArchiveIndex {
    std::string file_name;
    StringList names;  // upper-cased, in record order
    std::vector<uint32_t> offsets;
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> flag_bases;  // script and append archives
    std::vector<int8_t> kinds;         // append archives
    int64_t file_size = 0;             // entries reaching past it count as absent
};

// Where an entry's bytes are: what every lookup hands back.
struct ArchiveEntry {
    std::string archive;  // file name of the archive, relative to the game folder
    uint32_t offset = 0;
    uint32_t size = 0;
    uint32_t flag_base = 0;
    int kind = -1;  // AppendEntryKind for append entries, -1 otherwise
    ArchiveFamily family = ArchiveFamily::media;
};

struct ArchiveState {
    ArchiveIndex append[10];    // [1]-[9]: vk_apnd1.vsk ... vk_apnd9.vsk; [0] unused
    ArchiveIndex script[3];     // vk_scr.vsk, vk_scr2.vsk, vk_scr3.vsk
    ArchiveIndex graphics[10];  // vk_gra.vsk, vk_gra2.vsk ... vk_gra10.vsk
    ArchiveIndex jpeg;
    ArchiveIndex wady;
    ArchiveIndex ogm;
    ArchiveIndex movie;
    std::string bgm_archive_path;
    std::string ogm_archive_path;
    std::string movie_archive_path;
    int append_archive_present[10] = {};
    int wady_music = 0;
    std::string voice_folder_prefixes[10];  // "vk_cv\", "vk_cv2\" ... "vk_cv10\"
    std::string se_folder_prefixes[10];     // "vk_se\" ... "vk_se10\"
    // Filled by the compiler and the build tool.
    StringList script_source_names;
    StringList script_source_paths;
    // The expanded sprite and background rule sets, set by their owner once they exist;
    // nullptr while they do not. Read by archive_image_exists for '#' names.
    const StringList* sprite_rule_set = nullptr;
    const StringList* background_rule_set = nullptr;
};
extern ArchiveState archive_state;

// Opens the whole archive file set of the current folder in its fixed order. 0 on success,
// 1 when vk_scr.vsk or vk_gra.vsk cannot be opened.
int open_archives();

// Parses a whole archive file image (header and index) into `index` the way open_archives
// does; false (index empty) when the header or the record length is refused. A truncated
// index keeps only its whole records. `file_size` bounds the entries (pass data size when
// `data` is the whole file).
bool parse_archive_index(const uint8_t* data, size_t size, int64_t file_size, ArchiveFamily family,
                         ArchiveIndex& index);

// Reads one archive file into `index`; false when it cannot be opened or is refused.
bool read_archive_index(std::string_view file_name, ArchiveFamily family, ArchiveIndex& index);

// Record number of the first record named `name` (any case), or -1. A first record whose data
// reaches past the end of the archive file counts as absent.
int find_in_index(const ArchiveIndex& index, std::string_view name);

// Looks `name` up in one index and fills `out`; false when absent.
bool find_archive_entry(const ArchiveIndex& index, std::string_view name, ArchiveEntry& out);

// Compiled script: append archives 9-1 (APPEND_SCRIPT only), then vk_scr3, vk_scr2, vk_scr.
bool find_compiled_script(std::string_view name, ArchiveEntry& out);

// Picture: JPEG archive, append archives 9-1 (APPEND_IMAGE only), then vk_gra10 ... vk_gra.
bool find_archive_picture(std::string_view name, ArchiveEntry& out);

// Append-archive entry of one kind: append archives 9-1, first hit of that kind.
bool find_append_entry(std::string_view name, int kind, ArchiveEntry& out);

// The entry's bytes, read exactly. Throws FileOpenError or ReadError on file errors.
std::vector<uint8_t> read_archive_entry(const ArchiveEntry& entry);

// 1 when a picture of that name can be had (or needs none: '#' rule-set names, solid
// colours "Sxxx"), else 0. Loads nothing.
int archive_image_exists(std::string_view name);

// Starts the WADY music piece "M%02d" from vk_bgm.vsk: 0 started, 1 absent.
int play_archived_bgm(int n);

}  // namespace vesk
