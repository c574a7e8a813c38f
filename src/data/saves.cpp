#include "data/saves.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "data/archive_images.h"
#include "data/archives.h"
#include "platform/error_box.h"
#include "platform/files.h"
#include "platform/kit.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "platform/soft_image.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/snapshot.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/gallery_viewer.h"
#include "screens/game_hooks.h"
#include "screens/panels.h"
#include "screens/save_load.h"
#include "screens/screen_openers.h"
#include "script/calls.h"
#include "script/held_int.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/diagnostics.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/startup.h"

namespace vesk {

SaveState save_state;

namespace {

using Bytes = std::vector<uint8_t>;

// The save screen lists a slot's caption from this much of the file's head.
constexpr size_t kListedCaptionBytes = 256;

// A thumbnail this large is no configuration a game can mean; such slots are not touched.
constexpr int64_t kMaxThumbnailBytes = int64_t{64} << 20;

const char kSystemFileBadSuffix[] = ".bad";

// The largest column or line of a saved text position.
constexpr int32_t kMaxTextPosition = INT16_MAX;

// Files a save cut short leaves in the save folder. "STEMNN.tmp" belongs in slot NN,
// "STEM.tmp" (an earlier build's) does not say where, "STEM-K.tmp" is one kept for the
// player. A spare of a move holds the save of the slot it names; the new save of an auto or
// quick save waits, named by its page's first slot, while the older saves move down.
constexpr std::string_view kSwapStem = "saveswap";
constexpr std::string_view kPendingStem = "savenew";
constexpr std::string_view kLeftExtension = ".tmp";

constexpr char kSaveFailed[] =  // "セーブできませんでした"
    "\x83Z\x81[\x83u\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";

ConfigSlots& slots() {
    return config.config_slots;
}

ScriptSlot& story() {
    return slot_state.script_slots[0];
}

void thumbnail_size(int32_t& width, int32_t& height) {
    width = std::max(slots()[SLOT_SAVE_THUMBNAIL_WIDTH], 0);
    height = std::max(slots()[SLOT_SAVE_THUMBNAIL_HEIGHT], 0);
}

// The save screen's slots per page, worked out once as the screen itself does.
void ensure_slots_per_page() {
    SaveScreenState& ss = save_screen;
    if (ss.slots_per_page != 0) return;
    if (slots()[SLOT_SAVE_PAGES] == 0) slots()[SLOT_SAVE_PAGES] = 10;
    ss.slots_per_page = slots()[SLOT_SAVE_COLUMNS] * slots()[SLOT_SAVE_ROWS];
    ss.total_slots = ss.slots_per_page * slots()[SLOT_SAVE_PAGES];
}

int32_t first_slot_of_page(int32_t page) {
    ensure_slots_per_page();
    return (page - 1) * save_screen.slots_per_page + 1;
}

// "<save folder>\STEMNN.tmp", a file that belongs in slot n.
std::string left_file_name(std::string_view stem, int32_t n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%02d", n);
    return shell.save_folder + "\\" + std::string(stem) + digits + std::string(kLeftExtension);
}

// A save folder path as the player finds it on disk, for messages on stderr.
std::string shown_path(const std::string& path) {
    const std::string os = from_os_path(to_os_path(path));
    return os.empty() ? path : os;
}

// --- the system file ---

// The file as it stands, or zeros when there is none. A file too short or unreadable to
// use is kept beside it as save00.sav.bad before it is overwritten.
Bytes read_system_file_for_write() {
    Bytes file(SYSTEM_SAVE_SIZE, 0);
    const std::string path = save_file_name(0);
    if (!file_exists(path)) return file;
    Bytes read;
    if (read_whole_file(path, read) && read.size() >= SYSTEM_SAVE_SIZE) {
        std::memcpy(file.data(), read.data(), SYSTEM_SAVE_SIZE);
    } else {
        copy_file(path, path + kSystemFileBadSuffix);
    }
    return file;
}

// False when the file could not be written; the flags and settings stay in memory and the
// next save tries again.
bool store_system_file(bool merge) {
    Bytes file = read_system_file_for_write();
    put_system_tables(file, merge);
    const std::string path = save_file_name(0);
    return write_file_atomic(path, file.data(), file.size()) || report_unwritten_save(path);
}

void clear_system_values() {
    std::memset(vars.read_flags, 0, sizeof vars.read_flags);
    std::memset(vars.cg_seen_flags, 0, sizeof vars.cg_seen_flags);
    std::memset(save_state.reserved_flags, 0, RESERVED_FLAG_BYTES);
    std::memset(vars.e_flags, 0, sizeof vars.e_flags);
    std::memset(vars.user_settings.g, 0, sizeof vars.user_settings.g);
}

void read_system_file() {
    const std::string path = save_file_name(0);
    if (!file_exists(path)) {
        clear_system_values();
        for (const SettingDefault& d : setting_defaults())
            setting(d.setting) = slots()[d.slot];
        clamp_settings(vars.user_settings);
        return;
    }
    Bytes file;
    // A short or unreadable file counts as one whose CRC does not match.
    if (!read_whole_file(path, file) || !take_system_tables(file)) {
        clear_system_values();
        std::memset(vars.b_vars + FIRST_GLOBAL_B, 0, GLOBAL_B_BYTES);
    }
}

// --- the slot file ---

std::string slot_caption() {
    DateTime now{};
    dxlib_get_date_time(&now);
    const std::string& chapter = slots().text[SLOT_CHAPTER_TITLE];
    char date[96];
    std::snprintf(date, sizeof date, "%d/%02d/%02d %02d:%02d:%02d\n", now.year, now.month, now.day,
                  now.hour, now.minute, now.second);
    return std::string(date) + (chapter == "0" ? std::string() : chapter);
}

void set_saved_system_words() {
    const int32_t mode = frame_loop.game_mode;
    system_word(S_CALL_DEPTH) = call_stack.call_depth;
    system_word(S_BLOCK_DEPTH) = script_state.block_depth -
                                 (mode == GAME_MODE_CHOICE || mode == GAME_MODE_CLICK_MAP ? 1 : 0);
    system_word(S_SAVED_NAME_PLATE) = message_text.name_plate_state;
    system_word(S_SAVED_GAME_MODE) = mode;
    system_word(S_SAVED_WAIT_STATE) = script_state.wait_state;
    system_word(S_SAVED_SPRITE_COUNT) = sprites.sprite_count;
    for (int i = 0; i < 10; ++i) {
        system_word(S_SAVED_BLOCK_WORDS + i) = save_state.call_words[i];
        system_word(S_SAVED_RETURN_PCS + i) = call_stack.call_return_pcs[i];
        // Frame i was pushed by the call that raised the depth to i + 1.
        system_word(S_SAVED_BLOCK_DEPTHS + i) = call_stack.call_block_depths[i + 1];
        system_word(S_SAVED_BLOCK_ENDS + i) = script_state.block_end_pc[i];
    }
    system_word(S_RESUME_LINE) = story().current_line;
    system_word(S_SAVED_TEXT_COLUMN) = message_text.text_column;
    system_word(S_SAVED_TEXT_LINE) = message_text.text_line;
}

// Samples a picture into the thumbnail: pixel (k, j) from (k * step_x >> shift,
// j * step_y >> shift), steps = picture size * (1 << shift) / thumbnail size.
void sample_picture(int picture, int32_t pw, int32_t ph, int shift, uint8_t* out, int32_t tw,
                    int32_t th) {
    int width = 0, height = 0;
    const uint8_t* pixels = dxlib_get_soft_image_pixels(picture);
    if (pixels == nullptr || dxlib_get_soft_image_format(picture) == int(PixelFormat::grey) ||
        dxlib_get_soft_image_size(picture, &width, &height) != 0)
        return;
    const int64_t pitch = dxlib_get_soft_image_pitch(picture);
    const int64_t step_x = (int64_t{pw} << shift) / tw;
    const int64_t step_y = (int64_t{ph} << shift) / th;
    for (int32_t j = 0; j < th; ++j) {
        const int64_t y = (j * step_y) >> shift;
        if (y < 0 || y >= height) continue;
        for (int32_t k = 0; k < tw; ++k) {
            const int64_t x = (k * step_x) >> shift;
            if (x < 0 || x >= width) continue;
            std::memcpy(out + (int64_t{j} * tw + k) * 4, pixels + y * pitch + x * 4, 4);
        }
    }
}

// The visible window of the zoomed background. Rows and columns outside the picture are
// skipped; the pixels taken follow one another from the thumbnail's start.
void cut_zoom_window(uint8_t* out, int32_t tw, int32_t th) {
    const int64_t z = system_word(S_ZOOM) >> 8;
    if (z < 1) return;
    const int64_t zw = system_word(S_ZOOM_WIDTH);
    const int64_t zh = system_word(S_ZOOM_HEIGHT);
    const int picture = layers.zoom.picture;
    int width = 0, height = 0;
    const uint8_t* pixels = dxlib_get_soft_image_pixels(picture);
    if (pixels == nullptr || dxlib_get_soft_image_format(picture) == int(PixelFormat::grey) ||
        dxlib_get_soft_image_size(picture, &width, &height) != 0)
        return;
    const int64_t pitch = dxlib_get_soft_image_pitch(picture);
    const int64_t step_x = zw * 8000 / tw / z;
    const int64_t step_y = zh * 8000 / th / z;
    const int64_t x0 = (system_word(S_ZOOM_CENTRE_X) >> 8) - zw * 250 / z;
    const int64_t y0 = (system_word(S_ZOOM_CENTRE_Y) >> 8) - zh * 250 / z;
    const int64_t last_x = std::min<int64_t>(zw, width);
    const int64_t last_y = std::min<int64_t>(zh, height);
    int64_t taken = 0;
    for (int32_t j = 0; j < th; ++j) {
        const int64_t y = y0 + j * step_y / 16;
        if (y < 0 || y >= last_y) continue;
        for (int32_t k = 0; k < tw; ++k) {
            const int64_t x = x0 + k * step_x / 16;
            if (x < 0 || x >= last_x) continue;
            std::memcpy(out + taken * 4, pixels + y * pitch + x * 4, 4);
            ++taken;
        }
    }
}

void build_thumbnail(uint8_t* out, int32_t tw, int32_t th) {
    if (tw < 1 || th < 1) return;
    const std::string thm = "thm1_" + layers.background.bg_name;
    if (archive_image_exists(thm) == 1) {
        const int picture = load_archive_image(thm);
        int pw = 0, ph = 0;
        dxlib_get_soft_image_size(picture, &pw, &ph);
        sample_picture(picture, pw, ph, 8, out, tw, th);
        dxlib_delete_soft_image(picture);
    } else if (!command_state.thumbnail_name.empty()) {
        const int picture = load_archive_image(command_state.thumbnail_name);
        if (picture == -1) return;
        int pw = 0, ph = 0;
        dxlib_get_soft_image_size(picture, &pw, &ph);
        sample_picture(picture, pw, ph, 8, out, tw, th);
        dxlib_delete_soft_image(picture);
    } else if (system_word(S_ZOOM_MODE) != 0 && layers.zoom.picture != -1) {
        cut_zoom_window(out, tw, th);
    } else {
        compose_scene_snapshot();
        sample_picture(snapshot.screen_snapshot, frame_state.game_width, frame_state.game_height, 4,
                       out, tw, th);
        dxlib_delete_soft_image(snapshot.screen_snapshot);
        snapshot.screen_snapshot = -1;
    }
}

// The bytes of a slot file with `caption` at its head; empty when the configured thumbnail
// size makes no file.
Bytes build_slot_file(const std::string& caption) {
    if (slot_file_size() < 0) return {};
    Bytes file = build_slot_header({caption, story().name});
    set_saved_system_words();

    int32_t tw = 0, th = 0;
    thumbnail_size(tw, th);
    file.resize(SLOT_THUMBNAIL_AT + int64_t{tw} * th * 4, 0);
    build_thumbnail(file.data() + SLOT_THUMBNAIL_AT, tw, th);
    append_slot_variables(file);
    return file;
}

// The save screen's caption and used mark of slot n, and the latest save unless n lies on
// the quick or auto save page; only once the slot file is on disk.
void record_saved_slot(int32_t n, const std::string& caption) {
    if (n <= SAVE_SLOT_COUNT) {
        save_screen.slot_captions[n - 1] = caption;
        save_screen.slot_used[n - 1] = 1;
    }
    const int32_t per_page = save_screen.slots_per_page;
    if (per_page < 1) return;
    const int32_t page = (n - 1) / per_page + 1;
    if (page == slots()[SLOT_QUICK_SAVE_PAGE] || page == slots()[SLOT_AUTO_SAVE_PAGE]) return;
    save_screen.latest_slot = n;
    const RegistryKey key = open_game_registry();
    write_registry_int(key, config.settings_registry_section, "LATEST_SAVE", n);
    write_registry_int(key, config.settings_registry_section, "LATEST_SAVE_PAGE", save_screen.page);
}

// What a slot load does before it looks at the file; all a load of a missing slot does.
void clear_scene_for_load() {
    delete_scene_object(-1);
    remove_character_sprite(-1);
    if (frame_loop.game_mode == GAME_MODE_VIEWER) close_viewer();
}

// Puts the saved script back into slot 0 where the save stood. False when a saved depth or
// position cannot be used; the caller then stops the interpreter.
bool restore_script_position(const std::string& script) {
    const int32_t depth = system_word(S_CALL_DEPTH);
    const int32_t block_depth = system_word(S_BLOCK_DEPTH);
    // Plain, IF and LOOP blocks nest without limit, so any block depth from 0 up loads.
    const bool depths_ok = depth >= 0 && depth <= MAX_CALL_DEPTH && block_depth >= 0;
    call_stack.call_depth = depths_ok ? depth : 0;
    load_script_slot(script, 0);
    reset_debug_script_list();
    call_stack.call_depth = depths_ok ? depth : 0;
    script_state.block_depth = depths_ok ? block_depth : 0;
    const int32_t resume = system_word(S_RESUME_POSITION);
    if (!depths_ok || !is_code_position(story(), resume)) {
        story().position = 0;
        return false;
    }
    story().position = resume;
    // The script may have changed since the save: resume after the saved line.
    const int32_t line = system_word(S_RESUME_LINE);
    // Source lines are 16-bit: a line beyond them has no record after it.
    const int32_t next_line = held_to_int32(int64_t{line} + 1);
    if (line != 0 && resume + 1 < story().code_size) {
        int16_t at_line = 0;
        std::memcpy(&at_line, story().code + resume, 2);
        if (at_line != line) seek_script_line(next_line);
    } else if (line != 0) {
        seek_script_line(next_line);
    }
    return true;
}

void restore_call_stack_words() {
    for (int i = 0; i < 10; ++i) {
        save_state.call_words[i] = system_word(S_SAVED_BLOCK_WORDS + i);
        call_stack.call_return_pcs[i] = system_word(S_SAVED_RETURN_PCS + i);
        call_stack.call_block_depths[i + 1] = system_word(S_SAVED_BLOCK_DEPTHS + i);
        script_state.block_end_pc[i] = system_word(S_SAVED_BLOCK_ENDS + i);
    }
}

void load_slot(int32_t n) {
    const std::string path = save_file_name(n);
    const int64_t size = slot_file_size();
    // A file of the wrong size is refused before anything changes; the game goes on.
    if (file_exists(path) && (size < 0 || file_size(path) != size)) return;
    clear_scene_for_load();
    if (!file_exists(path)) return;
    Bytes file;
    if (!read_whole_file(path, file) || int64_t(file.size()) != size) {
        shell.quit_requested = 1;
        return;
    }

    flush_picture_cache(0);
    rebuild_graphs(REBUILD_PARTIAL);
    reset_to_adventure_mode();

    // The global B words and S6 belong to the player, not to the slot.
    uint8_t global_b[GLOBAL_B_BYTES];
    std::memcpy(global_b, vars.b_vars + FIRST_GLOBAL_B, GLOBAL_B_BYTES);
    const int32_t names_changed = system_word(S_NAMES_CHANGED);
    take_slot_variables(file.data() + size - SLOT_VARIABLE_BYTES);
    system_word(S_NAMES_CHANGED) = names_changed;
    std::memcpy(vars.b_vars + FIRST_GLOBAL_B, global_b, GLOBAL_B_BYTES);

    const std::string script = take_slot_header(file.data()).script_name;

    set_background(std::string(layers.background.bg_name), -1);
    set_overlay_layer(std::string(layers.overlay.overlay_name), -1);
    sprites.sprite_count = system_word(S_SAVED_SPRITE_COUNT);
    if (sprites.sprite_count == -1) {
        restore_character_sprites();
    } else {
        show_character_sprites(-1);
    }
    restore_scene_objects();
    const int32_t layout = system_word(S_WINDOW_LAYOUT);
    system_word(S_WINDOW_LAYOUT) = -1;
    set_window_layout(layout);
    if (!face_picture.face_name.empty()) {
        set_face_picture(std::string(face_picture.face_name), 0);
    } else {
        face_picture.text_shift = 0;
        face_picture.shown = 0;
        if (config.face_text_shift != 0 && slots()[SLOT_WINDOW0_CHAR_WIDTH] >= 1)
            system_word(S_LINE_CHARS) =
                slots()[SLOT_WINDOW0_TEXT_WIDTH] / slots()[SLOT_WINDOW0_CHAR_WIDTH] - 1;
    }
    dxlib_delete_soft_image(transitions.mask_soft_image);
    transitions.mask_soft_image =
        command_state.mask_name.empty() ? -1 : load_archive_image(command_state.mask_name);

    const bool position_ok = restore_script_position(script);

    message_text.name_plate_state = system_word(S_SAVED_NAME_PLATE);
    script_state.wait_state = WAIT_NONE;
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    sprites.sprite_count = system_word(S_SAVED_SPRITE_COUNT);
    message_text.auto_mode = 0;
    message_text.output_state = 0;
    restore_call_stack_words();
    game_hook_restore();
    // Stopping clears the music number, so the saved one is kept first.
    const int32_t music = system_word(S_MUSIC_NUMBER);
    play_bgm(0);
    play_bgm(music);
    const bool read_colour = system_word(S_LINE_READ) != 0 && setting(SETTING_READ_TEXT_COLOR) != 0;
    render_backlog_page(system_word(read_colour ? S_READ_TEXT_COLOUR : S_TEXT_COLOUR),
                        message_text.page_lines);
    if (!message_text.speaker_name.empty())
        set_speaker_name(std::string(message_text.speaker_name), system_word(S_TEXT_COLOUR));
    if (!sound_channels.loop_se_name.empty()) {
        play_loop_se(std::string(sound_channels.loop_se_name), 0);
    } else {
        stop_loop_se(0);
    }
    // A page's text position lies within a window laid out in 16-bit sizes; anything else is
    // a damaged file, and typing on from it would count past the end of int.
    message_text.text_column = std::clamp(system_word(S_SAVED_TEXT_COLUMN), 0, kMaxTextPosition);
    message_text.text_line = std::clamp(system_word(S_SAVED_TEXT_LINE), 0, kMaxTextPosition);
    save_state.skip_next_auto_save = 1;
    update_window_menu(MENU_GREY_NONE);
    start_transition(TRANSITION_INTERLACED_ROWS);
    if (!position_ok) stop_interpreter(SCRIPT_POSITION_ERROR);
}

// Moves the unbroken run of saves from `first` one slot down, dropping the tenth, so that
// `first` is free.
void rotate_slots(int32_t first) {
    int32_t i = first;
    while (i < first + SAVE_ROTATION_DEPTH && file_exists(save_file_name(i)))
        ++i;
    if (i == first + SAVE_ROTATION_DEPTH) {
        delete_file(save_file_name(first + SAVE_ROTATION_DEPTH - 1));
        i = first + SAVE_ROTATION_DEPTH - 1;
    }
    for (int32_t k = i; k > first; --k)
        rename_no_overwrite(save_file_name(k - 1), save_file_name(k));
}

// save_game for slot n; with `rotate`, n is the first slot of a rotation. A rotation's new
// save is written aside first and the older saves move down only once it is on disk, so a
// save that cannot be written moves and drops nothing.
bool save_slot(int32_t n, bool rotate) {
    if (system_word(S_SAVING_MODE) != 1) {
        if (rotate) rotate_slots(n);
        return true;
    }
    ensure_slots_per_page();
    store_system_file(true);
    const std::string caption = slot_caption();
    const Bytes file = build_slot_file(caption);
    const std::string path = save_file_name(n);
    const std::string written_to = rotate ? left_file_name(kPendingStem, n) : path;
    bool saved = !file.empty() && (write_file_atomic(written_to, file.data(), file.size()) ||
                                   report_unwritten_save(written_to));
    if (saved && rotate) {
        rotate_slots(n);
        saved = replace_file(written_to, path) || report_unwritten_save(path);
    }
    if (!saved) {
        open_system_panel(kSaveFailed, PANEL_CANNOT_SAVE);
        return false;
    }
    record_saved_slot(n, caption);
    return true;
}

// The slot a file left by a save belongs in: 0 for a name that does not say, -1 for a name
// that is no such file.
int32_t left_file_slot(const std::string& name, std::string_view stem) {
    const std::string upper = to_upper_sjis(name);
    const std::string upper_stem = to_upper_sjis(stem);
    const std::string upper_extension = to_upper_sjis(kLeftExtension);
    if (!upper.starts_with(upper_stem) || !upper.ends_with(upper_extension)) return -1;
    const std::string_view digits = std::string_view(upper).substr(
        upper_stem.size(), upper.size() - upper_stem.size() - upper_extension.size());
    if (digits.empty()) return 0;
    if (digits.size() > 3 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return -1;
    const int32_t n = std::stoi(std::string(digits));
    return n >= 1 && n <= SAVE_SLOT_COUNT ? n : 0;
}

// Keeps a left file under the first free name STEM-K.tmp (where it is, when it cannot be
// renamed) and says so.
void keep_left_file(const std::string& path, std::string_view stem, const char* left_by) {
    constexpr int32_t kMostKept = 9999;
    std::string kept = path;
    for (int32_t k = 1; k <= kMostKept; ++k) {
        const std::string name = shell.save_folder + "\\" + std::string(stem) + "-" +
                                 std::to_string(k) + std::string(kLeftExtension);
        if (file_exists(name)) continue;
        if (rename_no_overwrite(path, name)) kept = name;
        break;
    }
    print_diagnostic("vesk: " + shown_path(path) + " holds a save left by " + left_by +
                     "; kept as " + shown_path(kept));
}

// The first slot of the game's one rotation page, 0 when it has none or two.
int32_t only_rotation_page_slot() {
    const int32_t auto_page = slots()[SLOT_AUTO_SAVE_PAGE],
                  quick_page = slots()[SLOT_QUICK_SAVE_PAGE];
    if (auto_page != 0 && quick_page != 0 && auto_page != quick_page) return 0;
    const int32_t page = auto_page != 0 ? auto_page : quick_page;
    return page != 0 ? first_slot_of_page(page) : 0;
}

bool is_rotation_page_slot(int32_t n) {
    for (const int32_t page : {slots()[SLOT_AUTO_SAVE_PAGE], slots()[SLOT_QUICK_SAVE_PAGE]})
        if (page != 0 && first_slot_of_page(page) == n) return true;
    return false;
}

// A move made by link and unlink and cut short between them leaves one save under two
// neighbouring slots of the run: the move had reached its target, so the older name goes.
void finish_cut_move(int32_t first) {
    for (int32_t k = first; k + 1 < first + SAVE_ROTATION_DEPTH; ++k) {
        if (same_file(save_file_name(k), save_file_name(k + 1))) {
            delete_file(save_file_name(k));
            return;
        }
    }
}

// A new auto or quick save whose rotation was cut short: the rotation is finished and the
// new save goes into the first slot of its page. The moves run from the run's far end and
// never copy, so whatever step the rotation stopped at (a move cut in half put right
// first), its first free slot still ends the run left to move. A file that is no whole slot
// file, or whose page is unknown, is kept.
void recover_pending_saves() {
    for (const std::string& name : list_folder(shell.save_folder)) {
        int32_t n = left_file_slot(name, kPendingStem);
        const std::string pending = shell.save_folder + "\\" + name;
        if (n < 0 || !file_exists(pending)) continue;
        if (n == 0) n = only_rotation_page_slot();
        if (n >= 1 && file_size(pending) == slot_file_size()) {
            if (is_rotation_page_slot(n)) {
                finish_cut_move(n);
                rotate_slots(n);
            }
            if (rename_no_overwrite(pending, save_file_name(n))) continue;
        }
        keep_left_file(pending, kPendingStem, "an interrupted quick or auto save");
    }
}

}  // namespace

bool report_unwritten_save(const std::string& path) {
    print_diagnostic("vesk: cannot write " + shown_path(path) + ": " + last_file_error());
    return false;
}

std::string save_file_name(int32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "\\save%02d.sav", n);
    return shell.save_folder + name;
}

int64_t slot_file_size() {
    int32_t tw = 0, th = 0;
    thumbnail_size(tw, th);
    const int64_t thumbnail = int64_t{tw} * th * 4;
    if (thumbnail > kMaxThumbnailBytes) return -1;
    return int64_t{SAVE_HEADER_SIZE} + thumbnail + int64_t{SLOT_VARIABLE_BYTES};
}

std::string read_slot_caption(int32_t n) {
    uint8_t head[kListedCaptionBytes];
    File f = File::try_open(save_file_name(n), FileMode::read);
    if (!f.is_open() || f.read_some(head, sizeof head) != sizeof head) return {};
    size_t at = SLOT_CAPTION_AT;
    return take_cstring(head, sizeof head, at);
}

bool read_slot_thumbnail(int32_t n, uint8_t* pixels, size_t size) {
    File f = File::try_open(save_file_name(n), FileMode::read);
    if (!f.is_open()) return false;
    if (size == 0 || f.size() <= int64_t{SLOT_THUMBNAIL_AT}) return true;
    f.seek(SLOT_THUMBNAIL_AT);
    for (size_t got = 0, n_read = 1; got < size && n_read != 0; got += n_read)
        n_read = f.read_some(pixels + got, size - got);
    return true;
}

bool save_game(int32_t n) {
    if (n >= 1) return save_slot(n, false);
    ensure_slots_per_page();
    return store_system_file(true);
}

void load_game(int32_t n) {
    if (n != 0) {
        load_slot(n);
        return;
    }
    delete_scene_object(-1);
    remove_character_sprite(-1);
    read_system_file();
}

void write_system_file() {
    store_system_file(false);
}

bool auto_save() {
    if (system_word(S_SAVING_MODE) == 0 || system_word(S_MENU_LOCK) > 0 ||
        slots()[SLOT_AUTO_SAVE_PAGE] == 0 || save_state.skip_next_auto_save != 0)
        return true;
    return save_slot(first_slot_of_page(slots()[SLOT_AUTO_SAVE_PAGE]), true);
}

bool quick_save() {
    if (slots()[SLOT_QUICK_SAVE_PAGE] == 0) return false;
    return save_slot(first_slot_of_page(slots()[SLOT_QUICK_SAVE_PAGE]), true);
}

void quick_load() {
    const int32_t first = first_slot_of_page(slots()[SLOT_QUICK_SAVE_PAGE]);
    // Without a quick-save page the slot asked for has no file; slot 0 is not a slot.
    if (first < 1) {
        clear_scene_for_load();
        return;
    }
    load_game(first);
}

std::string swap_file_name(int32_t n) {
    return left_file_name(kSwapStem, n);
}

void recover_swap_files() {
    for (const std::string& name : list_folder(shell.save_folder)) {
        const int32_t n = left_file_slot(name, kSwapStem);
        const std::string spare = shell.save_folder + "\\" + name;
        if (n < 0 || !file_exists(spare)) continue;
        if (n >= 1 && rename_no_overwrite(spare, save_file_name(n))) continue;
        keep_left_file(spare, kSwapStem, "an interrupted move");
    }
}

void recover_interrupted_saves() {
    // Every file the engine writes in the save folder is named "save...".
    remove_write_temporaries(shell.save_folder, [](std::string_view target) {
        return to_upper_sjis(target).starts_with("SAVE");
    });
    recover_swap_files();
    recover_pending_saves();
}

}  // namespace vesk
