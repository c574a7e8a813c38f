// The dictionary script as the dictionary screen reads it: the first byte is the entry the
// DICT command marks and shows, the rest are the texts of the entry's string pool,
// zero-ended as the compiled entry holds them (see fuzz_definitions for the others).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "script_support.h"

namespace {

using namespace vesk;

void open_dictionary_screen(int entry) {
    dictionary_command(entry % 4);
    dictionary_command(0);
}

void run_input(const uint8_t* data, size_t size) {
    fuzz::run_definition({"MON_DIC", open_dictionary_screen}, data[0],
                         std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const fuzz::InGameFolder in_game;
    fuzz::check_reproducible(data, size, run_input);
    fuzz::reset_fuzz_game();
    return 0;
}
