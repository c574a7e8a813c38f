// The variable store: every value a script can name, in fixed global tables addressed by
// one 16-bit operand code (V, B, F, E, D, R, S, L, G). Bit arrays hold bit n in byte n / 8
// at bit n % 8.
#pragma once

#include <cstdint>

namespace vesk {

// G0-G99: the player's settings.
struct SettingsBlock {
    int32_t g[100] = {};
};

struct VariableTables {
    int16_t v_vars[10000] = {};
    uint8_t b_vars[30000] = {};
    uint8_t f_flags[10000 / 8] = {};
    uint8_t e_flags[1000 / 8] = {};
    int32_t d_vars[1000] = {};
    int32_t r_vars[1000] = {};
    int32_t system_vars[1000] = {};
    int16_t l_vars[10][100] = {};
    SettingsBlock user_settings;
    // Global arrays kept in the system save file.
    uint8_t read_flags[65536] = {};
    uint8_t cg_seen_flags[2048] = {};
};
extern VariableTables vars;

}  // namespace vesk
