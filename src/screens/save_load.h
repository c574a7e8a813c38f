// The save and load screen.
#pragma once

#include <cstdint>
#include <string>

namespace vesk {

constexpr int32_t SAVE_SLOT_COUNT = 200;  // slot numbers 1-200

struct SaveScreenState {
    int32_t is_save = 0;
    int32_t page = 0;         // current page from 0
    int32_t latest_slot = 0;  // LATEST_SAVE, 0 none
    // 0 until first worked out (by the screen, or by a save before it ever opened).
    int32_t slots_per_page = 0;
    int32_t total_slots = 0;
    int32_t slot_used[SAVE_SLOT_COUNT] = {};  // entry n - 1 for slot n
    std::string slot_captions[SAVE_SLOT_COUNT];
};
extern SaveScreenState save_screen;

void close_save_load_screen();

// Carries out the save, load, delete or copy that the confirmation panel's yes confirmed.
void apply_save_confirmation();

// The save and load screen's input: a press (button bits) and a mouse move.
void click_save_load_screen(int32_t flags);
void hit_test_save_load_screen();

}  // namespace vesk
