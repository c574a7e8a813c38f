// A compiled story run by the interpreter: the input is the code of a script (with its
// string pool and labels, see story_entry_from_input), put into the game's script archive,
// loaded into slot 0 by name as a jump does, and run headless through the frame loop for a
// bounded number of frames with clicks. The game starts once; each input ends with a reset.
#include <cstddef>
#include <cstdint>

#include "script_support.h"

namespace {

constexpr int kFrames = 32;

void run_story(const uint8_t* data, size_t size) {
    using namespace vesk;
    fuzz::put_script(fuzz::kFuzzStoryName, fuzz::story_entry_from_input(data, size));
    if (load_script_slot(fuzz::kFuzzStoryName, 0) == 0) fuzz::run_frames(kFrames);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const vesk::fuzz::InGameFolder in_game;
    vesk::fuzz::check_reproducible(data, size, run_story);
    vesk::fuzz::reset_fuzz_game();
    return 0;
}
