// Turns a readable game source folder into a game folder in the engine's formats: the
// configuration record from a text of named fields, pictures, music and movies packed into
// their archives. Test and demo infrastructure behind vesk-mkgame.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// Builds the 4096-byte configuration record from "name = value" lines (UTF-8; '#' or ';'
// starts a comment line). Fields are the configuration record's field names; "name = a, b"
// fills the elements of an array field from the first, "name[i] = ..." one element; a
// rectangle takes four numbers. Unset fields stay 0. Problems go to `errors` as
// "line N: ..."; false when there was any.
bool build_config_record(std::string_view text, std::vector<uint8_t>& record,
                         std::vector<std::string>& errors);

// Builds the game folder `out` (created when missing) from the source folder `src`; the
// layout is described in the README. Problems go to `errors`; false when there was any.
// Compile warnings and what the game lacks for its system screens go to `warnings` (UTF-8)
// when given (no failure); none after an error that stops the build. The source folders
// named in `without` (scripts, music, append1 ...) are left out.
bool make_game_folder(std::string_view src, std::string_view out, std::vector<std::string>& errors,
                      std::vector<std::string>* warnings = nullptr,
                      const std::vector<std::string>& without = {});

// vesk-mkgame's command line: `vesk-mkgame [--without FOLDER ...] SOURCE-FOLDER GAME-FOLDER`.
// Exit status.
int run_make_game(int argc, char** argv);

}  // namespace vesk
