#include "screens/save_load.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/saves.h"
#include "platform/input.h"
#include "platform/registry.h"
#include "platform/window_menu.h"
#include "scene/message_window.h"
#include "scene/scene_fixture.h"
#include "screens/panels.h"
#include "screens/screen_openers.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/frame_loop.h"
#include "shell/input.h"
#include "shell/screen_modes.h"
#include "shell/startup.h"

namespace vesk {
namespace {

constexpr uint32_t kBase = 0xFF101010u, kLit = 0xFF00C000u, kMark = 0xFFFF00FFu;

// A 160 x 120 game; 2 x 3 slots of 20 x 10 a page, 4 pages (3 auto, 4 quick), tabs on the
// right, one row of buttons along the bottom.
struct SaveScreenTest : test::SceneTest {
    test::TempDir saves;
    void SetUp() override {
        SceneTest::SetUp();
        set_registry_file(saves.file("registry.ini"));
        config.settings_registry_key = "Game";
        config.settings_registry_section = "TEST";
        shell.save_folder = saves.path();
        shell.quit_requested = 0;
        system_word(S_SAVING_MODE) = 1;
        system_word(37) = 0xFFFFFF;
        ConfigSlots& c = config.config_slots;
        const int geometry[] = {20, 10, 2, 2, 24, 12, 0, 0, 8, 6, 100, 2, 0, 8};
        for (int k = 0; k < 14; ++k)
            c[nth_slot(SLOT_SAVE_PANEL_WIDTH, k)] = geometry[k];
        c[SLOT_SAVE_THUMBNAIL_WIDTH] = 4;
        c[SLOT_SAVE_THUMBNAIL_HEIGHT] = 3;
        c[SLOT_SAVE_THUMBNAIL_X] = 60;
        c[SLOT_SAVE_THUMBNAIL_Y] = 2;  // preview on the screen
        c[SLOT_SAVE_COLUMNS] = 2;
        c[SLOT_SAVE_ROWS] = 3;
        c[SLOT_SAVE_PAGES] = 4;
        c[SLOT_AUTO_SAVE_PAGE] = 3;
        c[SLOT_QUICK_SAVE_PAGE] = 4;
        c[SLOT_LATEST_SAVE_MARK_X] = 1;
        c[SLOT_LATEST_SAVE_MARK_Y] = 1;  // latest mark offset
        const ConfigSlot buttons[] = {
            SLOT_SAVE_DELETE_BUTTON, SLOT_SAVE_BACK_BUTTON,     SLOT_SAVE_COPY_BUTTON,
            SLOT_SAVE_MOVE_BUTTON,   SLOT_SAVE_PREVIOUS_BUTTON, SLOT_SAVE_NEXT_BUTTON,
            SLOT_SAVE_SAVING_BUTTON, SLOT_SAVE_LOADING_BUTTON,
        };
        for (int k = 0; k < 8; ++k)
            set_rect(buttons[k], 10 * k + 1, 100, 10 * k + 9, 110);
        const auto full = [](uint32_t colour) { return [colour](int, int) { return colour; }; };
        add_png("pictures/sys_sv1.png", 160, 120, full(kBase));
        add_png("pictures/sys_sv2.png", 160, 120, full(kLit));
        add_png("pictures/sys_ld1.png", 160, 120, full(kBase));
        add_png("pictures/sys_ld2.png", 160, 120, full(kLit));
        add_png("pictures/sys_sv3.png", 20, 10, full(0xFF404040u));
        add_png("pictures/sys_sv4.png", 20, 10, full(0xFF808080u));
        add_png("pictures/sys_sv_latest.png", 2, 2, full(kMark));
        open_game(160, 120);
        frame_state.game_width = 160;
        frame_state.game_height = 120;
    }
    void TearDown() override {
        close_system_panel();
        if (screen_state.overlay_screen == OVERLAY_SAVE_LOAD) close_save_load_screen();
        set_registry_file("");
        SceneTest::TearDown();
    }
    void set_rect(ConfigSlot at, int l, int t, int r, int b) {
        ConfigSlots& c = config.config_slots;
        c[at] = l, c[nth_slot(at, 1)] = t, c[nth_slot(at, 2)] = r, c[nth_slot(at, 3)] = b;
    }
    // Centre of page position i (row first), of tab t, of button id 21-28.
    static std::pair<int, int> slot_xy(int i) {
        return {2 + (i % 2) * 24 + 5, 2 + (i / 2) * 12 + 5};
    }
    static std::pair<int, int> tab_xy(int t) { return {102, 2 + 8 * t + 2}; }
    static std::pair<int, int> button_xy(int id) {
        static const int order[] = {0, 1, 4, 5, 2, 3, 6, 7};  // ids 21-28 by place
        return {10 * order[id - 21] + 5, 105};
    }
    void hover(std::pair<int, int> p) {
        frame_state.mouse_x = p.first;
        frame_state.mouse_y = p.second;
        hit_test_save_load_screen();
    }
    void click(std::pair<int, int> p) {
        hover(p);
        click_save_load_screen(kMouseLeft);
    }
    void answer_yes() {
        ASSERT_NE(panel_state.panel_kind, PANEL_NONE);
        panel_state.hovered = 1;
        click_system_panel(kMouseLeft);
    }
    std::string slot_file(int n) const {
        return saves.file(std::string("save") + (n < 10 ? "0" : "") + std::to_string(n) + ".sav");
    }
    // A slot file the screen can list: its caption and a thumbnail of one colour.
    void put_slot(int n, const std::string& title, uint8_t shade = 0x20) {
        put_save(std::string(slot_file(n)).substr(saves.path().size() + 1), title, shade);
    }
    void put_save(const std::string& name, const std::string& title, uint8_t shade = 0x20) {
        std::vector<uint8_t> bytes(0x8000 + 4 * 3 * 4, shade);
        std::memset(bytes.data(), 0, 256);
        const std::string caption = "2026/01/01 12:34:56\n" + title;
        std::memcpy(bytes.data() + 2, caption.data(), caption.size());
        saves.write(name, bytes);
    }
    std::string title_of(int n) { return title_in(slot_file(n)); }
    static std::string title_in(const std::string& path) {
        std::vector<uint8_t> b;
        if (!read_whole_file(path, b)) return "(missing)";
        return std::string(reinterpret_cast<const char*>(b.data() + 2 + 20));
    }
    int registry_int(const char* name) {
        return read_registry_int(open_game_registry(), "TEST", name, -99);
    }
    void frame() {
        dxlib_clear_draw_screen();
        draw_save_load_screen();
    }
};

TEST_F(SaveScreenTest, HoverFollowsTheConfiguredLayout) {
    put_slot(1, "ONE");
    struct Case {
        int column_first, is_save, lock;
        std::pair<int, int> at;
        int hover;
    };
    const Case cases[] = {
        {0, 1, 0, slot_xy(0), 100},
        {0, 1, 0, slot_xy(1), 101},
        {0, 1, 0, slot_xy(5), 105},
        {0, 1, 0, {22, 5}, 0},
        {0, 1, 0, {1, 1}, 0},
        {0, 1, 0, {22, 12}, 0},
        // Column first: the second position is below the first.
        {1, 1, 0, {7, 19}, 101},
        {1, 1, 0, {31, 7}, 103},
        {0, 1, 0, tab_xy(0), 1},
        {0, 1, 0, tab_xy(3), 4},
        {0, 1, 0, button_xy(21), 21},
        {0, 1, 0, button_xy(24), 24},
        {0, 1, 0, button_xy(27), 27},
        {0, 1, 0, button_xy(28), 28},
        // The load screen passes over empty slots; the menu lock hides its save button.
        {0, 0, 0, slot_xy(0), 100},
        {0, 0, 0, slot_xy(1), 0},
        {0, 0, 2, button_xy(27), 0},
        {0, 0, 2, button_xy(28), 28},
    };
    for (const Case& c : cases) {
        config.config_slots[SLOT_SAVE_FILL_COLUMN_FIRST] = c.column_first;
        system_word(S_MENU_LOCK) = 0;
        open_save_load_screen(c.is_save, 1);
        system_word(S_MENU_LOCK) = c.lock;
        hover(c.at);
        EXPECT_EQ(save_screen.hover_id, c.hover) << c.at.first << "," << c.at.second;
        close_save_load_screen();
    }
    system_word(S_MENU_LOCK) = 1;
    open_save_load_screen(1, 1);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);  // saving is locked
    open_save_load_screen(0, 1);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_SAVE_LOAD);
    open_save_load_screen(0, 1);  // already open: nothing
    EXPECT_EQ(save_screen.slots_per_page, 6);
    EXPECT_EQ(save_screen.total_slots, 24);
}

TEST_F(SaveScreenTest, PagesAndTheRememberedPages) {
    struct Step {
        int is_save;  // -1 keeps the screen open
        int click;    // 1-4 tab, 23/24 buttons
        int page;
    };
    const Step steps[] = {
        {1, 2, 1},   {-1, 23, 0}, {-1, 23, 3},
        {-1, 24, 0}, {-1, 2, 1},  {-1, 3, 2},  // the auto-save page is not remembered for saving
        {1, 0, 1},  // reopened on the last page chosen outside the rotation pages
        {0, 0, 2},  // the load screen on the last page shown
        {0, 4, 3},   {1, 0, 1},   {0, 0, 3},
    };
    for (const Step& s : steps) {
        if (s.is_save >= 0) {
            if (screen_state.overlay_screen == OVERLAY_SAVE_LOAD) close_save_load_screen();
            open_save_load_screen(s.is_save, 1);
        }
        if (s.click >= 21)
            click(button_xy(s.click));
        else if (s.click >= 1)
            click(tab_xy(s.click - 1));
        EXPECT_EQ(save_screen.page, s.page) << s.is_save << " " << s.click;
    }
    // The current tab shows lit.
    frame();
    EXPECT_GT(at(102, 2 + 8 * 3 + 2) >> 8 & 0xFF, 0x80u);
    EXPECT_EQ(at(102, 2 + 2), at(150, 60));
}

TEST_F(SaveScreenTest, SavesIntoSlotsAndLoadsBack) {
    open_save_load_screen(1, 1);
    vars.v_vars[5] = 42;
    click(slot_xy(3));
    ASSERT_EQ(panel_state.panel_kind, PANEL_NONE);
    EXPECT_TRUE(file_exists(slot_file(4)));
    EXPECT_EQ(save_screen.slot_used[3], 1);
    EXPECT_EQ(save_screen.latest_slot, 4);
    EXPECT_EQ(registry_int("LATEST_SAVE"), 4);
    // The latest mark sits at the slot's corner + its offset.
    frame();
    EXPECT_EQ(at(26 + 1, 14 + 1), kMark & 0xFFFFFF);

    // A used slot asks first.
    vars.v_vars[5] = 43;
    click(slot_xy(3));
    EXPECT_EQ(panel_state.panel_kind, PANEL_OVERWRITE_SAVE);
    answer_yes();
    EXPECT_EQ(panel_state.panel_kind, PANEL_NONE);

    // Nothing is saved on the auto and quick save pages.
    for (int tab : {2, 3}) {
        click(tab_xy(tab));
        click(slot_xy(0));
        EXPECT_EQ(panel_state.panel_kind, PANEL_CANNOT_SAVE);
        close_system_panel();
        EXPECT_FALSE(file_exists(slot_file(tab * 6 + 1)));
    }
    click(tab_xy(0));

    // Over to the load screen and back from the slot.
    click(button_xy(28));
    EXPECT_EQ(save_screen.is_save, 0);
    vars.v_vars[5] = 0;
    click(slot_xy(3));
    EXPECT_EQ(panel_state.panel_kind, PANEL_LOAD);
    answer_yes();
    EXPECT_EQ(vars.v_vars[5], 43);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
}

// A save that cannot be written (the disk is full) leaves the slots' files, captions and
// used marks and the latest mark as they were, shows no "saved" notice and tells the
// player, and stderr names the file written with the system's reason; the same save goes
// through once there is room.
TEST_F(SaveScreenTest, AFailedSaveChangesNothingAndSaysSo) {
    enum How { SCREEN_EMPTY_SLOT, SCREEN_OVERWRITE, QUICK_SAVE_BUTTON, AUTO_SAVE };
    struct Case {
        const char* what;
        How how;
        int slot;  // where the save goes
        int done_panel;
        const char* written;  // the file that could not be written
    };
    const Case cases[] = {
        {"screen, empty slot", SCREEN_EMPTY_SLOT, 2, PANEL_NONE, "save02.sav"},
        {"screen, overwrite", SCREEN_OVERWRITE, 1, PANEL_NONE, "save01.sav"},
        // A rotation's new save is written aside before the older ones move.
        {"quick save", QUICK_SAVE_BUTTON, 19, PANEL_SAVED_NOTICE, "savenew19.tmp"},
        {"auto save", AUTO_SAVE, 13, PANEL_NONE, "savenew13.tmp"},
    };
    const int watched[] = {1, 2, 13, 14, 19, 20, 21};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n : watched)
            delete_file(slot_file(n));
        put_slot(1, "A");
        put_slot(13, "U1");
        put_slot(19, "Q1");
        put_slot(20, "Q2");
        write_registry_int(open_game_registry(), "TEST", "LATEST_SAVE", 1);
        open_save_load_screen(1, 1);
        const auto run = [&] {
            switch (c.how) {
                case SCREEN_EMPTY_SLOT:
                    click(slot_xy(1));
                    break;
                case SCREEN_OVERWRITE:
                    click(slot_xy(0));
                    answer_yes();
                    break;
                case QUICK_SAVE_BUTTON:
                    close_save_load_screen();
                    run_quick_button_action(QUICK_ACTION_QUICK_SAVE);
                    break;
                case AUTO_SAVE:
                    close_save_load_screen();
                    auto_save();
                    break;
            }
        };
        std::vector<std::string> titles;
        for (int n : watched)
            titles.push_back(title_of(n));
        const SaveScreenState before = save_screen;
        testing::internal::CaptureStderr();
        {
            test::FileSizeLimit full_disk(90000);  // the system file fits, a slot file not
            run();
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "vesk: cannot write " + saves.file(c.written) + ": File too large\n");
        EXPECT_EQ(panel_state.panel_kind, PANEL_CANNOT_SAVE);
        for (size_t k = 0; k < std::size(watched); ++k)
            EXPECT_EQ(title_of(watched[k]), titles[k]) << watched[k];
        for (int n : watched) {
            EXPECT_EQ(save_screen.slot_used[n - 1], before.slot_used[n - 1]) << n;
            EXPECT_EQ(save_screen.slot_captions[n - 1], before.slot_captions[n - 1]) << n;
        }
        EXPECT_EQ(save_screen.latest_slot, 1);
        EXPECT_EQ(registry_int("LATEST_SAVE"), 1);
        close_system_panel();
        if (screen_state.overlay_screen == OVERLAY_SAVE_LOAD) close_save_load_screen();

        open_save_load_screen(1, 1);
        run();
        EXPECT_EQ(panel_state.panel_kind, c.done_panel);
        EXPECT_EQ(title_of(c.slot), "");  // a new save: no chapter title
        EXPECT_EQ(save_screen.slot_used[c.slot - 1], 1);
        close_system_panel();
        if (screen_state.overlay_screen == OVERLAY_SAVE_LOAD) close_save_load_screen();
    }
    // The system file alone: the player's data stays in memory and stderr says so.
    testing::internal::CaptureStderr();
    {
        test::FileSizeLimit full_disk(1000);
        EXPECT_FALSE(save_game(0));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vesk: cannot write " + saves.file("save00.sav") + ": File too large\n");

    // A copy onto an empty slot that cannot be written leaves the slot empty and says why.
    open_save_load_screen(1, 1);
    testing::internal::CaptureStderr();
    {
        test::FileSizeLimit full_disk(1000);
        click(button_xy(25)), click(slot_xy(0)), click(slot_xy(4));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vesk: cannot write " + slot_file(5) + ": File too large\n");
    EXPECT_EQ(title_of(5), "(missing)");
    EXPECT_EQ(save_screen.slot_used[4], 0);
}

TEST_F(SaveScreenTest, WithoutAQuickSavePageQuickSaveDoesNothing) {
    config.config_slots[SLOT_QUICK_SAVE_PAGE] = 0;
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    const std::function<void()> ways[] = {
        [] { on_key_down(kKeyS); },
        [] { run_quick_button_action(QUICK_ACTION_QUICK_SAVE); },
    };
    for (const auto& quick_save_by : ways) {
        quick_save_by();
        EXPECT_EQ(panel_state.panel_kind, PANEL_NONE);
        for (const std::string& name : list_folder(saves.path()))
            EXPECT_FALSE(name.starts_with("save")) << name;
    }
}

TEST_F(SaveScreenTest, CopyMoveAndDeleteAskBeforeReplacing) {
    put_slot(1, "A");
    put_slot(2, "B");
    put_slot(3, "C");
    write_registry_int(open_game_registry(), "TEST", "LATEST_SAVE", 1);
    open_save_load_screen(0, 1);
    EXPECT_EQ(save_screen.latest_slot, 1);

    // Copy onto an empty slot, then onto a used one: no keeps it, yes replaces it.
    click(button_xy(25));
    click(slot_xy(0));
    EXPECT_EQ(save_screen.mode, SAVE_MODE_COPY_TARGET);
    click(slot_xy(0));  // the source itself: nothing
    EXPECT_EQ(save_screen.mode, SAVE_MODE_COPY_TARGET);
    click(slot_xy(4));
    EXPECT_EQ(title_of(5), "A");
    EXPECT_EQ(save_screen.mode, SAVE_MODE_NORMAL);
    struct Answer {
        bool yes;
        const char* title;
    };
    for (const Answer& a : {Answer{false, "B"}, Answer{true, "A"}}) {
        click(button_xy(25));
        click(slot_xy(0));
        click(slot_xy(1));
        ASSERT_EQ(panel_state.panel_kind, PANEL_OVERWRITE_COPY);
        if (a.yes)
            answer_yes();
        else
            click_system_panel(kMouseRight);
        save_screen.mode = SAVE_MODE_NORMAL;
        EXPECT_EQ(title_of(2), a.title);
    }

    // Moving the latest slot onto a used one swaps them and carries the mark.
    click(button_xy(26));
    click(slot_xy(0));
    click(slot_xy(2));
    EXPECT_EQ(title_of(3), "A");
    EXPECT_EQ(title_of(1), "C");
    EXPECT_EQ(save_screen.latest_slot, 3);
    EXPECT_EQ(registry_int("LATEST_SAVE"), 3);
    // Onto an empty slot it moves.
    click(button_xy(26));
    click(slot_xy(1));
    click(slot_xy(5));
    EXPECT_EQ(title_of(6), "A");
    EXPECT_FALSE(file_exists(slot_file(2)));
    EXPECT_FALSE(file_exists(saves.file("saveswap.tmp")));

    // Delete asks; deleting the latest slot clears the mark.
    click(button_xy(21));
    click(slot_xy(1));  // empty: nothing to ask
    EXPECT_EQ(panel_state.panel_kind, PANEL_NONE);
    click(slot_xy(2));
    ASSERT_EQ(panel_state.panel_kind, PANEL_DELETE_SAVE);
    answer_yes();
    EXPECT_FALSE(file_exists(slot_file(3)));
    EXPECT_EQ(save_screen.latest_slot, 0);
    EXPECT_EQ(registry_int("LATEST_SAVE"), 0);
    EXPECT_EQ(save_screen.mode, SAVE_MODE_NORMAL);

    // A right click leaves a mode, the next one closes the screen.
    click(button_xy(25));
    click_save_load_screen(kMouseRight);
    EXPECT_EQ(save_screen.mode, SAVE_MODE_NORMAL);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_SAVE_LOAD);
    click_save_load_screen(kMouseRight);
    EXPECT_EQ(screen_state.overlay_screen, OVERLAY_NONE);
}

// A spare file left by a move stopped halfway is never deleted: at start-up and before a
// move or a copy it goes back into the slot it holds when that slot has no file, else it
// is kept beside under a free name and reported; the move or copy then goes through.
TEST_F(SaveScreenTest, ASpareFileLeftByAMoveIsPutBackOrKept) {
    enum Trigger { START_UP, MOVE, COPY };
    struct Case {
        const char* spare;  // its name in the save folder
        bool slot3_used, kept_before;
        Trigger trigger;
        const char* slot3;  // slot 3's title afterwards
        const char* kept;   // the name it is kept under, "" none
    };
    const Case cases[] = {
        {"saveswap03.tmp", false, false, START_UP, "SPARE", ""},
        {"saveswap03.tmp", false, false, MOVE, "SPARE", ""},
        {"saveswap03.tmp", true, false, MOVE, "C", "saveswap-1.tmp"},
        {"saveswap.tmp", false, false, COPY, "(missing)", "saveswap-1.tmp"},  // older: no slot
        {"SAVESWAP.TMP", true, true, MOVE, "C", "saveswap-2.tmp"},
        {"saveswap300.tmp", false, false, COPY, "(missing)", "saveswap-1.tmp"},  // no such slot
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spare + std::string(" ") + std::to_string(c.trigger));
        for (const char* name : {"saveswap-1.tmp", "saveswap-2.tmp"})
            delete_file(saves.file(name));
        for (int n = 1; n <= 6; ++n)
            delete_file(slot_file(n));
        put_slot(1, "A");
        put_slot(2, "B");
        if (c.slot3_used) put_slot(3, "C");
        if (c.kept_before) put_save("saveswap-1.tmp", "OLD");
        put_save(c.spare, "SPARE");
        open_save_load_screen(0, 1);
        testing::internal::CaptureStderr();
        switch (c.trigger) {
            case START_UP:
                recover_swap_files();
                break;
            case MOVE:  // onto a used slot: the two swap
                click(button_xy(26)), click(slot_xy(0)), click(slot_xy(1));
                EXPECT_EQ(title_of(1), "B");
                EXPECT_EQ(title_of(2), "A");
                break;
            case COPY:
                click(button_xy(25)), click(slot_xy(0)), click(slot_xy(4));
                EXPECT_EQ(title_of(5), "A");
                break;
        }
        const std::string said = testing::internal::GetCapturedStderr();
        close_save_load_screen();
        EXPECT_FALSE(file_exists(saves.file(c.spare)));
        EXPECT_EQ(title_of(3), c.slot3);
        if (*c.kept != 0) {
            EXPECT_EQ(title_in(saves.file(c.kept)), "SPARE");
            EXPECT_NE(said.find(c.kept), std::string::npos) << said;
        } else {
            EXPECT_EQ(said, "");
        }
        if (c.kept_before) {
            EXPECT_EQ(title_in(saves.file("saveswap-1.tmp")), "OLD");
        }
    }
}

// While the registry cannot be written, saves and moves go through and the latest mark
// follows them for the run.
TEST_F(SaveScreenTest, AnUnwritableRegistryStopsNoSave) {
    saves.write("config", "");  // a file where the registry's folder should be
    set_registry_file(saves.file("config/registry.ini"));
    testing::internal::CaptureStderr();
    open_save_load_screen(1, 1);
    click(slot_xy(3));
    EXPECT_EQ(panel_state.panel_kind, PANEL_NONE);
    EXPECT_TRUE(file_exists(slot_file(4)));
    EXPECT_EQ(registry_int("LATEST_SAVE"), 4);
    click(button_xy(26)), click(slot_xy(3)), click(slot_xy(5));
    EXPECT_TRUE(file_exists(slot_file(6)));
    EXPECT_EQ(registry_int("LATEST_SAVE"), 6);
    close_save_load_screen();
    open_save_load_screen(1, 1);
    EXPECT_EQ(save_screen.latest_slot, 6);
    EXPECT_NE(testing::internal::GetCapturedStderr(), "");
}

// Pipes, links and folders named like the save folder's files are no saves, and none is
// waited on: not by the slot scan, the thumbnail of a hovered slot, a load, the system
// file, the spare files or the registry. Start-up leaves them where they are.
TEST_F(SaveScreenTest, OddEntriesInTheSaveFolderAreNoSaves) {
    const char* const names[] = {"save03.sav", "save00.sav", "saveswap04.tmp", "savenew13.tmp",
                                 "registry.ini"};
    for (test::OddEntry kind : test::kOddEntries) {
        SCOPED_TRACE(test::odd_entry_name(kind));
        for (const char* name : names)
            test::make_odd_entry(kind, saves.file(name));
        testing::internal::CaptureStderr();
        recover_interrupted_saves();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(registry_int("LATEST_SAVE"), -99);
        load_game(0);
        open_save_load_screen(1, 1);
        EXPECT_EQ(save_screen.slot_used[2], 0);
        hover(slot_xy(2));
        EXPECT_EQ(save_screen.hover_id, 102);
        load_game(3);
        EXPECT_EQ(shell.quit_requested, 0);
        close_save_load_screen();
        for (const char* name : names)
            EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(saves.file(name))))
                << name;
    }
}

TEST_F(SaveScreenTest, ADamagedSlotFileIsListedAndCanBeDeleted) {
    // Shorter than its header: listed as used without a caption, never a read error.
    saves.write("save02.sav", std::vector<uint8_t>(40, 0x41));
    open_save_load_screen(1, 1);
    EXPECT_EQ(save_screen.slot_used[1], 1);
    EXPECT_EQ(save_screen.slot_captions[1], "");
    click(button_xy(21));
    click(slot_xy(1));
    ASSERT_EQ(panel_state.panel_kind, PANEL_DELETE_SAVE);
    answer_yes();
    EXPECT_FALSE(file_exists(slot_file(2)));
}

TEST_F(SaveScreenTest, PreviewAndCaptionLines) {
    put_slot(1,
             "AB\\ND\x82\xa0"
             "E",
             0x33);
    // The preview shows the hovered slot's thumbnail, keeps it off the slots, clears on an
    // empty slot.
    open_save_load_screen(1, 1);
    const auto preview = [] { return dxlib_get_soft_image_pixels(save_screen.preview)[0]; };
    hover(slot_xy(0));
    EXPECT_EQ(preview(), 0x33);
    hover({150, 60});
    EXPECT_EQ(preview(), 0x33);
    hover(slot_xy(1));
    EXPECT_EQ(preview(), 0);
    close_save_load_screen();

    // Title lines split at "\N" and wrapped at 2 bytes without halving a character.
    debug_font = DebugFontState{};  // a debug font whose every glyph is a full cell
    debug_font.atlas.assign(kDebugGlyphSlots * kDebugGlyphBytes, 255);
    ConfigSlots& c = config.config_slots;
    c[SLOT_SAVE_PANEL_WIDTH] = 160;
    c[SLOT_SAVE_PANEL_HEIGHT] = 120;
    c[SLOT_SAVE_FILL_COLUMN_FIRST] = 0;
    c[SLOT_SAVE_COLUMNS] = 1;
    c[SLOT_SAVE_ROWS] = 1;
    c[SLOT_SAVE_CAPTION_TITLE_X] = 0;
    c[SLOT_SAVE_CAPTION_TITLE_Y] = 50;
    c[SLOT_SAVE_CAPTION_WRAP_WIDTH] = 2;
    c[SLOT_SAVE_CAPTION_LINE_PITCH] = 16;
    open_save_load_screen(1, 1);
    const int expected = dxlib_make_soft_image(160, 120);
    dxlib_fill_soft_image(expected, 0, 0, 0, 0);
    const char* lines[] = {"AB", "D", "\x82\xa0", "E"};
    for (int k = 0; k < 4; ++k)
        draw_debug_text(lines[k], 0, 50 + 16 * k, expected, 0xFFFFFFFFu, 160);
    draw_debug_text("2026/01/01", 0, 21, expected, 0xFFFFFFFFu, 160);
    draw_debug_text("12:34:56", 0, 42, expected, 0xFFFFFFFFu, 160);
    EXPECT_EQ(std::memcmp(dxlib_get_soft_image_pixels(save_screen.panels[0]),
                          dxlib_get_soft_image_pixels(expected), 160 * 120 * 4),
              0);
    dxlib_delete_soft_image(expected);
}

// A damaged record's thumbnail size (a flipped high byte makes a side negative, another
// makes it huge) reads as no thumbnail: the load screen lists a used slot and shows its
// empty preview, in every panel or beside them, and the game goes on.
TEST_F(SaveScreenTest, ADamagedThumbnailSizeInTheRecordMeansNoThumbnail) {
    const struct {
        int width, height;
    } cases[] = {{-1, -1}, {-256, 3}, {4, -3}, {32767, 32767}, {4, 0}};
    const ConfigSlots kept = config.config_slots;
    for (const auto& c : cases) {
        for (const int every_panel : {0, 1}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " " << every_panel);
            std::vector<uint8_t> record(CONFIG_RECORD_SIZE, 0);
            store_config_value(record, *find_config_field("save_thumbnail_width"), 0, c.width);
            store_config_value(record, *find_config_field("save_thumbnail_height"), 0, c.height);
            decode_config_record(record);
            const int32_t width = config.config_slots[SLOT_SAVE_THUMBNAIL_WIDTH];
            const int32_t height = config.config_slots[SLOT_SAVE_THUMBNAIL_HEIGHT];
            EXPECT_EQ(width, 0);
            EXPECT_EQ(height, 0);
            config.config_slots = kept;  // the fixture's screen, with the size as read
            config.config_slots[SLOT_SAVE_THUMBNAIL_WIDTH] = width;
            config.config_slots[SLOT_SAVE_THUMBNAIL_HEIGHT] = height;
            config.config_slots[SLOT_SAVE_THUMBNAILS_IN_EVERY_PANEL] = every_panel;
            frame_state.game_width = 160;
            frame_state.game_height = 120;
            put_slot(1, "A", 0x33);
            open_save_load_screen(0, 1);
            EXPECT_EQ(save_screen.slot_used[0], 1);
            hover(slot_xy(0));
            frame();
            EXPECT_EQ(dxlib_get_soft_image_pixels(save_screen.preview)[0], 0);
            close_save_load_screen();
        }
    }
    config.config_slots = kept;
}

TEST_F(SaveScreenTest, WindowMenuGreying) {
    dxlib_reset_menu();
    const std::string_view items[] = {MENU_SAVE, MENU_LOAD, MENU_SETTINGS, MENU_EXIT,
                                      MENU_TO_TITLE};
    for (std::string_view item : items)
        dxlib_add_menu_item("", item);
    struct Case {
        int level, lock, overlay;
        const char* enabled;  // by item
    };
    const Case cases[] = {
        {0, 0, 0, "11111"}, {1, 0, 0, "01111"}, {2, 0, 0, "00111"}, {3, 0, 0, "00000"},
        {0, 2, 0, "00111"}, {1, 2, 0, "00111"}, {2, 1, 0, "00111"}, {0, 0, 1, "00000"},
    };
    for (const Case& c : cases) {
        system_word(S_MENU_LOCK) = c.lock;
        screen_state.overlay_screen = c.overlay;
        update_window_menu(c.level);
        std::string got;
        for (std::string_view item : items)
            for (const MenuItem& m : window_menu_state.items)
                if (m.name == item) got += m.enabled ? '1' : '0';
        EXPECT_EQ(got, c.enabled) << c.level << " " << c.lock << " " << c.overlay;
    }
    screen_state.overlay_screen = OVERLAY_NONE;
    system_word(S_MENU_LOCK) = 0;
    dxlib_reset_menu();
}

}  // namespace
}  // namespace vesk
