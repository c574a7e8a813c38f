// Names the scripts give and the game lacks: each literal name a command (or a text's
// voice, sound, background or face tag) hands to a lookup - a picture, a sprite or
// background definition, a voice, a sound effect, a music number, a movie, a script, a
// label - is looked for in a built game folder where the engine looks for it, with the
// engine's own archive lookups and comparisons. Tool infrastructure behind vesk-mkgame's
// warnings; the game itself never calls it.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// The sound names the scripts give literally, upper-cased, by what plays them: voices (CV,
// MULTI, a [cv] tag) and sound effects (SE, SELOOP, LPSEFI, LPSEXF, an [se] tag).
struct ScriptSounds {
    std::set<std::string> voices;
    std::set<std::string> sound_effects;
};

// One UTF-8 line per missing name, "FILE:LINE: what is missing: what the player meets",
// FILE being NAME.S for a script of the script archive when `from_sources` (NAME.CMP
// otherwise) and appendN/NAME.CMP for one of a patch archive. Names a script builds at run
// time, or that a setting decides (a trailing '_' that the gallery mark may drop), are left
// alone. Empty when the folder holds no game the engine could start. `sounds`, when given,
// receives the sound names the walk met.
std::vector<std::string> check_script_names(std::string_view game_folder, bool from_sources,
                                            ScriptSounds* sounds = nullptr);

}  // namespace vesk
