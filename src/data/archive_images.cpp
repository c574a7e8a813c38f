/*
 * Turns a picture name into a 32-bit soft image. The archive lookup picks the entry. A JPEG entry
 * is read whole and handed to the JPEG decoder, and a packed entry is decoded straight from its
 * reopened archive. The flagged variant adds a report made once per name, remembered in
 * archive_images.
 */
#include "data/archive_images.h"

#include "data/archives.h"
#include "data/packed_image.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/jpeg.h"
#include "platform/sjis.h"
#include "shell/diagnostics.h"

namespace vesk {

ArchiveImageState archive_images;

int load_archive_image(std::string_view name) {
    ArchiveEntry entry;
    if (!find_archive_picture(name, entry)) return -1;
    if (entry.family == ArchiveFamily::jpeg) {
        const std::vector<uint8_t> bytes = read_archive_entry(entry);
        return decode_jpeg_soft_image(bytes.data(), bytes.size());
    }
    File f = File::open(entry.archive, FileMode::read);
    f.seek(entry.offset);
    try {
        return decode_packed_image(f);
    } catch (const ReadError&) {
        return -1;  // a picture whose code ends early cannot be decoded: missing
    }
}

int load_archive_image_flagged(std::string_view name) {
    const int image = load_archive_image(name);
    if (image == -1) {
        std::string upper = to_upper_sjis(name);
        // The set keeps upper-cased names, so "bg01" and "BG01" count as one name and are reported
        // once.
        if (archive_images.reported_missing.insert(upper).second)
            report_missing_resource("system picture " + upper);
    }
    return image;
}

}  // namespace vesk
