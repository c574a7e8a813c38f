/*
 * Keeps one in-memory index per archive of the game folder and answers name lookups from them.
 * open_archives reads each file's header and index once, through read_archive_index and
 * parse_archive_index, into the shared archive_state. The find functions upper-case a name and
 * walk the indexes in a fixed precedence, highest-numbered patch archive first. They return an
 * ArchiveEntry whose offset and size read_archive_entry uses to reopen the file. open_archives
 * must run before any lookup: an index not yet filled answers absent.
 */
#include "data/archives.h"

#include <algorithm>
#include <cstdio>

#include "platform/errors.h"
#include "platform/files.h"
#include "scene/wady_stream.h"
#include "script/records.h"

namespace vesk {

ArchiveState archive_state;

namespace {

bool header_accepted(const uint8_t* h, ArchiveFamily family) {
    // Byte 2 is checked only for script archives, which must read "VKN0"; the other checked
    // families accept any third byte.
    auto magic = [&](char kind) { return h[0] == 'V' && h[1] == 'K' && h[3] == kind; };
    switch (family) {
        case ArchiveFamily::append:
            return magic(ARCHIVE_KIND_APPEND);
        case ArchiveFamily::script:
            return magic(ARCHIVE_KIND_SCRIPT) && h[2] == 'N';
        case ArchiveFamily::graphics:
            return magic(ARCHIVE_KIND_GRAPHICS);
        case ArchiveFamily::jpeg:
            return magic(ARCHIVE_KIND_JPEG);
        case ArchiveFamily::media:
            return true;
    }
    return false;
}

bool can_open(const std::string& name) {
    return File::try_open(name, FileMode::read).is_open();
}

std::string numbered_name(const char* base, const char* format, int i) {
    // For example, ("vk_gra.vsk", "vk_gra%d.vsk", 2) gives "vk_gra2.vsk".
    if (i == 0) return base;
    char buf[32];
    std::snprintf(buf, sizeof buf, format, i);
    return buf;
}

// Every name the lookups meet is upper-cased the same way.
bool lookup(const ArchiveIndex& index, std::string_view upper, ArchiveFamily family,
            ArchiveEntry& out) {
    int i = find_in_index(index, upper);
    if (i < 0) return false;
    out.archive = index.file_name;
    out.offset = index.offsets[i];
    out.size = index.sizes[i];
    // Only append archives fill kinds, and only append and script archives fill flag bases, so the
    // other families get 0 and -1.
    out.flag_base = i < static_cast<int>(index.flag_bases.size()) ? index.flag_bases[i] : 0;
    out.kind = i < static_cast<int>(index.kinds.size()) ? index.kinds[i] : -1;
    out.family = family;
    return true;
}

bool lookup_append(std::string_view upper, int kind, ArchiveEntry& out) {
    // Only the first record of a name in each archive is looked at. If its kind differs, the
    // search moves on to the next lower archive, and a later record of that name and the wanted
    // kind in the same archive is never found.
    for (int i = 9; i >= 1; --i) {
        ArchiveEntry e;
        if (lookup(archive_state.append[i], upper, ArchiveFamily::append, e) && e.kind == kind) {
            out = e;
            return true;
        }
    }
    return false;
}

}  // namespace

size_t numeric_field_bytes(ArchiveFamily family) {
    switch (family) {
        case ArchiveFamily::append:
            return 13;
        case ArchiveFamily::script:
            return 12;
        default:
            return 8;
    }
}

bool parse_archive_index(const uint8_t* data, size_t size, int64_t file_size, ArchiveFamily family,
                         ArchiveIndex& index) {
    index.names.clear();
    index.offsets.clear();
    index.sizes.clear();
    index.flag_bases.clear();
    index.kinds.clear();
    index.file_size = file_size;
    if (size < kArchiveHeaderSize || !header_accepted(data, family)) return false;
    const size_t record_length = load_u16(data + 4);
    const size_t count = load_u16(data + 6);
    const size_t fields = numeric_field_bytes(family);
    // A shorter record would make name_room wrap, and a record length of 0 would divide by zero
    // below.
    if (record_length < fields) return false;
    // Only whole records in the buffer count: 100 bytes after the header with 24-byte records give
    // 4 records, even when count says 10.
    const size_t whole = (size - kArchiveHeaderSize) / record_length;
    const size_t n = std::min(count, whole);
    const size_t name_room = record_length - fields;
    for (size_t j = 0; j < n; ++j) {
        const uint8_t* r = data + kArchiveHeaderSize + j * record_length;
        const uint8_t* end = r + record_length;
        size_t name_len = 0;
        // A name ends at its first zero byte or at name_room, so a name filling its whole room
        // needs no terminator.
        while (name_len < name_room && r[name_len] != 0)
            ++name_len;
        index.names.add(
            to_upper_sjis(std::string_view(reinterpret_cast<const char*>(r), name_len)));
        index.sizes.push_back(load_u32(end - 8));
        index.offsets.push_back(load_u32(end - 4));
        if (family == ArchiveFamily::append || family == ArchiveFamily::script)
            index.flag_bases.push_back(load_u32(end - 12));
        // The kind byte is read signed, so 0xFF becomes -1 and matches no AppendEntryKind.
        if (family == ArchiveFamily::append) index.kinds.push_back(static_cast<int8_t>(end[-13]));
    }
    return true;
}

bool read_archive_index(std::string_view file_name, ArchiveFamily family, ArchiveIndex& index) {
    // Resetting first leaves a missing or refused file with an empty index that still carries its
    // file name.
    index = ArchiveIndex{};
    index.file_name = std::string(file_name);
    File f = File::try_open(file_name, FileMode::read);
    if (!f.is_open()) return false;
    const int64_t file_size = f.size();
    if (file_size < static_cast<int64_t>(kArchiveHeaderSize)) return false;
    uint8_t header[kArchiveHeaderSize];
    f.read_exact(header, sizeof header);
    if (!header_accepted(header, family)) return false;
    // One read of the whole index, never past the end of the file.
    const int64_t wanted = static_cast<int64_t>(load_u16(header + 4)) * load_u16(header + 6);
    const int64_t got = std::min<int64_t>(wanted, file_size - kArchiveHeaderSize);
    std::vector<uint8_t> bytes(kArchiveHeaderSize + static_cast<size_t>(got));
    std::copy(header, header + kArchiveHeaderSize, bytes.begin());
    f.read_exact(bytes.data() + kArchiveHeaderSize, static_cast<size_t>(got));
    f.close();
    bool ok = parse_archive_index(bytes.data(), bytes.size(), file_size, family, index);
    index.file_name = std::string(file_name);
    return ok;
}

int open_archives() {
    ArchiveState& s = archive_state;
    for (int i = 1; i <= 9; ++i) {
        std::string name = numbered_name("", "vk_apnd%d.vsk", i);
        // Append archives are optional: each slot records whether its file was accepted, and slot
        // 0 is never set.
        s.append_archive_present[i] = read_archive_index(name, ArchiveFamily::append, s.append[i]);
    }
    for (int i = 0; i < 3; ++i) {
        // Slots 0, 1 and 2 become vk_scr.vsk, vk_scr2.vsk and vk_scr3.vsk; there is no
        // vk_scr1.vsk. Only the first has to open.
        std::string name = numbered_name("vk_scr.vsk", "vk_scr%d.vsk", i == 0 ? 0 : i + 1);
        if (i == 0 && !can_open(name)) return 1;
        read_archive_index(name, ArchiveFamily::script, s.script[i]);
    }
    for (int i = 0; i < 10; ++i) {
        std::string name = numbered_name("vk_gra.vsk", "vk_gra%d.vsk", i == 0 ? 0 : i + 1);
        // When vk_gra.vsk cannot open, the call returns 1 with the append and script indexes
        // already filled.
        if (i == 0 && !can_open(name)) return 1;
        read_archive_index(name, ArchiveFamily::graphics, s.graphics[i]);
    }
    read_archive_index("vk_jpg.vsk", ArchiveFamily::jpeg, s.jpeg);
    s.bgm_archive_path = "vk_bgm.vsk";
    // wady_music ends as 1 only when vk_bgm.vsk opens and vk_ogm.vsk does not, because the Ogg
    // archive is checked second.
    if (can_open(s.bgm_archive_path)) s.wady_music = 1;
    read_archive_index(s.bgm_archive_path, ArchiveFamily::media, s.wady);
    s.ogm_archive_path = "vk_ogm.vsk";
    if (can_open(s.ogm_archive_path)) s.wady_music = 0;
    read_archive_index(s.ogm_archive_path, ArchiveFamily::media, s.ogm);
    for (int i = 0; i < 10; ++i) {
        std::string cv = numbered_name("vk_cv.vsk", "vk_cv%d.vsk", i == 0 ? 0 : i + 1);
        std::string se = numbered_name("vk_se.vsk", "vk_se%d.vsk", i == 0 ? 0 : i + 1);
        // Dropping the 4-character ".vsk" gives folder prefixes such as "vk_cv2\"; these archives
        // are not opened here.
        s.voice_folder_prefixes[i] = cv.substr(0, cv.size() - 4) + "\\";
        s.se_folder_prefixes[i] = se.substr(0, se.size() - 4) + "\\";
    }
    s.movie_archive_path = "vk_anim.vsk";
    read_archive_index(s.movie_archive_path, ArchiveFamily::media, s.movie);
    s.script_source_names.clear();
    s.script_source_paths.clear();
    return 0;
}

int find_in_index(const ArchiveIndex& index, std::string_view name) {
    int i = index.names.index_of(name);
    if (i < 0) return -1;
    // The 64-bit sum keeps offset plus size from wrapping under the file size. Only the first
    // record of the name is checked, so a bad first record hides later ones of that name.
    const uint64_t end = static_cast<uint64_t>(index.offsets[i]) + index.sizes[i];
    if (end > static_cast<uint64_t>(index.file_size)) return -1;
    return i;
}

bool find_archive_entry(const ArchiveIndex& index, std::string_view name, ArchiveEntry& out) {
    // out always reports the media family, whichever index is passed.
    return lookup(index, to_upper_sjis(name), ArchiveFamily::media, out);
}

bool find_compiled_script(std::string_view name, ArchiveEntry& out) {
    const std::string upper = to_upper_sjis(name);
    if (lookup_append(upper, APPEND_SCRIPT, out)) return true;
    // Append scripts outrank every script archive, and vk_scr3 outranks vk_scr2, which outranks
    // vk_scr.
    for (int i = 2; i >= 0; --i)
        if (lookup(archive_state.script[i], upper, ArchiveFamily::script, out)) return true;
    return false;
}

bool find_archive_picture(std::string_view name, ArchiveEntry& out) {
    const std::string upper = to_upper_sjis(name);
    // A JPEG entry wins over any patch or graphics picture of the same name.
    if (lookup(archive_state.jpeg, upper, ArchiveFamily::jpeg, out)) return true;
    if (lookup_append(upper, APPEND_IMAGE, out)) return true;
    for (int i = 9; i >= 0; --i)
        if (lookup(archive_state.graphics[i], upper, ArchiveFamily::graphics, out)) return true;
    return false;
}

bool find_append_entry(std::string_view name, int kind, ArchiveEntry& out) {
    return lookup_append(to_upper_sjis(name), kind, out);
}

std::vector<uint8_t> read_archive_entry(const ArchiveEntry& entry) {
    File f = File::open(entry.archive, FileMode::read);
    f.seek(entry.offset);
    std::vector<uint8_t> bytes(entry.size);
    f.read_exact(bytes.data(), bytes.size());
    return bytes;
}

int archive_image_exists(std::string_view name) {
    if (name.empty()) return 0;
    // '#' names in neither rule set, or with no rule set yet, fall through to the checks below.
    if (name[0] == '#') {
        const ArchiveState& s = archive_state;
        if (s.sprite_rule_set != nullptr && s.sprite_rule_set->index_of(name) >= 0) return 1;
        if (s.background_rule_set != nullptr && s.background_rule_set->index_of(name) >= 0)
            return 1;
    }
    const std::string upper = to_upper_sjis(name);
    // Any 4-character name starting with 'S', so 's' too after upper-casing, counts as a solid
    // colour; the other three characters are not checked.
    if (upper.size() == 4 && upper[0] == 'S') return 1;
    ArchiveEntry e;
    return find_archive_picture(upper, e) ? 1 : 0;
}

int play_archived_bgm(int n) {
    char name[16];
    // For example, n = 7 gives "M07" and n = 123 gives "M123". The name is built upper-case, so it
    // goes to lookup directly.
    std::snprintf(name, sizeof name, "M%02d", n);
    ArchiveEntry e;
    // Only the vk_bgm.vsk index is searched, whatever wady_music holds.
    if (!lookup(archive_state.wady, name, ArchiveFamily::media, e)) return 1;
    // The stream gets the archive path and the entry's offset, but not its size.
    open_wady_stream(archive_state.bgm_archive_path, e.offset);
    return 0;
}

}  // namespace vesk
