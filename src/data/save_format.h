// The bytes of the save files: where each table lies in a slot file and in save00.sav, and
// the copying between those bytes and the engine's tables (variables, flags, settings, the
// scene's names, the message page, the backlog). Finding, reading and writing the files,
// and rebuilding the scene from the names after a load, are data/saves.h's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// save00.sav: carried word, read flags, CG-seen flags, reserved flags, E flags, G0-G99,
// CRC of everything before it, then B20000-B29999 (outside the CRC).
constexpr size_t SYSTEM_SAVE_SIZE = 78629;
constexpr size_t SYSTEM_READ_FLAGS_AT = 4;
constexpr size_t SYSTEM_SEEN_FLAGS_AT = 65540;
constexpr size_t SYSTEM_RESERVED_FLAGS_AT = 67588;
constexpr size_t SYSTEM_E_FLAGS_AT = 68100;
constexpr size_t SYSTEM_SETTINGS_AT = 68225;
constexpr size_t SYSTEM_CRC_AT = 68625;
constexpr size_t SYSTEM_GLOBAL_B_AT = 68629;
constexpr size_t RESERVED_FLAG_BYTES = 512;
constexpr size_t GLOBAL_B_BYTES = SYSTEM_SAVE_SIZE - SYSTEM_GLOBAL_B_AT;  // B20000-B29999

// A slot file: header block, thumbnail (TW x TH x 4), then the variable blocks.
constexpr size_t SAVE_HEADER_SIZE = 32768;
constexpr size_t SLOT_CAPTION_AT = 2;  // the header's first string
constexpr size_t SLOT_THUMBNAIL_AT = SAVE_HEADER_SIZE;
constexpr size_t SLOT_VARIABLE_BYTES = 100018 - SAVE_HEADER_SIZE;

// The header's strings that are no engine table: the caption (what the save screen lists; a
// load drops it) and the script to resume, which a load puts back by name.
struct SlotHeader {
    std::string caption;
    std::string script_name;
};

// The header block (SAVE_HEADER_SIZE bytes): the backlog count, then `head`, the scene's
// names, the message page, config texts 4-9 and as much of the backlog, newest first, as
// fits.
std::vector<uint8_t> build_slot_header(SlotHeader head);
// Takes a header block's strings into their places (the backlog oldest first again) and
// returns the caption and the script name.
SlotHeader take_slot_header(const uint8_t* block);

// The variable blocks of a slot file: V, B, F, D, R, the L block (L, then S0-S499 as they
// were at saving) and S, appended as they lie in memory.
void append_slot_variables(std::vector<uint8_t>& file);
// Copies SLOT_VARIABLE_BYTES bytes of variable blocks into the tables; S is taken last,
// over what the L block brought.
void take_slot_variables(const uint8_t* blocks);

// Puts the flags, settings and global B words into a system file of SYSTEM_SAVE_SIZE bytes,
// ORing the flags into the file's with `merge`, and sets its CRC.
void put_system_tables(std::vector<uint8_t>& file, bool merge);
// ORs a system file's flags into memory and copies its settings and global B words; false,
// taking nothing, when the file is short or its CRC does not match.
bool take_system_tables(const std::vector<uint8_t>& file);

// Copies the text and its NUL to `position` of the block (grown as needed); returns the
// length + 1, the amount the writer advances. The text ends at an embedded NUL.
int32_t put_cstring(std::string_view text, std::vector<uint8_t>& block, size_t position);
// The NUL-terminated text at `offset` (cut at the block's end); advances the offset by its
// length + 1.
std::string take_cstring(const uint8_t* block, size_t size, size_t& offset);
// CRC-32 (reflected 0xEDB88320) without the initial and final inversion, continued from
// `start`.
uint32_t crc32_update(const uint8_t* data, size_t length, uint32_t start);

}  // namespace vesk
