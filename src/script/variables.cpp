/*
 * Resolves the 16-bit operand codes of scripts to the global tables in vars, reads and writes
 * them, and keeps the bit tables of global, CG-seen and already-read flags. read_family holds the
 * ordered code families that both read paths share. The readers then add constants or random
 * numbers, and writing walks the same boundaries. check_line_read joins the read bits with the
 * skip settings and the system words S22, S30, S31 and S809. read_check_state carries the last
 * S809 value from one tested line to the next.
 */
#include "script/variables.h"

#include <algorithm>

#include "platform/random.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "script/records.h"
#include "script/slots.h"
#include "shell/diagnostics.h"

namespace vesk {

VariableTables vars;
ReadCheckState read_check_state;

namespace {

// Reports the bad code and gives 0, so a script that reads an unknown code goes on with zero;
// writers ignore this result and return their own failure value.
int32_t out_of_range() {
    report_script_error(report_runtime, "\x95\xcf\x90\x94\x94\xcd\x88\xcd\x8aO\x83G\x83\x89\x81[");
    return 0;
}

// Bit n lives in byte n >> 3 at bit n & 7, so n = 13 reads byte 1, bit 5. There is no bounds
// check, so callers keep n inside the array.
bool get_bit(const uint8_t* bits, int64_t n) {
    return (bits[n >> 3] >> (n & 7)) & 1;
}
void put_bit(uint8_t* bits, int64_t n, bool on) {
    const uint8_t mask = static_cast<uint8_t>(1u << (n & 7));
    if (on) {
        bits[n >> 3] |= mask;
    } else {
        bits[n >> 3] &= static_cast<uint8_t>(~mask);
    }
}

// V-G, the families every kind of read shares. False for codes past G.
bool read_family(int32_t code, int32_t& value) {
    // Each test needs only an upper bound because the families are contiguous and ascending (V, B,
    // F, E, D, R, S, L, G, then constants). The subtraction gives the index within the family.
    if (code < CODE_V) return false;
    if (code < CODE_B) {
        value = vars.v_vars[code];
    } else if (code < CODE_F) {
        value = vars.b_vars[code - CODE_B];
    } else if (code < CODE_E) {
        value = get_bit(vars.f_flags, code - CODE_F);
    } else if (code < CODE_D) {
        value = get_bit(vars.e_flags, code - CODE_E);
    } else if (code < CODE_R) {
        value = vars.d_vars[code - CODE_D];
    } else if (code < CODE_S) {
        value = vars.r_vars[code - CODE_R];
    } else if (code < CODE_L) {
        value = vars.system_vars[code - CODE_S];
    } else if (code < CODE_G) {
        // L is ten rows of 100, so k = 345 reads l_vars[3][45].
        const int32_t k = code - CODE_L;
        value = vars.l_vars[k / 100][k % 100];
    } else if (code < CODE_CONSTANT) {
        value = vars.user_settings.g[code - CODE_G];
    } else {
        return false;
    }
    return true;
}

struct SettingRange {
    int first, last;
    int32_t low, high;
};
// Inclusive G index spans, each with the inclusive value range it is held to.
constexpr SettingRange kSettingRanges[] = {
    {SETTING_CHARACTER_VOLUME, SETTING_CHARACTER_VOLUME + 31, 0, 255},
    {SETTING_TINT_BLUE, SETTING_TINT_RED, 0, 255},
    {SETTING_FONT_SIZE_STEP, SETTING_FONT_SIZE_STEP, 0, 2},
    {SETTING_TEXT_SPEED, SETTING_TEXT_SPEED, 0, 255},
    {SETTING_SKIP_MODE, SETTING_SKIP_MODE, 0, 2},
    {SETTING_RIGHT_CLICK_ACTION, SETTING_RIGHT_CLICK_ACTION, 0, 4},
    {SETTING_WINDOW_OPACITY, SETTING_WINDOW_OPACITY, 0, 255},
    {SETTING_AUTO_SPEED, SETTING_AUTO_SPEED, 0, 255},
    {SETTING_SCRIPT_OPTION, SETTING_SCRIPT_OPTION + 3, 0, 3},
    {SETTING_MASTER_VOLUME, SETTING_LOOP_SE_VOLUME, 0, 255},
};

}  // namespace

// Visits only the words listed in kSettingRanges, and every other G word keeps its value. A loaded
// volume of 300 becomes 255, and -1 becomes 0.
void clamp_settings(SettingsBlock& settings) {
    for (const SettingRange& r : kSettingRanges)
        for (int n = r.first; n <= r.last; ++n)
            settings.g[n] = std::clamp(settings.g[n], r.low, r.high);
}

int32_t read_variable(int32_t code) {
    int32_t value = 0;
    if (read_family(code, value)) return value;
    // A constant carries its value as the distance past CODE_CONSTANT, so CODE_CONSTANT + 42 reads
    // 42.
    if (code >= CODE_CONSTANT && code < CODE_CONSTANT_END) return code - CODE_CONSTANT;
    return out_of_range();
}

int32_t read_variable_or_random(int32_t code) {
    int32_t value = 0;
    if (read_family(code, value)) return value;
    // The strict > keeps the divisor at least 1: CODE_RANDOM + 6 gives next_random() % 6.
    if (code > CODE_RANDOM && code < CODE_RANDOM_END) return next_random() % (code - CODE_RANDOM);
    return out_of_range();
}

int32_t write_variable(int32_t code, int32_t value) {
    if (code < CODE_V || code >= CODE_CONSTANT) {
        out_of_range();
        return 1;
    }
    if (code < CODE_B) {
        // V words are 16 bits, so 70000 is stored as 4464 and 40000 as -25536. L words below are
        // cut the same way.
        vars.v_vars[code] = static_cast<int16_t>(value);
    } else if (code < CODE_F) {
        // B is read-only to scripts.
    } else if (code < CODE_E) {
        put_bit(vars.f_flags, code - CODE_F, value != 0);
    } else if (code < CODE_D) {
        // E flags are global and set-only.
        if (value != 0) put_bit(vars.e_flags, code - CODE_E, true);
    } else if (code < CODE_R) {
        vars.d_vars[code - CODE_D] = value;
    } else if (code < CODE_S) {
        vars.r_vars[code - CODE_R] = value;
    } else if (code < CODE_L) {
        vars.system_vars[code - CODE_S] = value;
    } else if (code < CODE_G) {
        const int32_t k = code - CODE_L;
        vars.l_vars[k / 100][k % 100] = static_cast<int16_t>(value);
    } else {
        vars.user_settings.g[code - CODE_G] = value;
    }
    return 0;
}

void set_global_flag(int32_t n) {
    if (n >= 0 && n < GLOBAL_FLAG_COUNT) put_bit(vars.e_flags, n, true);
}
bool test_global_flag(int32_t n) {
    return n >= 0 && n < GLOBAL_FLAG_COUNT && get_bit(vars.e_flags, n);
}

void set_seen_flag(int32_t n) {
    if (n >= 0 && n < SEEN_FLAG_COUNT) put_bit(vars.cg_seen_flags, n, true);
}
void clear_seen_flag(int32_t n) {
    if (n >= 0 && n < SEEN_FLAG_COUNT) put_bit(vars.cg_seen_flags, n, false);
}
bool test_seen_flag(int32_t n) {
    return n >= 0 && n < SEEN_FLAG_COUNT && get_bit(vars.cg_seen_flags, n);
}

void set_read_flag(int64_t n) {
    if (n >= 0 && n < READ_FLAG_COUNT) put_bit(vars.read_flags, n, true);
}
void clear_read_flag(int64_t n) {
    if (n >= 0 && n < READ_FLAG_COUNT) put_bit(vars.read_flags, n, false);
}
bool test_read_flag(int64_t n) {
    // Lines past the table count as read: nothing can record them.
    return n < 0 || n >= READ_FLAG_COUNT || get_bit(vars.read_flags, n);
}

int32_t check_line_read(int32_t slot) {
    const ScriptSlot* s = script_slot(slot);
    const int32_t base = slot_state.read_flag_base;
    const int64_t n = static_cast<int64_t>(s != nullptr ? s->current_line : 0) + base;
    const bool read_colour_on = setting(SETTING_READ_TEXT_COLOR) != 0;
    int32_t colour = system_word(S_TEXT_COLOUR);

    // With S22 set, the line is marked before it is tested, so every line below reads as already
    // read.
    if (system_word(S_MARK_READ_FIRST) != 0 && base >= 0) set_read_flag(n);

    // While ctrl_skip is nonzero, S809 stays 0 and an unread tracked line is marked at once.
    // Untracked lines get the read colour when G54 is on. skip_active and read_check_state are
    // left untouched.
    if (message_text.ctrl_skip != 0) {
        system_word(S_LINE_READ) = 0;
        if (base < 0 || test_read_flag(n)) {
            if (read_colour_on) colour = system_word(S_READ_TEXT_COLOUR);
        } else {
            set_read_flag(n);
        }
        return colour;
    }
    // Untracked lines count as read for S809 but keep the normal colour and leave skipping as it
    // is.
    if (base < 0) {
        system_word(S_LINE_READ) = 1;
        return colour;
    }

    // In mode 1, a read line restores skip_active from skip_toggle. In modes 0 and 1, an unread
    // line stops skipping. Higher modes leave skip_active alone in both cases.
    const int32_t skip_mode = setting(SETTING_SKIP_MODE);
    if (test_read_flag(n)) {
        if (read_colour_on) colour = system_word(S_READ_TEXT_COLOUR);
        system_word(S_LINE_READ) = 1;
        if (skip_mode == 1) message_text.skip_active = message_text.skip_toggle;
    } else {
        system_word(S_LINE_READ) = 0;
        if (skip_mode < 2) message_text.skip_active = 0;
    }
    // The quick buttons are redrawn only when S809 differs from its value on the previous tested
    // line.
    if (system_word(S_LINE_READ) != read_check_state.last_line_read) {
        update_quick_button_hover();
        read_check_state.last_line_read = system_word(S_LINE_READ);
    }
    // The line is marked after the test, so this visit still saw it as unread and the next visit
    // sees it as read.
    set_read_flag(n);
    return colour;
}

}  // namespace vesk
