#include "data/save_format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "data/saves.h"
#include "platform/sjis.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/objects.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/config.h"

namespace vesk {

// The files hold the variable tables as they lie in memory, little-endian.
static_assert(std::endian::native == std::endian::little);

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kVBytes = sizeof(VariableTables::v_vars);
constexpr size_t kBBytes = sizeof(VariableTables::b_vars);
constexpr size_t kFBytes = sizeof(VariableTables::f_flags);
constexpr size_t kDBytes = sizeof(VariableTables::d_vars);
constexpr size_t kRBytes = sizeof(VariableTables::r_vars);
constexpr size_t kLBytes = sizeof(VariableTables::l_vars);
constexpr size_t kLBlockBytes = 4000;  // L, then S0-S499 as they were at saving
constexpr size_t kSBytes = sizeof(VariableTables::system_vars);
static_assert(kVBytes + kBBytes + kFBytes + kDBytes + kRBytes + kLBlockBytes + kSBytes ==
              SLOT_VARIABLE_BYTES);
static_assert(GLOBAL_B_BYTES == sizeof(VariableTables::b_vars) - FIRST_GLOBAL_B);

// A backlog entry's four strings in their stored order.
using BacklogLists = std::array<StringList*, 4>;

// The header's strings from offset 2, in their stored order, for writing and for reading
// alike: the archive puts or takes each one.
template <class Archive>
void visit_slot_header(Archive& a, SlotHeader& head) {
    a.text(head.caption);
    a.text(head.script_name);
    for (std::string& name : call_stack.call_script_names)
        a.text(name);
    a.text(layers.background.bg_name);
    a.text(layers.overlay.overlay_name);
    a.text(command_state.mask_name);
    for (SpriteSlot& sprite : sprites.sprite_slots)
        a.text(sprite.name);
    a.text(message_text.speaker_name);
    a.text(command_state.last_voice_name);
    a.text(command_state.thumbnail_name);
    a.lines(message_text.page_lines);
    for (int i = SLOT_SCRIPT_TEXT; i <= SLOT_CHAPTER_TITLE; ++i)
        a.text(config.config_slots.text[i]);
    a.text(sound_channels.loop_se_name);
    for (std::string& name : scene_objects.names)
        a.text(name);
    a.text(face_picture.face_name);
    a.text(command_state.window_picture_name);
    a.text(message_text.page_speaker);
    a.text(message_text.page_voices);
    MessagePagesState& log = message_pages;
    a.backlog(BacklogLists{&log.backlog_sprites, &log.backlog_backgrounds, &log.backlog_speakers,
                           &log.backlog_texts});
}

struct HeaderWriter {
    Bytes block = Bytes(SAVE_HEADER_SIZE, 0);
    size_t at = 2;

    void text(std::string_view s) { at += put_cstring(s, block, at); }
    // The lines joined with "\n" between them.
    void lines(const StringList& lines) {
        std::string joined;
        for (int i = 0; i < lines.count(); ++i) {
            if (i > 0) joined += '\n';
            joined += lines.at(i);
        }
        text(joined);
    }
    // Newest entry first while the block has room; the count at offset 0 leaves out an
    // entry that reaches the block's end. The texts say how many entries there are.
    void backlog(const BacklogLists& lists) {
        int16_t count = 0;
        for (int i = lists.back()->count() - 1; i >= 0 && at < SAVE_HEADER_SIZE; --i) {
            for (const StringList* list : lists)
                text(list->at(i));
            if (at >= SAVE_HEADER_SIZE || count == INT16_MAX) break;
            ++count;
        }
        std::memcpy(block.data(), &count, 2);
    }
};

struct HeaderReader {
    const uint8_t* block;
    size_t at = 2;

    void text(std::string& s) { s = take_cstring(block, SAVE_HEADER_SIZE, at); }
    // Each piece before a "\n" is a line, and what follows the last one when it is not empty.
    void lines(StringList& lines) {
        std::string joined;
        text(joined);
        lines.clear();
        size_t from = 0;
        for (size_t nl; (nl = joined.find('\n', from)) != std::string::npos; from = nl + 1)
            lines.add(joined.substr(from, nl - from));
        if (from < joined.size()) lines.add(joined.substr(from));
    }
    // Stored newest first: taken in that order and turned round once (a count of thousands
    // of empty entries must not cost a move of the whole list for each one).
    void backlog(const BacklogLists& lists) {
        for (StringList* list : lists)
            list->clear();
        int16_t count = 0;
        std::memcpy(&count, block, 2);
        for (int i = 0; i < count && at < SAVE_HEADER_SIZE; ++i) {
            for (StringList* list : lists)
                list->items.push_back(take_cstring(block, SAVE_HEADER_SIZE, at));
        }
        for (StringList* list : lists)
            std::reverse(list->items.begin(), list->items.end());
    }
};

void append(Bytes& file, const void* data, size_t size) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    file.insert(file.end(), p, p + size);
}

void take_into(const uint8_t*& from, void* to, size_t size) {
    std::memcpy(to, from, size);
    from += size;
}

void put_or_merge(Bytes& file, size_t at, const uint8_t* flags, size_t size, bool merge) {
    for (size_t i = 0; i < size; ++i) {
        file[at + i] = merge ? static_cast<uint8_t>(file[at + i] | flags[i]) : flags[i];
    }
}

void or_into(uint8_t* flags, const uint8_t* from, size_t size) {
    for (size_t i = 0; i < size; ++i)
        flags[i] |= from[i];
}

// The variable blocks after a slot's thumbnail, in file order; saving and loading both walk
// this one list. The rest of the L block holds S0-S499 as they were when the game was saved;
// a load takes them and then the S block itself over them.
struct VariableBlock {
    void* data;
    size_t size;
};
std::array<VariableBlock, 8> slot_variable_blocks() {
    return {{{vars.v_vars, kVBytes},
             {vars.b_vars, kBBytes},
             {vars.f_flags, kFBytes},
             {vars.d_vars, kDBytes},
             {vars.r_vars, kRBytes},
             {vars.l_vars, kLBytes},
             {vars.system_vars, kLBlockBytes - kLBytes},
             {vars.system_vars, kSBytes}}};
}

}  // namespace

Bytes build_slot_header(SlotHeader head) {
    HeaderWriter writer;
    visit_slot_header(writer, head);
    // Strings past the block's end are cut off with it.
    writer.block.resize(SAVE_HEADER_SIZE);
    return std::move(writer.block);
}

SlotHeader take_slot_header(const uint8_t* block) {
    HeaderReader reader{block};
    SlotHeader head;
    visit_slot_header(reader, head);
    return head;
}

void append_slot_variables(Bytes& file) {
    for (const VariableBlock& b : slot_variable_blocks())
        append(file, b.data, b.size);
}

void take_slot_variables(const uint8_t* blocks) {
    for (const VariableBlock& b : slot_variable_blocks())
        take_into(blocks, b.data, b.size);
}

void put_system_tables(Bytes& file, bool merge) {
    put_or_merge(file, SYSTEM_READ_FLAGS_AT, vars.read_flags, sizeof vars.read_flags, merge);
    put_or_merge(file, SYSTEM_SEEN_FLAGS_AT, vars.cg_seen_flags, sizeof vars.cg_seen_flags, merge);
    put_or_merge(file, SYSTEM_RESERVED_FLAGS_AT, save_state.reserved_flags, RESERVED_FLAG_BYTES,
                 merge);
    put_or_merge(file, SYSTEM_E_FLAGS_AT, vars.e_flags, sizeof vars.e_flags, merge);
    std::memcpy(file.data() + SYSTEM_SETTINGS_AT, vars.user_settings.g,
                sizeof vars.user_settings.g);
    const uint32_t crc = crc32_update(file.data(), SYSTEM_CRC_AT, 0);
    std::memcpy(file.data() + SYSTEM_CRC_AT, &crc, 4);
    std::memcpy(file.data() + SYSTEM_GLOBAL_B_AT, vars.b_vars + FIRST_GLOBAL_B, GLOBAL_B_BYTES);
}

bool take_system_tables(const Bytes& file) {
    if (file.size() < SYSTEM_SAVE_SIZE) return false;
    uint32_t stored = 0;
    std::memcpy(&stored, file.data() + SYSTEM_CRC_AT, 4);
    if (crc32_update(file.data(), SYSTEM_CRC_AT, 0) != stored) return false;
    or_into(vars.read_flags, file.data() + SYSTEM_READ_FLAGS_AT, sizeof vars.read_flags);
    or_into(vars.cg_seen_flags, file.data() + SYSTEM_SEEN_FLAGS_AT, sizeof vars.cg_seen_flags);
    or_into(save_state.reserved_flags, file.data() + SYSTEM_RESERVED_FLAGS_AT, RESERVED_FLAG_BYTES);
    or_into(vars.e_flags, file.data() + SYSTEM_E_FLAGS_AT, sizeof vars.e_flags);
    std::memcpy(vars.user_settings.g, file.data() + SYSTEM_SETTINGS_AT,
                sizeof vars.user_settings.g);
    clamp_settings(vars.user_settings);
    std::memcpy(vars.b_vars + FIRST_GLOBAL_B, file.data() + SYSTEM_GLOBAL_B_AT, GLOBAL_B_BYTES);
    return true;
}

int32_t put_cstring(std::string_view text, std::vector<uint8_t>& block, size_t position) {
    const size_t length = std::min(text.find('\0'), text.size());
    if (block.size() < position + length + 1) block.resize(position + length + 1, 0);
    std::memcpy(block.data() + position, text.data(), length);
    block[position + length] = 0;
    return static_cast<int32_t>(length + 1);
}

std::string take_cstring(const uint8_t* block, size_t size, size_t& offset) {
    if (offset >= size) {
        offset += 1;
        return {};
    }
    const uint8_t* start = block + offset;
    const void* nul = std::memchr(start, 0, size - offset);
    const size_t length = nul != nullptr ? static_cast<const uint8_t*>(nul) - start : size - offset;
    offset += length + 1;
    return std::string(reinterpret_cast<const char*>(start), length);
}

uint32_t crc32_update(const uint8_t* data, size_t length, uint32_t start) {
    static const auto table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = start;
    for (size_t i = 0; i < length; ++i)
        crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

}  // namespace vesk
