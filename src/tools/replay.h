// Headless runs of a game folder for tests and CI: the virtual clock, a fixed seed, input
// read from a script of frame-numbered events, screenshots at chosen frames, and the script
// variables written out at the end. Behind the vesk-replay tool.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

enum class ReplayEventKind {
    click,
    rclick,
    key,
    keyup,
    wheel,
    move,
    drop,
    menu,
    text,
    until_click,
    shot
};

struct ReplayEvent {
    int64_t frame = 0;  // counted from the start, or from where the last until_click ended
    int line = 0;       // in the input file, for messages
    ReplayEventKind kind = ReplayEventKind::click;
    int32_t x = 0;  // click, rclick, move: game coordinates; key, keyup: key code; wheel
    int32_t y = 0;
    std::string text;  // drop, shot: OS path; menu, text: UTF-8
};

// One event a line: the frame number, then `click X Y`, `rclick X Y`, `key CODE`,
// `keyup CODE`, `wheel N`, `move X Y`, `drop NAME`, `menu ITEM`, `text UTF8`, `shot PATH.png`
// (the screen after that frame, as --shot writes it) or `until-click`;
// codes are decimal or 0x hex, and ITEM is the name of an item the window menu can hold. A line
// whose first non-blank character is '#' is a comment, and so is the rest of a line from '#' on
// for the events that take numbers. Each `until-click` ends a section: the lines of a section are
// put in frame order among themselves, and the until-click stays after them. False with `error`
// ("line N: ...") on the first bad line.
bool parse_replay_script(std::string_view text, std::vector<ReplayEvent>& events,
                         std::string& error);

// Every nonzero script variable as NAME=VALUE lines in the script's own names (V12=5,
// B20000=1, F3=1, E10=1, D0=7, R2=-4, S803=-1, L5=3, G58=100), then game_mode=N and
// wait_state=N.
std::string dump_script_variables();

struct ReplayShot {
    int64_t frame = 0;
    std::string path;  // OS path of the PNG; relative: from the folder the run starts in
    int line = 0;      // the input line that asks for it; 0 for --shot
};

struct ReplayOptions {
    int64_t frames = 600;
    bool seed_given = false;
    uint32_t seed = 0;
    std::vector<ReplayEvent> events;
    std::vector<ReplayShot> shots;
    std::string vars_path;  // OS path as for shots; empty writes no dump
    std::string game_dir;   // OS path; empty: the current folder
    // Every presented frame counts for frames, shots and events, also those a blocking
    // animation runs by itself; else only passes of the main loop count.
    bool count_all_frames = false;
    // OS paths, relative ones taken from the folder the run starts in:
    std::string wav_path;       // what the mixer played; empty writes none
    std::string registry_path;  // a registry file kept after the run; empty: a private one
    std::string saves_dir;      // the save folder; empty: GAME/save
    // One line for each pass of the main loop: the frame it began with and the wall-clock
    // milliseconds it took ("1410 12.5"); empty writes none.
    std::string frame_times_path;
};

// Runs the game headless for options.frames frames or until it quits; a wait for a key
// (the start-up message box) plays frames of the input too. An until-click holds the events
// after it back until the game waits for the player (a click wait, a choice list or a click
// map, with no screen, panel or transition over it), looking from its frame on but not
// sooner than two frames after the event before it (a click's button is up for a frame
// between two clicks); the frame it ends on is frame 0 of the events after it.
// 0 when the engine raised no exception, every file could be written and no until-click was
// left waiting, 1 otherwise.
int run_replay(const ReplayOptions& options);

// vesk-replay's command line: [--frames N] [--seed S] [--input FILE]
// [--shot FRAME:PATH.png ...] [--vars PATH] [--count-all-frames] [--wav PATH]
// [--registry PATH] [--saves DIR] [--frame-times PATH] [GAME_DIR]. Exit status (2 for a bad command
// line or input script).
int run_replay_command(int argc, char** argv);

}  // namespace vesk
