/*
 * Finds the handler set for the current overlay screen and for the current game mode through two
 * tables indexed by those values. A value outside a table, or an entry without a screen, gives
 * nullptr, which callers must check for.
 */
#include "screens/screen_handlers.h"

#include "scene/choices.h"
#include "scene/message_window.h"
#include "screens/backlog.h"
#include "screens/dictionary.h"
#include "screens/gallery_viewer.h"
#include "screens/map_screen.h"
#include "screens/save_load.h"
#include "screens/settings.h"
#include "screens/staff_roll.h"
#include "screens/system_menu.h"
#include "shell/adventure_mode.h"
#include "shell/frame_loop.h"

namespace vesk {

namespace {

// By OverlayScreen.
constexpr const ScreenHandlerSet* kOverlayScreens[] = {
    nullptr,          &kWindowHiddenScreen, &kBacklogScreen,    &kHistoryRewindScreen,
    &kSettingsScreen, &kSaveLoadScreen,     &kDictionaryScreen, &kPanicPictureScreen,
};

// By GameMode; mode 6 has no screen.
constexpr const ScreenHandlerSet* kGameModes[] = {
    &kStoppedMode, &kAdventureMode, &kChoiceMode, &kClickMapMode,
    &kMapScreen,   &kViewerScreen,  nullptr,      &kStaffRollScreen,
};

// Checks the bounds before indexing: with 8 entries, -1 or 8 gives nullptr rather than reading
// outside the table.
template <size_t n>
const ScreenHandlerSet* row_of(const ScreenHandlerSet* const (&rows)[n], int32_t value) {
    return value >= 0 && static_cast<size_t>(value) < n ? rows[value] : nullptr;
}

}  // namespace

const ScreenHandlerSet* overlay_screen_handlers() {
    return row_of(kOverlayScreens, screen_state.overlay_screen);
}

const ScreenHandlerSet* game_mode_handlers() {
    return row_of(kGameModes, frame_loop.game_mode);
}

}  // namespace vesk
