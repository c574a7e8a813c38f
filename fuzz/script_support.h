// Shared by the script-group fuzz targets: a small headless game started once per process,
// compiled entries built around fuzzed parts, the story run for a bounded number of frames,
// and the reset that brings the engine back to its start state between inputs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/archives.h"
#include "data/saves.h"
#include "fuzz_support.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/launch.h"
#include "platform/png_image.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/soft_image.h"
#include "scene/choices.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/renderer.h"
#include "scene/rule_sets.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "screens/backlog.h"
#include "screens/cg_registry.h"
#include "screens/dictionary.h"
#include "screens/gallery_viewer.h"
#include "screens/map_screen.h"
#include "screens/panels.h"
#include "screens/save_load.h"
#include "screens/staff_roll.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "screens/view_definition.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/records.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "tools/archive_writer.h"
#include "tools/game_maker.h"

namespace vesk::fuzz {

using Bytes = std::vector<uint8_t>;

inline void put_u16(Bytes& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}
inline void put_u32(Bytes& b, uint32_t v) {
    put_u16(b, v);
    put_u16(b, v >> 16);
}

struct Label {
    std::string name;
    uint16_t offset = 0;
};

// A compiled entry in the layout the loader reads: header, code, label offsets, pool texts
// and label names. Counts and sizes are those of the parts given.
inline Bytes build_entry(const Bytes& code, const std::vector<std::string>& pool,
                         const std::vector<Label>& labels) {
    Bytes tail;
    for (const Label& l : labels)
        put_u16(tail, l.offset);
    for (const std::string& s : pool) {
        tail.insert(tail.end(), s.begin(), s.end());
        tail.push_back(0);
    }
    for (const Label& l : labels) {
        tail.insert(tail.end(), l.name.begin(), l.name.end());
        tail.push_back(0);
    }
    Bytes b;
    put_u32(b, static_cast<uint32_t>(code.size() + tail.size()));
    put_u32(b, static_cast<uint32_t>(code.size()));
    put_u16(b, static_cast<uint16_t>(pool.size()));
    put_u16(b, static_cast<uint16_t>(labels.size()));
    put_u16(b, 0);
    put_u16(b, 0);
    b.insert(b.end(), code.begin(), code.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// Zero-ended texts; bytes after the last zero make one more text.
inline std::vector<std::string> split_texts(std::string_view s) {
    std::vector<std::string> out;
    while (!s.empty()) {
        const size_t end = s.find('\0');
        out.emplace_back(s.substr(0, end));
        if (end == std::string_view::npos) break;
        s.remove_prefix(end + 1);
    }
    return out;
}

// The story input: code, then optionally "#POOL" and zero-ended pool texts, then
// optionally "#LABL" and labels (uint16 offset, name, zero). Markers let mutations change
// each part's length without breaking the others.
constexpr std::string_view kPoolMarker = "#POOL";
constexpr std::string_view kLabelMarker = "#LABL";

inline Bytes story_entry_from_input(const uint8_t* data, size_t size) {
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    const size_t pool_at = in.find(kPoolMarker);
    const std::string_view code = in.substr(0, pool_at);
    std::string_view pool_part, label_part;
    if (pool_at != std::string_view::npos) {
        std::string_view rest = in.substr(pool_at + kPoolMarker.size());
        const size_t labels_at = rest.find(kLabelMarker);
        pool_part = rest.substr(0, labels_at);
        if (labels_at != std::string_view::npos)
            label_part = rest.substr(labels_at + kLabelMarker.size());
    }
    std::vector<Label> labels;
    while (label_part.size() >= 2 && labels.size() < MAX_LABELS) {
        Label l;
        l.offset = static_cast<uint16_t>(static_cast<uint8_t>(label_part[0]) |
                                         static_cast<uint8_t>(label_part[1]) << 8);
        label_part.remove_prefix(2);
        const size_t end = label_part.find('\0');
        l.name = std::string(label_part.substr(0, end));
        labels.push_back(std::move(l));
        label_part.remove_prefix(end == std::string_view::npos ? label_part.size() : end + 1);
    }
    const std::vector<std::string> pool = split_texts(pool_part);
    return build_entry(Bytes(code.begin(), code.end()), pool, labels);
}

// The inverse, for the seed writer: a story input from compiled parts.
inline Bytes story_input(const Bytes& code, const std::vector<std::string>& pool,
                         const std::vector<Label>& labels) {
    Bytes b(code);
    b.insert(b.end(), kPoolMarker.begin(), kPoolMarker.end());
    for (const std::string& text : pool) {
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
    }
    if (!labels.empty()) {
        b.insert(b.end(), kLabelMarker.begin(), kLabelMarker.end());
        for (const Label& l : labels) {
            put_u16(b, l.offset);
            b.insert(b.end(), l.name.begin(), l.name.end());
            b.push_back(0);
        }
    }
    return b;
}

// ---- The game ----

// The fuzz game's scripts (UTF-8 here; ASCII only, so the same bytes in Shift-JIS).
// The story under test is put in beside them as FUZZ.
constexpr const char* kFuzzStoryName = "FUZZ";

inline const std::vector<std::pair<std::string, std::string>>& helper_scripts() {
    static const std::vector<std::pair<std::string, std::string>> scripts = {
        {"_DEF", "; macros\n#HERO\tAki\n"},
        {"_start", "@STOP\n"},
        {"SUB",
         "; a subroutine with labels\n!V900=V900+1\n:L1\n!V901=V901+1\n@RETURN\n:L2\n"
         "@IF V900>3 @RETURN\n@CALL SUB:L1\n@RETURN\n"},
        {"LOOPER", ":TOP\n!V902=V902+1\n@IF V902<5 @JMP LOOPER:TOP\n@JMP FUZZ\n"},
        {"_SPRSET", "#A_1\nSPR_A\n#A_2\nSPR_A,4,4\nOBJ_A,1,1\n#END\n"},
        {"_BGSET", "#BG_X\nBG_A\nOBJ_A,10,10\n#END\n"},
    };
    return scripts;
}

inline std::string fuzz_config_text() {
    return "game_title = \"Fuzz\"\n"
           "window_title = \"Fuzz\"\n"
           "settings_registry_key = \"VeskFuzz\"\n"
           "settings_registry_section = \"FUZZ\"\n"
           "game_width = 80\n"
           "game_height = 60\n"
           "screen_size_selector = 255\n"
           "message_glyph_size = 8\n"
           "window0_x = 2\nwindow0_y = 36\nwindow0_width = 76\nwindow0_height = 22\n"
           "window0_char_width = 8\nwindow0_line_height = 10\n"
           "window0_text_x = 2\nwindow0_text_y = 1\n"
           "window0_text_width = 72\nwindow0_text_height = 20\n"
           "window1_char_width = 8\nwindow1_line_height = 10\n"
           "window1_text_x = 4\nwindow1_text_y = 4\n"
           "window1_text_width = 72\nwindow1_text_height = 52\n"
           "name_plate_x = 2\nname_plate_y = -10\nname_plate_width = 30\nname_plate_height = 9\n"
           "click_mark_cells = 2\nclick_mark_frames = 2\nclick_mark_x = 70\nclick_mark_y = 12\n"
           "save_thumbnail_width = 8\nsave_thumbnail_height = 6\n"
           "save_columns = 2\nsave_rows = 2\nsave_pages = 2\n"
           "default_character_name[0] = Aki\n"
           "default_text_speed = 0\n";
}

// Small pictures of the names the scripts and screens ask for.
struct PictureSpec {
    const char* name;
    int width, height;
    int r, g, b, a;
};
constexpr PictureSpec kPictures[] = {
    {"BG_A", 80, 60, 40, 80, 160, 255},        {"BG_B", 80, 60, 160, 80, 40, 255},
    {"SPR_A", 12, 30, 200, 200, 200, 255},     {"OBJ_A", 4, 4, 255, 0, 0, 200},
    {"FACE_A", 8, 8, 0, 255, 0, 255},          {"MASK_A", 80, 60, 128, 128, 128, 255},
    {"sys_tw", 76, 22, 0, 0, 0, 160},          {"sys_np", 30, 9, 0, 0, 80, 200},
    {"sys_clickw", 16, 4, 255, 255, 255, 255}, {"sys_panel", 50, 25, 30, 30, 30, 230},
    {"sys_sel", 50, 9, 60, 60, 60, 230},       {"map_base1", 80, 60, 20, 60, 20, 255},
    {"sys_mp_base", 80, 60, 20, 20, 60, 255},
};

// A frame's script slice ends after 10 ms of the headless clock: at this many clock reads
// a millisecond it runs about ten records (and the records they ask to run at once), so
// that a script that jumps in a loop without yielding (each jump rebuilds the graphs)
// keeps an input's frames short.
constexpr uint32_t kFuzzReadsPerMs = 1;

struct FuzzGame {
    std::string os_folder;  // the game folder
    std::string outside;    // the folder the process started in (libFuzzer's paths)
    std::vector<ArchiveWriterEntry> helper_entries;  // the compiled helper scripts
    // Start-up state that runs change and the reset puts back.
    VariableTables vars;
    ConfigState config;
    SystemDefinitions definitions;
    RuleSets rule_sets;
    SlotState slots;
    CgRegistry cg;
    MessagePagesState pages;
    FrameState frame;
    SaveState save;
    ViewDefinition view;  // put back by the target that opens the gallery
    MessageTextState text;
    uint32_t clock = 0;
    SaveScreenState save_screen;
    MapScreenState map_screen;
    int32_t viewer_pages[VIEWER_VIEW_MEMORY] = {};
    int32_t mask_image = -1;
    int32_t rule_graph = -1;
    InputPollState input_poll;
};

inline FuzzGame& game() {
    static FuzzGame g;
    return g;
}

inline void die(const char* what) {
    std::fprintf(stderr, "fuzz game: %s\n", what);
    std::abort();
}

// Makes the game folder from a source folder written here, enters it and starts the engine
// headless, once per process.
inline void start_fuzz_game() {
    static bool started = false;
    if (started) return;
    started = true;
    FuzzGame& g = game();
    namespace fs = std::filesystem;
    static const fs::path root = make_work_folder("vesk-fuzz");
    if (root.empty()) die("cannot make a work folder");
    fs::create_directories(root / "src" / "scripts");
    fs::create_directories(root / "src" / "pictures");
    const auto write = [](const fs::path& p, const std::string& text) {
        if (!write_os_file_atomic(p.string(), text.data(), text.size())) die("cannot write");
    };
    write(root / "src" / "config.txt", fuzz_config_text());
    for (const auto& [name, text] : helper_scripts())
        write(root / "src" / "scripts" / (name + ".S"), text);
    for (const PictureSpec& p : kPictures) {
        const int image = dxlib_make_soft_image(p.width, p.height);
        dxlib_fill_soft_image(image, p.r, p.g, p.b, p.a);
        const std::string path =
            (root / "src" / "pictures" / (std::string(p.name) + ".png")).string();
        if (save_soft_image_png(from_os_path(path), image) != 0) die("cannot write a picture");
        dxlib_delete_soft_image(image);
    }
    std::vector<std::string> errors;
    g.os_folder = (root / "game").string();
    if (!make_game_folder((root / "src").string(), g.os_folder, errors)) {
        for (const std::string& e : errors)
            std::fprintf(stderr, "%s\n", e.c_str());
        die("cannot make the game");
    }
    fs::remove_all(root / "src");

    ArchiveIndex index;
    if (!read_archive_index(from_os_path(g.os_folder + "/vk_scr.vsk"), ArchiveFamily::script,
                            index))
        die("no script archive");
    g.outside = current_folder();
    set_current_folder(from_os_path(g.os_folder));
    for (int i = 0; i < index.names.count(); ++i) {
        ArchiveEntry e;
        find_archive_entry(index, index.names.at(i), e);
        g.helper_entries.push_back({index.names.at(i), read_archive_entry(e), e.flag_base, 0});
    }

    dxlib_set_headless(true);
    reset_input();
    make_temp_folder();
    set_registry_file(process_state.temp_os_path + "/registry.ini");
    process_state.lock_path_override = process_state.temp_os_path + "/vesk.lock";
    shell.save_folder_override = from_os_path(g.os_folder + "/save");
    set_report_observer([](int, std::string_view) {});
    if (enter_program("") != EntryResult::run || shell.quit_requested != 0)
        die("the game did not start");
    seed_random(1);
    kit_state.headless_reads_per_ms = kFuzzReadsPerMs;

    g.vars = vars;
    g.config = config;
    g.definitions = system_definitions;
    g.rule_sets = rule_sets;
    g.slots = slot_state;
    g.cg = cg_registry;
    g.pages = message_pages;
    g.frame = frame_state;
    g.save = save_state;
    g.view = view_definition;
    g.text = message_text;
    g.clock = kit_state.virtual_now;
    g.save_screen = save_screen;
    g.map_screen = map_screen;
    std::copy(std::begin(viewer.last_page), std::end(viewer.last_page), g.viewer_pages);
    g.mask_image = transitions.mask_soft_image;
    g.input_poll = input_poll;
    g.rule_graph = transitions.rule_graph;
    set_current_folder(g.outside);
}

// The engine finds its files from the game folder; libFuzzer's corpus paths may be relative
// to the folder it started in. An input runs inside the game folder.
struct InGameFolder {
    InGameFolder() {
        start_fuzz_game();
        set_current_folder(from_os_path(game().os_folder));
    }
    ~InGameFolder() { set_current_folder(game().outside); }
};

// Writes the script archive again: the helpers and `entry` named `name` (in place of a
// helper of that name), and reads its index back.
inline void put_script(const std::string& name, Bytes entry) {
    FuzzGame& g = game();
    std::vector<ArchiveWriterEntry> entries;
    entries.push_back({name, std::move(entry), 0, 0});
    for (const ArchiveWriterEntry& e : g.helper_entries)
        if (e.name != name) entries.push_back(e);
    if (!write_archive("vk_scr.vsk", ArchiveFamily::script, entries)) die("cannot write archive");
    archive_state.script[0] = ArchiveIndex{};
    if (!read_archive_index("vk_scr.vsk", ArchiveFamily::script, archive_state.script[0]))
        die("cannot read the archive back");
}

// The interpreter has stopped and nothing on screen moves or waits: the frames left would
// only draw the same picture again.
inline bool nothing_left_to_run() {
    return frame_loop.game_mode == GAME_MODE_STOPPED && transitions.effect_running == 0 &&
           screen_state.overlay_screen == OVERLAY_NONE && panel_state.panel_kind == 0 &&
           window_fade.frames_left == 0 && frame_loop.wait_timer_ms == 0 &&
           message_text.output_state == OUTPUT_IDLE;
}

// Runs frames of the main loop with input: a left click every fourth frame at places that
// cycle over the screen, a right click on frame 10 (the system menu or a hidden window), the
// wheel on frame 18 (the backlog) and Ctrl held from frame 22 to 26 (skipping). Stops early
// when the game asks to quit, an engine error ends it, or nothing is left to run.
inline void run_frames(int frames) {
    static constexpr int kClicks[][2] = {{40, 50}, {10, 10}, {70, 30}, {30, 20},
                                         {50, 55}, {5, 45},  {75, 5},  {40, 30}};
    int held = 0;
    try {
        for (int f = 0; f < frames && shell.quit_requested == 0; ++f) {
            if (held != 0) inject_mouse_button(held, false);
            held = 0;
            if (f % 4 == 3) {
                const auto& c = kClicks[(f / 4) % 8];
                inject_mouse_move(c[0], c[1]);
                held = kMouseLeft;
            }
            if (f == 10) held = kMouseRight;
            if (held != 0) inject_mouse_button(held, true);
            if (f == 18) inject_mouse_wheel(1);
            if (f == 22 || f == 26) inject_key(kKeyLeftControl, f == 22);
            if (run_frame_loop_pass() != 0) break;
            if (nothing_left_to_run()) break;
        }
    } catch (const std::exception&) {
        // The program would show the error and end; the run ends here likewise.
    }
    if (held != 0) inject_mouse_button(held, false);
}

// The plain state a run may change, as start-up left it.
inline void restore_plain_state() {
    FuzzGame& g = game();
    // The map screen keeps its regions and buttons from one reading of its definition to the
    // next. Its close frees what pictures a run left; what else it changes is put back below.
    close_map_screen();
    map_screen = g.map_screen;
    frame_loop = FrameLoopState{};
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    script_state = ScriptState{};
    command_state = CommandState{};
    call_stack = CallStack{};
    vars = g.vars;
    config = g.config;
    system_definitions = g.definitions;
    rule_sets = g.rule_sets;
    slot_state = g.slots;
    cg_registry = g.cg;
    message_pages = g.pages;
    save_state = g.save;
    frame_state = g.frame;
    // The keyboard of the last poll: a key the run left down would read as released.
    input_poll = g.input_poll;
    std::copy(std::begin(g.viewer_pages), std::end(g.viewer_pages), viewer.last_page);
    // The save screen's memory of pages and slots (its pictures are its own to free).
    SaveScreenState& ss = save_screen;
    const SaveScreenState& s0 = g.save_screen;
    ss.page = s0.page;
    ss.mode = s0.mode;
    ss.source_slot = s0.source_slot;
    ss.remembered_save_page = s0.remembered_save_page;
    ss.remembered_load_page = s0.remembered_load_page;
    ss.latest_slot = s0.latest_slot;
    ss.slots_per_page = s0.slots_per_page;
    ss.total_slots = s0.total_slots;
    std::copy(std::begin(s0.slot_used), std::end(s0.slot_used), ss.slot_used);
    std::copy(std::begin(s0.slot_captions), std::end(s0.slot_captions), ss.slot_captions);
}

// Brings the engine back to the state start-up left: screens and modes closed, the scene,
// sounds and text cleared, variables, slots and definitions as they were, saves removed.
inline void reset_fuzz_game() {
    FuzzGame& g = game();
    // Nothing below needs a transition: skipping makes every one a cut, without the
    // screen capture each would take.
    const auto skip_transitions = [] {
        system_word(S_FULL_EFFECTS) = 0;
        message_text.skip_active = 1;
    };
    skip_transitions();
    try {
        if (panel_state.panel_kind != 0) close_system_panel();
        if (screen_state.system_menu_open != 0) close_system_menu();
        if (frame_loop.game_mode == GAME_MODE_ROLL) end_staff_roll();
        if (screen_state.overlay_screen == OVERLAY_PANIC_PICTURE)
            screen_state.overlay_screen = OVERLAY_NONE;
        // The scene is rebuilt from the start-up's variables and window settings, not from
        // those the run left.
        vars = g.vars;
        config = g.config;
        command_state = CommandState{};
        skip_transitions();
        reset_to_adventure_mode();
        if (layers.overlay.graph != -1 || !layers.overlay.overlay_name.empty())
            set_overlay_layer("", 0);
        if (transitions.effect_running != 0) end_transition();
        if (renderer.movie_graph != -1) {
            dxlib_delete_graph(renderer.movie_graph);
            renderer.movie_graph = -1;
        }
        end_message_page();
        flush_picture_cache(0);
    } catch (const std::exception&) {
    }
    // The rule mask a MASK record left would shape the next run's transitions.
    if (transitions.mask_soft_image != g.mask_image) {
        dxlib_delete_soft_image(transitions.mask_soft_image);
        transitions.mask_soft_image = g.mask_image;
    }
    if (transitions.rule_graph != g.rule_graph) {
        dxlib_delete_graph(transitions.rule_graph);
        transitions.rule_graph = g.rule_graph;
    }
    // Effects the run left running end.
    transitions.effect_running = 0;
    transitions.kind = 0;
    window_fade = WindowFade{};
    quake = QuakeState{};
    restore_plain_state();
    free_glyph_sprites();
    message_text = g.text;
    launch_state = LaunchState{};  // the address the run opened
    shell.quit_requested = 0;
    kit_state.closed = false;
    kit_state.virtual_now = g.clock;
    kit_state.clock_reads = 0;
    reset_input();
    seed_random(1);
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(g.os_folder + "/save", ec))
        std::filesystem::remove_all(e.path(), ec);
}

// A definition text and the screen that reads it: the texts become the string pool of an
// entry put into the script archive under `name`, `open` opens the screen with a parameter
// of the input, and a few frames run.
struct Definition {
    const char* name;
    void (*open)(int parameter);
};

constexpr int kDefinitionFrames = 8;

inline void run_definition(const Definition& d, int parameter, std::string_view texts) {
    put_script(d.name, build_entry({0}, split_texts(texts), {}));
    try {
        d.open(parameter);
    } catch (const std::exception&) {
        // An error the program would end with; the run ends here likewise.
    }
    run_frames(kDefinitionFrames);
}

// With VESK_FUZZ_REPRO set, each input runs again after the one before it, and the
// outcomes must agree: a check of the reset for the harness's developer, off in fuzzing.
inline uint64_t outcome_digest() {
    uint64_t h = 1469598103934665603ull;
    const auto mix = [&h](const void* p, size_t n) {
        for (size_t i = 0; i < n; ++i)
            h = (h ^ static_cast<const uint8_t*>(p)[i]) * 1099511628211ull;
    };
    mix(&vars, sizeof vars);
    const int32_t words[] = {frame_loop.game_mode,
                             script_state.wait_state,
                             slot_state.script_slots[0].position,
                             call_stack.call_depth,
                             screen_state.overlay_screen,
                             panel_state.panel_kind,
                             map_screen.hover,
                             map_screen.page};
    mix(words, sizeof words);
    for (const std::string& line : message_text.page_lines.items)
        mix(line.data(), line.size());
    std::vector<std::string> names = {layers.background.bg_name, layers.overlay.overlay_name,
                                      message_text.speaker_name, face_picture.face_name,
                                      sound_channels.loop_se_name};
    for (const SpriteSlot& sprite : sprites.sprite_slots)
        names.push_back(sprite.name);
    for (const std::string& name : scene_objects.names)
        names.push_back(name);
    for (const std::string& name : names)
        mix(name.data(), name.size() + 1);
    return h;
}

inline void check_reproducible(const uint8_t* data, size_t size,
                               void (*run)(const uint8_t*, size_t)) {
    static const bool on = std::getenv("VESK_FUZZ_REPRO") != nullptr;
    static Bytes previous;
    run(data, size);
    if (!on) return;
    const uint64_t first = outcome_digest();
    reset_fuzz_game();
    if (!previous.empty()) {
        run(previous.data(), previous.size());
        reset_fuzz_game();
    }
    run(data, size);
    if (outcome_digest() != first) {
        std::fprintf(stderr, "fuzz game: the input ran differently after another one\n");
        std::abort();
    }
    previous.assign(data, data + size);
}

}  // namespace vesk::fuzz
