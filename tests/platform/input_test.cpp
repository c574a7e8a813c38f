/*
 * Checks the platform layer's input handling on a headless kit. Small helpers build SDL events and
 * pass them through handle_input_event, while the inject_* calls enter input without SDL. The
 * game-facing dxlib_* readers are then checked for key codes, latched presses, mouse coordinates,
 * wheel notches, dropped files, the window menu and text entry. Each Input test starts a 320 x 180
 * kit and clears input, menu and text-entry state first, so every test begins with nothing held
 * and no menu strip. The Process tests cover the single-instance lock, the private temporary
 * folder and the executable's name.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>

#include "platform/input.h"
#include "platform/key_input.h"
#include "platform/kit.h"
#include "platform/process.h"
#include "platform/soft_image.h"
#include "platform/window_menu.h"
#include "test_support.h"

namespace vesk {
namespace {

class Input : public ::testing::Test {
  protected:
    // The menu is emptied and then refreshed, because the strip only changes when
    // refresh_window_menu runs, as the strip test below shows. dxlib_init_key_input drops every
    // text-entry handle.
    void SetUp() override {
        ASSERT_EQ(test::start_headless_kit(320, 180), 0);
        reset_input();
        dxlib_reset_menu();
        dxlib_init_key_input();
        refresh_window_menu();
    }
    // The menu is emptied and refreshed before dxlib_end, so the kit ends with no strip.
    void TearDown() override {
        dxlib_reset_menu();
        refresh_window_menu();
        dxlib_end();
    }
};

// The event is value-initialised, so fields not set here, such as modifiers and the repeat flag,
// are zero.
void key_event(SDL_Scancode sc, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = sc;
    handle_input_event(e);
}

// x and y are window client coordinates and go through the same mapping as motion events.
void button_event(uint8_t button, bool down, int x, int y) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    handle_input_event(e);
}

void motion_event(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    handle_input_event(e);
}

TEST_F(Input, KeysTheGameUsesHaveTheirKeyCodes) {
    const std::pair<SDL_Scancode, int> keys[] = {
        {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_KP_ENTER, 0x9C},
        {SDL_SCANCODE_LCTRL, 0x1D},  {SDL_SCANCODE_RCTRL, 0x9D},  {SDL_SCANCODE_LSHIFT, 0x2A},
        {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_SPACE, 0x39},  {SDL_SCANCODE_BACKSPACE, 0x0E},
        {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_S, 0x1F},      {SDL_SCANCODE_L, 0x26},
        {SDL_SCANCODE_R, 0x13},      {SDL_SCANCODE_W, 0x11},      {SDL_SCANCODE_UP, 0xC8},
        {SDL_SCANCODE_DOWN, 0xD0},   {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    };
    uint8_t all[256];
    // Only one key is held at a time, so the 256-entry state must hold exactly one 1, at that
    // key's code. After the release, the next full read shows 0, because the press was already
    // read once while the key was down.
    for (auto [sc, code] : keys) {
        SCOPED_TRACE(code);
        key_event(sc, true);
        EXPECT_EQ(dxlib_check_hit_key(code), 1);
        ASSERT_EQ(dxlib_get_hit_key_state_all(all), 0);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(all[i], i == code ? 1 : 0);
        key_event(sc, false);
        dxlib_get_hit_key_state_all(all);
        EXPECT_EQ(all[code], 0);
    }
    // Scancodes with no mapping give 0, a code that no key in the table uses.
    EXPECT_EQ(key_code_from_scancode(SDL_SCANCODE_UNKNOWN), 0);
}

// A press and its release that both fall between two reads are latched: the first read of the full
// state shows the key down and the second does not. dxlib_check_hit_key does not clear the latch.
TEST_F(Input, PressAndReleaseBetweenTwoReadsShowDownOnce) {
    uint8_t all[256];
    key_event(SDL_SCANCODE_SPACE, true);
    key_event(SDL_SCANCODE_SPACE, false);
    EXPECT_EQ(dxlib_check_hit_key(kKeySpace), 1);  // a check does not use up the press
    dxlib_get_hit_key_state_all(all);
    EXPECT_EQ(all[kKeySpace], 1);
    dxlib_get_hit_key_state_all(all);
    EXPECT_EQ(all[kKeySpace], 0);

    // Mouse buttons latch the same way: a read gives the buttons pressed since the last read
    // together with those still held. Here that is left and right first, and then only the held
    // left.
    button_event(SDL_BUTTON_RIGHT, true, 10, 10);
    button_event(SDL_BUTTON_RIGHT, false, 10, 10);
    button_event(SDL_BUTTON_LEFT, true, 10, 10);
    EXPECT_EQ(dxlib_get_mouse_input(), kMouseLeft | kMouseRight);
    EXPECT_EQ(dxlib_get_mouse_input(), kMouseLeft);  // still held
    inject_mouse_button(kMouseLeft, false);
    inject_mouse_button(kMouseMiddle, true);
    inject_mouse_button(kMouseMiddle, false);
    EXPECT_EQ(dxlib_get_mouse_input(), kMouseMiddle);
    EXPECT_EQ(dxlib_get_mouse_input(), 0);
}

TEST_F(Input, MousePositionTakesOutTheWindowsScaleAndBars) {
    // 320 x 180 shown in an 800 x 600 client: scaled by 2.5, bars of 75 rows above and below.
    simulate_window_resize(800, 600);
    // Worked case: 800 / 320 = 2.5 and 600 / 180 is about 3.33, so the scale is 2.5. The picture
    // is 450 rows tall, leaving (600 - 450) / 2 = 75 rows of bar above. (799, 524) maps to 799 /
    // 2.5 = 319.6 and 449 / 2.5 = 179.6, giving (319, 179). (0, 74) gives -1 / 2.5 = -0.4, read as
    // -1, and -3 gives -1.2, read as -2. Results round down, not toward zero, and points outside
    // the picture are not clamped.
    for (auto [cx, cy, x, y] : {std::tuple{400, 300, 160, 90},
                                {0, 75, 0, 0},
                                {799, 524, 319, 179},
                                {0, 74, 0, -1},
                                {-3, 0, -2, -30}}) {
        motion_event(cx, cy);
        int mx = 0, my = 0;
        dxlib_get_mouse_point(&mx, &my);
        EXPECT_EQ(mx, x) << cx << "," << cy;
        EXPECT_EQ(my, y) << cx << "," << cy;
    }
    // Injected positions are already in back-buffer units.
    inject_mouse_move(12, 34);
    int mx = 0, my = 0;
    dxlib_get_mouse_point(&mx, &my);
    EXPECT_EQ(mx, 12);
    EXPECT_EQ(my, 34);
}

TEST_F(Input, WheelNotchesAddUpAndAreClearedByTheRead) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = 1;
    // The sum is 1 + 1, then -1 for the flipped notch, then -3 injected, giving -2. The read then
    // resets it to 0.
    handle_input_event(e);
    handle_input_event(e);
    e.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;  // natural scrolling reports the other sign
    handle_input_event(e);
    inject_mouse_wheel(-3);
    EXPECT_EQ(dxlib_get_mouse_wheel(), -2);
    EXPECT_EQ(dxlib_get_mouse_wheel(), 0);
}

TEST_F(Input, DroppedFilesKeepTheNewestSpellablePath) {
    std::string path;
    EXPECT_EQ(dxlib_get_drag_file_path(&path), -1);
    inject_drop_file("/home/p/first.s");
    inject_drop_file("/home/p/\xe3\x81\x82.s");      // a Japanese name
    inject_drop_file("/home/p/\xff\xfe.s");          // not UTF-8
    inject_drop_file("/home/p/\xf0\x9f\x98\x80.s");  // no Shift-JIS spelling
    // The count includes every drop, but the path read back is the newest one that converts to
    // Shift-JIS. The third drop is not UTF-8 and the fourth has no spelling, so the second drop's
    // path comes back in Shift-JIS bytes.
    EXPECT_EQ(dxlib_get_drag_file_num(), 4);         // the unspellable ones are pending too
    ASSERT_EQ(dxlib_get_drag_file_path(&path), 0);
    EXPECT_EQ(path, "/home/p/\x82\xa0.s");
    dxlib_drag_file_info_clear();
    EXPECT_EQ(dxlib_get_drag_file_num(), 0);

    // Only an unspellable drop: reported, but no path to read.
    inject_drop_file("/home/p/\xf0\x9f\x98\x80.s");
    EXPECT_EQ(dxlib_get_drag_file_num(), 1);
    path = "kept";
    // On failure the output string is left as it was.
    EXPECT_EQ(dxlib_get_drag_file_path(&path), -1);
    EXPECT_EQ(path, "kept");
}

TEST_F(Input, WaitKeyReturnsAtOnceHeadless) {
    inject_key(kKeyReturn, true);
    EXPECT_EQ(dxlib_wait_key(), 0);
}

// Three distinct menu names given as byte strings. kGameExit is added beneath kExit as its
// sub-item.
const char kExit[] = "\x8fI\x97\xb9";
const char kSave[] = "\x83Z\x81[\x83u";
const char kGameExit[] = "\x83Q\x81[\x83\x80\x8fI\x97\xb9";

TEST_F(Input, MenuItemsAreChosenByNameOnceAndNeverWhileGreyed) {
    ASSERT_EQ(dxlib_add_menu_item("", kExit), 0);
    ASSERT_EQ(dxlib_add_menu_item("", kSave), 0);
    ASSERT_EQ(dxlib_add_menu_item(kExit, kGameExit), 0);
    EXPECT_EQ(dxlib_add_menu_item("", kSave), -1);    // names are unique
    EXPECT_EQ(dxlib_add_menu_item("nope", "x"), -1);  // the parent must exist
    // select_menu_item is true only when a leaf item is chosen. dxlib_check_menu_item_selected
    // reports a choice once and then reads 0.
    EXPECT_FALSE(select_menu_item(kExit));            // a parent only opens its drop-down
    EXPECT_TRUE(select_menu_item(kGameExit));
    EXPECT_EQ(dxlib_check_menu_item_selected(kGameExit), 1);
    EXPECT_EQ(dxlib_check_menu_item_selected(kGameExit), 0);

    // A greyed item can't be chosen and sets no selected flag. Enabling it again makes it
    // selectable.
    dxlib_set_menu_item_enable(kSave, 0);
    EXPECT_FALSE(select_menu_item(kSave));
    EXPECT_EQ(dxlib_check_menu_item_selected(kSave), 0);
    dxlib_set_menu_item_enable(kSave, 1);
    EXPECT_TRUE(select_menu_item(kSave));
    EXPECT_EQ(dxlib_check_menu_item_selected(kSave), 1);

    // Deleting a parent takes its sub-items with it.
    EXPECT_EQ(dxlib_delete_menu_item(kExit), 0);
    EXPECT_FALSE(select_menu_item(kGameExit));
    // The sub-item went with its parent, so deleting it now fails.
    EXPECT_EQ(dxlib_delete_menu_item(kGameExit), -1);
}

TEST_F(Input, ClicksOnTheStripOpenTheDropDownAndChooseWithoutReachingTheGame) {
    dxlib_add_menu_item("", kExit);
    dxlib_add_menu_item(kExit, kGameExit);
    refresh_window_menu();
    // Adding the strip grows the client height by the strip's height, so the game area keeps its
    // 180 rows.
    EXPECT_EQ(kit_state.strip_height, kMenuStripHeight);
    int cw = 0, ch = 0;
    get_window_client_size(&cw, &ch);
    EXPECT_EQ(ch, 180 + kMenuStripHeight);
    // The game area keeps its coordinates below the strip; the strip reads as negative y.
    motion_event(5, kMenuStripHeight);
    int mx = 0, my = 0;
    dxlib_get_mouse_point(&mx, &my);
    EXPECT_EQ(my, 0);
    motion_event(5, 5);
    dxlib_get_mouse_point(&mx, &my);
    EXPECT_LT(my, 0);

    // A click at (5, 5) lands on the strip and opens the parent's drop-down, shown as the overlay
    // image.
    button_event(SDL_BUTTON_LEFT, true, 5, 5);
    button_event(SDL_BUTTON_LEFT, false, 5, 5);
    refresh_window_menu();
    EXPECT_GE(kit_state.overlay_image, 0);  // the drop-down shows
    // row_y aims at the middle of the drop-down's first row, which holds the only sub-item.
    int row_y = kMenuStripHeight + 3 + kMenuRowHeight / 2;
    motion_event(10, row_y);
    button_event(SDL_BUTTON_LEFT, true, 10, row_y);
    button_event(SDL_BUTTON_LEFT, false, 10, row_y);
    refresh_window_menu();
    EXPECT_EQ(kit_state.overlay_image, -1);
    EXPECT_EQ(dxlib_check_menu_item_selected(kGameExit), 1);
    // The clicks that opened the drop-down and chose the item are not latched for the game.
    EXPECT_EQ(dxlib_get_mouse_input(), 0);

    // An empty menu (full screen, maximised) leaves no strip.
    dxlib_reset_menu();
    refresh_window_menu();
    // With no items, refresh_window_menu removes the strip altogether.
    EXPECT_EQ(kit_state.strip_height, 0);
}

// A menu of one drop-down, opened by a click on the strip.
void open_drop_down() {
    dxlib_add_menu_item("", kExit);
    dxlib_add_menu_item(kExit, kGameExit);
    refresh_window_menu();
    button_event(SDL_BUTTON_LEFT, true, 5, 5);
    button_event(SDL_BUTTON_LEFT, false, 5, 5);
    refresh_window_menu();
    ASSERT_GE(kit_state.overlay_image, 0);
}

TEST_F(Input, EscThatClosesTheDropDownReachesTheGameOnlyAfterItsRelease) {
    open_drop_down();
    key_event(SDL_SCANCODE_ESCAPE, true);
    refresh_window_menu();
    EXPECT_EQ(kit_state.overlay_image, -1);  // the drop-down closed
    // The key stays down, and the system repeats its press: the game must see neither.
    for (int repeat = 0; repeat < 2; ++repeat) {
        EXPECT_EQ(dxlib_check_hit_key(kKeyEscape), 0);
        uint8_t keys[256];
        dxlib_get_hit_key_state_all(keys);
        EXPECT_EQ(keys[kKeyEscape], 0);
        key_event(SDL_SCANCODE_ESCAPE, true);
    }
    key_event(SDL_SCANCODE_ESCAPE, false);
    // The release itself gives the game no latched press.
    EXPECT_EQ(dxlib_check_hit_key(kKeyEscape), 0);
    // Released, the key is the game's again.
    key_event(SDL_SCANCODE_ESCAPE, true);
    EXPECT_EQ(dxlib_check_hit_key(kKeyEscape), 1);
}

// In a window the key state also comes from SDL, which still shows the key held.
TEST(InputWindow, EscThatClosesTheDropDownIsNotReadHeldFromSdl) {
    // This test runs without the fixture: it ends any running kit and starts a windowed one on
    // SDL's dummy video driver. The caller's SDL_VIDEODRIVER is restored right after dxlib_init,
    // because SDL reads the variable when its video starts. Without video the test is skipped.
    test::end_kit();
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string saved = driver != nullptr ? driver : "";
    ::setenv("SDL_VIDEODRIVER", "dummy", 1);
    ASSERT_EQ(dxlib_set_graph_mode(320, 180, 32, 60), 0);
    const bool started = dxlib_init() == 0;
    if (driver != nullptr)
        ::setenv("SDL_VIDEODRIVER", saved.c_str(), 1);
    else
        ::unsetenv("SDL_VIDEODRIVER");
    if (!started) GTEST_SKIP() << "no SDL video";
    reset_input();
    dxlib_reset_menu();
    open_drop_down();
    key_event(SDL_SCANCODE_ESCAPE, true);
    // SDL's own state of the held key; the dummy driver has no keyboard to set it.
    Uint8* sdl_keys = const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
    sdl_keys[SDL_SCANCODE_ESCAPE] = 1;
    // While the Esc that closed the drop-down is being held back, SDL showing the key down must
    // not make dxlib_check_hit_key report it.
    EXPECT_EQ(dxlib_check_hit_key(kKeyEscape), 0);
    sdl_keys[SDL_SCANCODE_ESCAPE] = 0;
    key_event(SDL_SCANCODE_ESCAPE, false);
    key_event(SDL_SCANCODE_ESCAPE, true);
    sdl_keys[SDL_SCANCODE_ESCAPE] = 1;
    // After a release and a fresh press, SDL's held state counts again.
    EXPECT_EQ(dxlib_check_hit_key(kKeyEscape), 1);
    sdl_keys[SDL_SCANCODE_ESCAPE] = 0;
    dxlib_reset_menu();
    refresh_window_menu();
    test::end_kit();
}

TEST_F(Input, RedrawingTheStripKeepsThePlayersWindowSize) {
    dxlib_add_menu_item("", kExit);
    refresh_window_menu();
    // This is a player resize to 800 x 620 with the strip present. Redrawing the strip must keep
    // that size and not resize the window to fit.
    simulate_window_resize(800, 620);
    refresh_window_menu();  // the strip is drawn again at the new width
    int cw = 0, ch = 0;
    get_window_client_size(&cw, &ch);
    EXPECT_EQ(cw, 800);
    EXPECT_EQ(ch, 620);
    // The rate is 800 / 320 = 2.5, because 180 rows at 2.5 fit in the height left below the strip.
    EXPECT_DOUBLE_EQ(dxlib_get_window_extend_rate(), 2.5);
    int sw = 0, sh = 0;
    dxlib_get_soft_image_size(kit_state.strip_image, &sw, &sh);
    EXPECT_EQ(sw, 800);
}

TEST_F(Input, TextEntryKeepsItsByteLimitOnWholeCharacters) {
    const std::string a = "\xe3\x81\x82";  // あ in UTF-8
    // The limit is 12 bytes, counted after conversion to Shift-JIS. The second argument set to 1
    // lets Esc cancel; k2 below passes 0 and ignores Esc.
    int k = dxlib_make_key_input(12, 1, 0, 0, 0);
    ASSERT_GE(k, 0);
    inject_text(a);  // not active yet
    dxlib_set_active_key_input(k);
    // "b" takes 1 byte and each double-byte character takes 2: 1 + 5 x 2 = 11 fits, and a sixth
    // character would make 13, so it is dropped whole.
    inject_text("b" + a + a + a + a + a + a);  // 1 + 6 x 2 bytes: the sixth does not fit
    std::string text;
    dxlib_get_key_input_string(&text, k);
    EXPECT_EQ(text, "b\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0");
    // "c" brings the text to 12 bytes, so "d" is refused.
    inject_text("c");  // fills the last byte
    inject_text("d");
    dxlib_get_key_input_string(&text, k);
    EXPECT_EQ(text.size(), 12u);
    inject_key(kKeyBack, true);           // the last character
    inject_key(kKeyBack, true);           // a whole double-byte one
    // Trace: the first Back removes "c", leaving 11 bytes, and the second removes one double-byte
    // character, leaving 9. The emoji is skipped and the last character brings the text back to 11
    // bytes.
    inject_text("\xf0\x9f\x98\x80" + a);  // a character Shift-JIS lacks is passed over
    dxlib_get_key_input_string(&text, k);
    EXPECT_EQ(text, "b\x82\xa0\x82\xa0\x82\xa0\x82\xa0\x82\xa0");
    EXPECT_EQ(dxlib_check_key_input(k), kKeyInputEditing);
    inject_key(kKeyReturn, true);
    EXPECT_EQ(dxlib_check_key_input(k), kKeyInputEntered);

    int k2 = dxlib_make_key_input(12, 0, 0, 0, 0);
    EXPECT_NE(k2, k);
    dxlib_set_active_key_input(k2);
    inject_key(kKeyEscape, true);  // no cancel asked for
    EXPECT_EQ(dxlib_check_key_input(k2), kKeyInputEditing);
    int k3 = dxlib_make_key_input(12, 1, 0, 0, 0);
    dxlib_set_active_key_input(k3);
    inject_key(kKeyEscape, true);
    EXPECT_EQ(dxlib_check_key_input(k3), kKeyInputCancelled);
    // A deleted handle reads -1. dxlib_init_key_input deletes every remaining handle too, so k
    // reads -1 afterwards.
    dxlib_delete_key_input(k3);
    EXPECT_EQ(dxlib_check_key_input(k3), -1);
    dxlib_init_key_input();
    EXPECT_EQ(dxlib_check_key_input(k), -1);
}

TEST(Process, ASecondInstanceLearnsAtOnceThatOneRuns) {
    test::TempDir dir;
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    std::string saved = old ? old : "";
    ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
    auto child_gets_lock = [] {
        pid_t pid = ::fork();
        if (pid == 0) {
            // The forked child starts from an empty ProcessState, so it holds no lock of its own.
            // It exits with 1 only if it gets the lock.
            process_state = ProcessState{};  // a process of its own, holding nothing yet
            _exit(acquire_single_instance() ? 1 : 0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 1;
    };
    ASSERT_TRUE(acquire_single_instance());
    EXPECT_FALSE(child_gets_lock());
    release_single_instance();
    // Once the parent releases the lock, the child can take it. The child's lock goes when the
    // child exits.
    EXPECT_TRUE(child_gets_lock());
    // A symbolic link in place of the lock file is not followed.
    std::filesystem::remove(instance_lock_path());
    // The lock file is replaced by a link to a file that doesn't exist. Getting the lock must
    // leave that target uncreated.
    std::filesystem::create_symlink(dir.file("elsewhere"), instance_lock_path());
    EXPECT_TRUE(acquire_single_instance());
    EXPECT_FALSE(std::filesystem::exists(dir.file("elsewhere")));
    release_single_instance();
    if (old)
        ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
}

TEST(Process, TemporaryFolderIsPrivateAndGoesWithItsContents) {
    std::string folder = make_temp_folder();
    ASSERT_FALSE(folder.empty());
    // A second call returns the same folder and makes no new one.
    EXPECT_EQ(make_temp_folder(), folder);  // made once
    std::string os = process_state.temp_os_path;
    struct stat st {};
    ASSERT_EQ(::stat(os.c_str(), &st), 0);
    // The folder on disk, as kept in process_state.temp_os_path, must be readable and writable by
    // its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ofstream(os + "/movie.mpg") << "x";
    // The folder is removed even when it still holds a file.
    remove_temp_folder();
    EXPECT_FALSE(std::filesystem::exists(os));

    EXPECT_EQ(executable_file_name(), "test_platform");
    EXPECT_EQ(executable_folder().back(), '/');
}

}  // namespace
}  // namespace vesk
