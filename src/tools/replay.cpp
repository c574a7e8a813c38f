/*
 * Runs a game headless from the command line. It parses a frame-numbered input script into events,
 * feeds those events to the engine frame by frame, saves PNG shots, and can write a variable dump,
 * frame timings and captured sound. run_replay_command turns argv into ReplayOptions, and
 * run_replay resets the one file-level ReplayRun, then drives the main loop. begin_frame injects
 * the events due at the current frame, and end_frame takes that frame's shots and advances the
 * counter. The same pair is also driven by the headless wait feed and, with count_all_frames, by
 * the flip hook, so all of these share `run`. Every failure folds into the exit status instead of
 * stopping the run.
 */
#include "tools/replay.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <exception>

#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/sound.h"
#include "platform/window_menu.h"
#include "scene/transitions.h"
#include "screens/panels.h"
#include "screens/system_menu.h"
#include "script/interpreter.h"
#include "script/variables.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/screen_modes.h"
#include "shell/startup.h"

namespace vesk {

namespace {

// Strips blanks at both ends, and a trailing '\r' too, so input files with CRLF line ends parse
// like LF ones.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The next blank-separated word of `s`, which loses it.
std::string_view take_word(std::string_view& s) {
    // Leading blanks go first, so runs of separators never yield an empty word in the middle; at
    // the end of the line the word is empty, which parse_number rejects.
    s = trim(s);
    size_t end = 0;
    while (end < s.size() && s[end] != ' ' && s[end] != '\t')
        ++end;
    std::string_view word = s.substr(0, end);
    s.remove_prefix(end);
    return word;
}

// Decimal (with an optional '-') or 0x hex, the whole word.
bool parse_number(std::string_view word, int64_t& out) {
    bool negative = false;
    if (!word.empty() && word.front() == '-') {
        negative = true;
        word.remove_prefix(1);
    }
    int base = 10;
    // Needs more than two characters, so a bare "0x" stays base 10 and fails at the 'x'.
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        base = 16;
        word.remove_prefix(2);
    }
    // A lone "-" leaves nothing to parse and is refused.
    if (word.empty()) return false;
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    // Trailing junk ("12abc") fails because from_chars must consume the whole word; a second '-'
    // fails because from_chars takes no sign for an unsigned value.
    if (ec != std::errc() || end != word.data() + word.size() || value > 0x7FFFFFFFull)
        return false;
    out = negative ? -static_cast<int64_t>(value) : static_cast<int64_t>(value);
    return true;
}

struct EventName {
    const char* name;
    ReplayEventKind kind;
    // Counts above 2 would overflow parse_line's values[2].
    int numbers;  // numbers that follow; -1 the rest of the line as text
};
// Matched by exact, case-sensitive name.
constexpr EventName kEventNames[] = {
    {"click", ReplayEventKind::click, 2}, {"rclick", ReplayEventKind::rclick, 2},
    {"key", ReplayEventKind::key, 1},     {"keyup", ReplayEventKind::keyup, 1},
    {"wheel", ReplayEventKind::wheel, 1}, {"move", ReplayEventKind::move, 2},
    {"drop", ReplayEventKind::drop, -1},  {"menu", ReplayEventKind::menu, -1},
    {"text", ReplayEventKind::text, -1},  {"until-click", ReplayEventKind::until_click, 0},
    {"shot", ReplayEventKind::shot, -1},
};

// MENU_ITEM_NAMES hold CP932 strings, so the UTF-8 name is converted before the search; a name
// that cannot be converted is no item.
bool is_menu_item(const std::string& utf8_name) {
    const auto name = utf8_to_cp932(utf8_name);
    return name && std::find(std::begin(MENU_ITEM_NAMES), std::end(MENU_ITEM_NAMES), *name) !=
                       std::end(MENU_ITEM_NAMES);
}

// Gets a trimmed, non-comment line. It fills `event` and returns false with `error` on the first
// problem it finds.
bool parse_line(std::string_view line, ReplayEvent& event, std::string& error) {
    int64_t frame = 0;
    if (!parse_number(take_word(line), frame) || frame < 0) {
        error = "a frame number must begin the line";
        return false;
    }
    event.frame = frame;
    const std::string_view name = take_word(line);
    const EventName* found = nullptr;
    for (const EventName& e : kEventNames)
        if (name == e.name) found = &e;
    if (found == nullptr) {
        error = "unknown event '" + std::string(name) + "'";
        return false;
    }
    event.kind = found->kind;
    // Text events take the rest of the line verbatim, '#' included, so they have no trailing
    // comments.
    if (found->numbers < 0) {
        event.text = std::string(trim(line));
        if (event.text.empty()) {
            error = std::string(name) + " needs a text";
            return false;
        }
        if (event.kind == ReplayEventKind::menu && !is_menu_item(event.text)) {
            error = "the window menu has no item '" + event.text + "' (items:";
            for (std::string_view item : MENU_ITEM_NAMES)
                error += " " + cp932_to_utf8(item);
            error += ")";
            return false;
        }
        return true;
    }
    // Only events that take numbers drop a '#' comment here, before their words are read.
    const size_t comment = line.find('#');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    // Zeroed, so a one-number event leaves y at 0 and until-click leaves both at 0.
    int64_t values[2] = {};
    for (int i = 0; i < found->numbers; ++i) {
        if (!parse_number(take_word(line), values[i])) {
            error = std::string(name) + " needs " + std::to_string(found->numbers) + " number(s)";
            return false;
        }
    }
    // Also catches extra words, for example "10 until-click 5".
    if (!trim(line).empty()) {
        error = "unexpected text after " + std::string(name);
        return false;
    }
    // Key codes must fit a byte; wheel amounts and coordinates are bounded only by parse_number.
    if ((event.kind == ReplayEventKind::key || event.kind == ReplayEventKind::keyup) &&
        (values[0] < 0 || values[0] > 255)) {
        error = "key codes run from 0 to 0xFF";
        return false;
    }
    event.x = static_cast<int32_t>(values[0]);
    event.y = static_cast<int32_t>(values[1]);
    return true;
}

// Only presses the button; begin_frame releases it on the next frame. Coordinates are offset by
// the letterbox, for example a click at x 100 with letterbox_x 80 goes in at 180.
void inject(const ReplayEvent& e) {
    const int32_t bx = e.x + frame_state.letterbox_x;
    const int32_t by = e.y + frame_state.letterbox_y;
    switch (e.kind) {
        case ReplayEventKind::click:
        case ReplayEventKind::rclick:
            inject_mouse_move(bx, by);
            inject_mouse_button(e.kind == ReplayEventKind::click ? kMouseLeft : kMouseRight, true);
            break;
        case ReplayEventKind::key:
            inject_key(e.x, true);
            break;
        case ReplayEventKind::keyup:
            inject_key(e.x, false);
            break;
        case ReplayEventKind::wheel:
            inject_mouse_wheel(e.x);
            break;
        case ReplayEventKind::move:
            inject_mouse_move(bx, by);
            break;
        case ReplayEventKind::drop:
            inject_drop_file(e.text);
            break;
        case ReplayEventKind::menu:
            // parse_line already checked the name, so a failed conversion here simply injects
            // nothing.
            if (auto name = utf8_to_cp932(e.text)) select_menu_item(*name);
            break;
        case ReplayEventKind::text:
            inject_text(e.text);
            break;
        case ReplayEventKind::until_click:
        // Handled entirely in begin_frame, which never passes them here.
        case ReplayEventKind::shot:
            break;
    }
}

// The game waits for the player alone: a click wait, a choice list or a click map, with no
// screen, panel or transition over it that a click would go to first.
bool game_waits_for_player() {
    // Any overlay screen, open panel or running transition means a click would not reach the wait.
    if (screen_state.overlay_screen != OVERLAY_NONE || panel_state.panel_kind != 0 ||
        transitions.effect_running != 0)
        return false;
    switch (frame_loop.game_mode) {
        case GAME_MODE_CHOICE:
        case GAME_MODE_CLICK_MAP:
            return true;
        case GAME_MODE_ADVENTURE:
            return script_state.wait_state == WAIT_CLICK_END_PAGE ||
                   script_state.wait_state == WAIT_CLICK;
        default:
            return false;
    }
}

// Variable codes are laid out in consecutive ranges; the dump names each one by its letter and its
// index within the range, so code 40003 is written as F3.
struct VariableRange {
    char letter;
    int32_t first_code;
    int32_t count;
};
constexpr VariableRange kVariableRanges[] = {
    {'V', 0, 10000},    {'B', 10000, 30000}, {'F', 40000, 10000},
    {'E', 50000, 1000}, {'D', 51000, 1000},  {'R', 52000, 1000},
    {'S', 53000, 1000}, {'L', 54000, 1000},  {'G', 55000, 100},
};

// Callers take the reason for a failure from last_file_error.
bool write_text_file(const std::string& os_path, const std::string& text) {
    return write_os_file_atomic(os_path, text.data(), text.size());
}

// An output that could not be written (it is then not there), with the system's reason.
void report_unwritten(const std::string& os_path, const std::string& why) {
    std::fprintf(stderr, "vesk-replay: cannot write %s: %s\n", os_path.c_str(), why.c_str());
}

// The replay's own instance lock, and its registry unless one is given, in the private
// temporary folder, so that runs neither read the player's settings nor wait for each other.
void use_private_settings(const std::string& registry_path) {
    // If no temporary folder exists, nothing is overridden, neither the lock nor the registry.
    make_temp_folder();
    const std::string& folder = process_state.temp_os_path;
    if (folder.empty()) return;
    // A separator is added only when the folder path lacks one.
    const std::string base = folder.back() == '/' ? folder : folder + "/";
    set_registry_file(registry_path.empty() ? base + "registry.ini" : registry_path);
    process_state.lock_path_override = base + "vesk.lock";
}

// One run's frames: a frame's events go in before it runs, its shots are taken after.
struct ReplayRun {
    // Kept so end_presented_frame, which takes no arguments, can see the frame limit.
    const ReplayOptions* options = nullptr;
    std::vector<ReplayEvent> events;  // the input's, shot paths taken as shots' are
    std::vector<ReplayShot> shots;    // paths taken from the folder the run started in
    int64_t frames_run = 0;
    // Index of the first event not yet consumed; events are taken strictly in order.
    size_t next_event = 0;
    int64_t section_start = 0;      // the frame the last until-click ended on
    // Starting at -2 lets an until-click at frame 0 end at frame 0, since max(0, -2 + 2) is 0.
    int64_t last_event_frame = -2;  // an until-click ends 2 frames after an event at the soonest
    // Bits of kMouseLeft and kMouseRight pressed this frame, to release on the next.
    int released_buttons = 0;
    // Set to 1 by unwritable shots or an exception; the final checks build on it.
    int status = 0;
};
// Shared by the hook and feed callbacks, which receive no context of their own.
ReplayRun run;

void begin_frame() {
    // A click's button goes up on the frame after it went down.
    if (run.released_buttons != 0) inject_mouse_button(run.released_buttons, false);
    run.released_buttons = 0;
    const std::vector<ReplayEvent>& events = run.events;
    while (run.next_event < events.size()) {
        const ReplayEvent& e = events[run.next_event];
        // Event frames are relative to their section, so "10 click" after an until-click ended at
        // frame 250 fires at 260.
        const int64_t at = run.section_start + e.frame;
        if (e.kind == ReplayEventKind::until_click) {
            // The state seen here is the one the last frame left. A click's button is up on
            // the frame after it, and the next click needs that frame to count as a press.
            if (run.frames_run < std::max(at, run.last_event_frame + 2) || !game_waits_for_player())
                break;
            run.section_start = run.frames_run;
            ++run.next_event;
            continue;
        }
        // Sections are sorted, so the first event not yet due ends the scan.
        if (at > run.frames_run) break;
        ++run.next_event;
        // An event whose frame has already gone by is dropped, not injected late.
        if (at != run.frames_run) continue;
        if (e.kind == ReplayEventKind::shot) {
            // Taken after the frame, as --shot's are; it is no input, so an until-click
            // after it need not wait two frames.
            run.shots.push_back({run.frames_run, e.text, e.line});
            continue;
        }
        inject(e);
        run.last_event_frame = run.frames_run;
        // Clicks on the same frame combine, and both buttons go up together next frame.
        if (e.kind == ReplayEventKind::click) run.released_buttons |= kMouseLeft;
        if (e.kind == ReplayEventKind::rclick) run.released_buttons |= kMouseRight;
    }
}

// Called after a frame is drawn, so shots show that frame. A failed shot marks the status but the
// run goes on, and advancing frames_run makes the next begin_frame see the new frame.
void end_frame() {
    for (const ReplayShot& shot : run.shots) {
        if (shot.frame != run.frames_run) continue;
        if (dxlib_save_draw_screen_png(shot.path) != 0) {
            report_unwritten(shot.path, last_file_error());
            run.status = 1;
        }
    }
    ++run.frames_run;
}

// With every frame counted, each flip ends a frame: those of blocking animations, which
// loop by themselves inside one frame of the main loop, too.
void end_presented_frame() {
    // The flip hook can fire again after the limit inside the same pass; this keeps frames_run
    // from passing options->frames.
    if (run.frames_run >= run.options->frames) return;
    end_frame();
    // No events are injected for a frame that will not be run.
    if (run.frames_run < run.options->frames) begin_frame();
}

}  // namespace

// Appends to `events` without clearing it.
bool parse_replay_script(std::string_view text, std::vector<ReplayEvent>& events,
                         std::string& error) {
    int line_number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line with no '\n' is still read.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // Counted before blank and comment lines are skipped, so messages match the file's own
        // line numbers.
        ++line_number;
        line = trim(line);
        if (line.empty() || line.front() == '#') continue;
        ReplayEvent event;
        event.line = line_number;
        std::string why;
        if (!parse_line(line, event, why)) {
            error = "line " + std::to_string(line_number) + ": " + why;
            return false;
        }
        events.push_back(std::move(event));
    }
    // Frames count afresh after each until-click: order each section by itself.
    const auto by_frame = [](const ReplayEvent& a, const ReplayEvent& b) {
        return a.frame < b.frame;
    };
    auto section = events.begin();
    for (auto e = events.begin(); e != events.end(); ++e) {
        if (e->kind != ReplayEventKind::until_click) continue;
        // stable_sort keeps file order among events of the same frame, so "5 key 13" written
        // before "5 keyup 13" stays first; the until-click sits outside the range and keeps its
        // place.
        std::stable_sort(section, e, by_frame);
        section = e + 1;
    }
    std::stable_sort(section, events.end(), by_frame);
    return true;
}

// Reads every code of each range and skips zeros, so an untouched game dumps only the two mode
// lines.
std::string dump_script_variables() {
    std::string out;
    for (const VariableRange& r : kVariableRanges) {
        for (int32_t n = 0; n < r.count; ++n) {
            const int32_t value = read_variable(r.first_code + n);
            if (value == 0) continue;
            out += r.letter;
            out += std::to_string(n) + "=" + std::to_string(value) + "\n";
        }
    }
    out += "game_mode=" + std::to_string(frame_loop.game_mode) + "\n";
    out += "wait_state=" + std::to_string(script_state.wait_state) + "\n";
    return out;
}

int run_replay(const ReplayOptions& options) {
    // Relative paths are the folder's the run starts in, not the game folder's.
    run = ReplayRun{&options, options.events, options.shots};
    // Made absolute before the folder changes at set_current_folder, so relative paths stay those
    // of the starting folder.
    for (ReplayShot& shot : run.shots)
        shot.path = absolute_os_path(shot.path);
    for (ReplayEvent& event : run.events)
        if (event.kind == ReplayEventKind::shot) event.text = absolute_os_path(event.text);
    // Empty paths stay empty, and empty means the output or override is not used.
    const auto absolute = [](const std::string& path) {
        return path.empty() ? path : absolute_os_path(path);
    };
    const std::string vars_path = absolute(options.vars_path);
    const std::string wav_path = absolute(options.wav_path);
    const std::string saves_dir = absolute(options.saves_dir);
    const std::string registry_path = absolute(options.registry_path);
    const std::string frame_times_path = absolute(options.frame_times_path);
    std::string frame_times;
    // Restored at the end, so run_replay leaves the process in the folder it found.
    const std::string old_folder = current_folder();
    if (!options.game_dir.empty() && !set_current_folder(from_os_path(options.game_dir))) {
        std::fprintf(stderr, "vesk-replay: cannot enter %s\n", options.game_dir.c_str());
        return 1;
    }
    dxlib_set_headless(true);
    reset_input();
    use_private_settings(registry_path);
    shell.save_folder_override = from_os_path(saves_dir);

    const bool every_flip = options.count_all_frames;
    std::string capture_error;
    // A capture that cannot start does not stop the run; its error is reported after the run.
    if (!wav_path.empty() && !begin_sound_capture(from_os_path(wav_path)))
        capture_error = last_file_error();
    // A wait for a key plays frames of the input, as the frame loop does.
    set_headless_wait_feed([&options] {
        end_frame();
        if (run.frames_run >= options.frames) return false;
        begin_frame();
        return true;
    });
    try {
        // The first frame's input is there from the start: a key held at start-up is seen.
        begin_frame();
        // When the program does not enter, the loop is skipped but cleanup and reporting still
        // happen.
        if (enter_program("") == EntryResult::run) {
            if (options.seed_given) seed_random(options.seed);
            // With the hook set, flips end and begin frames, so the loop below must not do it
            // again.
            if (every_flip) set_kit_flip_hook(end_presented_frame);
            while (run.frames_run < options.frames && shell.quit_requested == 0) {
                // With every flip counted, one pass can span several frames; its timing line names
                // the first.
                const int64_t first_frame = run.frames_run;
                const auto start = std::chrono::steady_clock::now();
                const int32_t window_gone = run_frame_loop_pass();
                if (!frame_times_path.empty()) {
                    const std::chrono::duration<double, std::milli> took =
                        std::chrono::steady_clock::now() - start;
                    char line[64];
                    std::snprintf(line, sizeof line, "%lld %.1f\n",
                                  static_cast<long long>(first_frame), took.count());
                    frame_times += line;
                }
                // A pass that finds the window gone presents nothing, but its frame counts.
                if (!every_flip || window_gone != 0) end_frame();
                if (window_gone != 0) break;
                if (!every_flip) begin_frame();
            }
            // Cleared before exit_program so its flips are not counted. It is cleared again below
            // because an exception skips this line.
            set_kit_flip_hook(nullptr);
            exit_program();
        }
    } catch (const std::exception& error) {
        show_exception(&error);
        run.status = 1;
    } catch (...) {
        show_exception(nullptr);
        run.status = 1;
    }
    set_kit_flip_hook(nullptr);
    set_headless_wait_feed(nullptr);
    // Runs even when no capture began; either the end failing or an earlier start error is
    // reported against wav_path.
    if (!end_sound_capture(&capture_error) || !capture_error.empty()) {
        report_unwritten(wav_path, capture_error);
        run.status = 1;
    }
    int status = run.status;

    // A walkthrough that lost step with the game must not pass for one that ran through.
    if (run.next_event < run.events.size() &&
        run.events[run.next_event].kind == ReplayEventKind::until_click) {
        std::fprintf(stderr,
                     "vesk-replay: input line %d: until-click: the game had not waited for a "
                     "click or a choice when the run ended at frame %lld\n",
                     run.events[run.next_event].line, static_cast<long long>(run.frames_run));
        status = 1;
    }
    // Input shots the run never came to count as files not written, as --shot's do.
    for (size_t k = run.next_event; k < run.events.size(); ++k)
        if (run.events[k].kind == ReplayEventKind::shot)
            run.shots.push_back({run.frames_run, run.events[k].text, run.events[k].line});
    for (const ReplayShot& shot : run.shots) {
        // Shots before the final frame were handled during the run. With --frames 600, a shot at
        // frame 600 is never taken, because frames run from 0 to 599.
        if (shot.frame < run.frames_run) continue;
        if (shot.line != 0) {
            std::fprintf(stderr,
                         "vesk-replay: input line %d: shot: the run ended before its frame; %s "
                         "was not written\n",
                         shot.line, shot.path.c_str());
        } else {
            std::fprintf(stderr, "vesk-replay: frame %lld was not reached for %s\n",
                         static_cast<long long>(shot.frame), shot.path.c_str());
        }
        status = 1;
    }
    // Written even after an exception, from whatever state the variables were left in.
    if (!vars_path.empty() && !write_text_file(vars_path, dump_script_variables())) {
        report_unwritten(vars_path, last_file_error());
        status = 1;
    }
    if (!frame_times_path.empty() && !write_text_file(frame_times_path, frame_times)) {
        report_unwritten(frame_times_path, last_file_error());
        status = 1;
    }

    // Overrides are undone so a later run in the same process starts from defaults.
    set_registry_file("");
    process_state.lock_path_override.clear();
    shell.save_folder_override.clear();
    set_current_folder(old_folder);
    return status;
}

namespace {

// Prints the reason and the full syntax; status 2 marks a bad command line.
int usage(const char* why) {
    std::fprintf(stderr,
                 "vesk-replay: %s\n"
                 "usage: vesk-replay [--frames N] [--seed S] [--input FILE] "
                 "[--shot FRAME:PATH.png ...] [--vars PATH] [--count-all-frames] [--wav PATH] "
                 "[--registry PATH] [--saves DIR] [--frame-times PATH] [GAME_DIR]\n",
                 why);
    return 2;
}

}  // namespace

int run_replay_command(int argc, char** argv) {
    ReplayOptions options;
    bool have_dir = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Each option with a value reads argv[++i], so the value is never taken as an option.
        const bool has_value = i + 1 < argc;
        int64_t number = 0;
        if (arg == "--frames") {
            if (!has_value || !parse_number(argv[++i], number) || number < 0)
                return usage("--frames needs a count");
            options.frames = number;
        } else if (arg == "--seed") {
            // Capped at 0x7FFFFFFF by parse_number, so the uint32_t cast loses nothing.
            if (!has_value || !parse_number(argv[++i], number) || number < 0)
                return usage("--seed needs a number");
            options.seed_given = true;
            options.seed = static_cast<uint32_t>(number);
        } else if (arg == "--input") {
            // --input may repeat; each file's events are appended to options.events.
            if (!has_value) return usage("--input needs a file");
            const std::string path = argv[++i];
            std::string text;
            if (!read_whole_os_file(path, text)) {
                std::fprintf(stderr, "vesk-replay: cannot read the input script %s: %s\n",
                             path.c_str(), last_file_error().c_str());
                return 2;
            }
            std::string error;
            if (!parse_replay_script(text, options.events, error)) return usage(error.c_str());
        } else if (arg == "--shot") {
            if (!has_value) return usage("--shot needs FRAME:PATH.png");
            const std::string_view value = argv[++i];
            // The first colon splits, so "10:C:\shots\a.png" gives frame 10 and path
            // "C:\shots\a.png".
            const size_t colon = value.find(':');
            if (colon == std::string_view::npos || colon + 1 == value.size() ||
                !parse_number(value.substr(0, colon), number) || number < 0)
                return usage("--shot needs FRAME:PATH.png");
            // The shot's line stays 0, which marks it as a --shot one in the end-of-run messages.
            options.shots.push_back({number, std::string(value.substr(colon + 1))});
        } else if (arg == "--vars") {
            if (!has_value) return usage("--vars needs a path");
            options.vars_path = argv[++i];
        } else if (arg == "--count-all-frames") {
            options.count_all_frames = true;
        } else if (arg == "--wav" || arg == "--registry" || arg == "--saves" ||
                   arg == "--frame-times") {
            if (!has_value)
                return usage("--wav, --registry, --saves and --frame-times need a path");
            std::string& path = arg == "--wav"        ? options.wav_path
                                : arg == "--registry" ? options.registry_path
                                : arg == "--saves"    ? options.saves_dir
                                                      : options.frame_times_path;
            path = argv[++i];
        } else if (!arg.empty() && arg.front() == '-') {
            return usage("unknown option");
        } else {
            if (have_dir) return usage("only one game folder");
            options.game_dir = std::string(arg);
            have_dir = true;
        }
    }
    // Gives 0 or 1 from the run; only argument and input-script errors give 2.
    return run_replay(options);
}

}  // namespace vesk
