#include "data/saves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "compiled_story.h"
#include "data/archives.h"
#include "data/media.h"
#include "ogg_fixture.h"
#include "platform/files.h"
#include "platform/kit.h"
#include "platform/registry.h"
#include "platform/soft_image.h"
#include "platform/sound.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/renderer.h"
#include "scene/scene_fixture.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "screens/save_load.h"
#include "script/calls.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "shell/frame_loop.h"
#include "shell/startup.h"
#include "test_support.h"

namespace vesk {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr int64_t kSlotSize = 176818;  // 160 x 120 thumbnail
constexpr size_t kThumb = 160 * 120 * 4;

uint32_t u32_at(const Bytes& b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

Bytes read_file(const std::string& path) {
    Bytes b;
    read_whole_file(path, b);
    return b;
}

// Saves go to `folder` with a 160 x 120 thumbnail and pages of 6 slots; the story may save.
void use_save_folder(const test::TempDir& folder) {
    message_text.page_lines.clear();
    message_text.speaker_name.clear();
    layers.background.bg_name.clear();
    layers.zoom.picture = -1;
    for (SpriteSlot& s : sprites.sprite_slots)
        s.name.clear();
    ConfigSlots& c = config.config_slots;
    c[SLOT_SAVE_THUMBNAIL_WIDTH] = 160;
    c[SLOT_SAVE_THUMBNAIL_HEIGHT] = 120;
    c[SLOT_SAVE_COLUMNS] = 2;  // 6 slots a page
    c[SLOT_SAVE_ROWS] = 3;
    c[SLOT_SAVE_PAGES] = 10;
    c[SLOT_AUTO_SAVE_PAGE] = 3;   // auto saves from slot 13
    c[SLOT_QUICK_SAVE_PAGE] = 4;  // quick saves from slot 19
    config.settings_registry_section = "TEST";
    set_registry_file(folder.file("registry.ini"));
    shell.save_folder = folder.path();
    shell.quit_requested = 0;
    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    system_word(S_SAVING_MODE) = 1;
}

struct SavesTest : ::testing::Test {
    test::TempDir dir;
    std::vector<std::string> reports;

    void SetUp() override {
        reset_engine_state();
        use_save_folder(dir);
        set_report_observer([this](int, std::string_view m) { reports.emplace_back(m); });
    }
    // Other tests of a binary find the engine as it starts, not as this test left it.
    void TearDown() override {
        reset_engine_state();
        set_registry_file("");
    }

    std::string slot(int n) const { return dir.file("save" + two(n) + ".sav"); }
    static std::string two(int n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

    // Slot 0 holds records at source lines 118, 119, 121, 122 (4 bytes each).
    static void load_story_code() {
        ScriptSlot& s = slot_state.script_slots[0];
        const int lines[] = {118, 119, 121, 122};
        int at = 0;
        for (int line : lines) {
            s.code[at] = line & 0xFF;
            s.code[at + 1] = line >> 8;
            s.code[at + 2] = 1;
            s.code[at + 3] = 0;
            at += 4;
        }
        s.code[at] = 0;
        s.code_size = at + 1;
        s.name = "STORY";
    }
};

TEST_F(SavesTest, CrcAndStrings) {
    const uint8_t digits[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(crc32_update(digits, 9, 0), 0x2DFD2D88u);
    EXPECT_EQ(crc32_update(digits, 0, 0x1234u), 0x1234u);
    EXPECT_EQ(crc32_update(digits + 4, 5, crc32_update(digits, 4, 0)), 0x2DFD2D88u);

    Bytes block;
    size_t at = 0;
    at += put_cstring("ab", block, at);
    at += put_cstring("", block, at);
    EXPECT_EQ(at, 4u);
    EXPECT_EQ(block, (Bytes{'a', 'b', 0, 0}));
    block.push_back('z');  // a text cut by the block's end
    size_t off = 0;
    EXPECT_EQ(take_cstring(block.data(), block.size(), off), "ab");
    EXPECT_EQ(take_cstring(block.data(), block.size(), off), "");
    EXPECT_EQ(take_cstring(block.data(), block.size(), off), "z");
    EXPECT_EQ(take_cstring(block.data(), block.size(), off), "");
}

TEST_F(SavesTest, SystemFileLayoutAndRoundTrip) {
    set_read_flag(9);
    set_seen_flag(17);
    save_state.reserved_flags[3] = 0x40;
    set_global_flag(999);
    setting(5) = 0x01020304;
    vars.b_vars[20001] = 7;
    system_word(S_SAVING_MODE) = 0;  // the system file is written whatever S1 says
    save_game(0);

    const Bytes f = read_file(slot(0));
    ASSERT_EQ(f.size(), SYSTEM_SAVE_SIZE);
    EXPECT_EQ(f[4 + 1], 0x02);
    EXPECT_EQ(f[65540 + 2], 0x02);
    EXPECT_EQ(f[67588 + 3], 0x40);
    EXPECT_EQ(f[68100 + 124], 0x80);
    EXPECT_EQ(u32_at(f, 68225 + 5 * 4), 0x01020304u);
    EXPECT_EQ(u32_at(f, 68625), crc32_update(f.data(), 68625, 0));
    EXPECT_EQ(f[68629 + 1], 7);

    vars = VariableTables{};
    save_state.reserved_flags[3] = 0;
    load_game(0);
    EXPECT_TRUE(test_read_flag(9));
    EXPECT_TRUE(test_seen_flag(17));
    EXPECT_EQ(save_state.reserved_flags[3], 0x40);
    EXPECT_TRUE(test_global_flag(999));
    EXPECT_EQ(setting(5), 0x01020304);
    EXPECT_EQ(vars.b_vars[20001], 7);
}

TEST_F(SavesTest, SaveMergesFlagsAndWriteSystemFileReplacesThem) {
    set_read_flag(3);
    save_game(0);
    clear_read_flag(3);
    save_game(0);
    EXPECT_EQ(read_file(slot(0))[4] & 0x08, 0x08);
    write_system_file();
    const Bytes f = read_file(slot(0));
    EXPECT_EQ(f[4] & 0x08, 0);
    EXPECT_EQ(u32_at(f, 68625), crc32_update(f.data(), 68625, 0));
}

TEST_F(SavesTest, BadSystemFilesStartCleared) {
    struct Case {
        const char* what;
        size_t size;
        bool bad_crc;
        bool kept_aside;
    };
    for (const Case& c : {Case{"bad crc", SYSTEM_SAVE_SIZE, true, false},
                          Case{"short", SYSTEM_SAVE_SIZE - 1, false, true}}) {
        SCOPED_TRACE(c.what);
        Bytes f(c.size, 0);
        f[4] = 1;
        f[68225] = 9;
        f[68629] = 5;
        if (c.size >= 68629) {
            const uint32_t crc = crc32_update(f.data(), 68625, 0) ^ (c.bad_crc ? 1 : 0);
            std::memcpy(f.data() + 68625, &crc, 4);
        }
        dir.write("save00.sav", f);
        delete_file(slot(0) + ".bad");
        setting(0) = 3;
        vars.b_vars[20000] = 4;
        load_game(0);
        EXPECT_FALSE(test_read_flag(0));
        EXPECT_EQ(setting(0), 0);
        EXPECT_EQ(vars.b_vars[20000], 0);

        save_game(0);
        EXPECT_EQ(file_size(slot(0)), int64_t(SYSTEM_SAVE_SIZE));
        EXPECT_EQ(read_file(slot(0) + ".bad"), c.kept_aside ? f : Bytes{});
        // A bad CRC still merges memory into the file as it stands.
        if (c.bad_crc) {
            EXPECT_EQ(read_file(slot(0))[4], 1);
        }
    }
}

TEST_F(SavesTest, MissingSystemFileTakesConfiguredSettings) {
    config.config_slots[SLOT_DEFAULT_WINDOW_BLUE] = 11;     // G46
    config.config_slots[SLOT_DEFAULT_WINDOW_OPACITY] = 12;  // G67
    config.config_slots[SLOT_DEFAULT_AUTO_SPEED] = 13;      // G69
    setting(10) = 5;
    load_game(0);
    EXPECT_EQ(setting(46), 11);
    EXPECT_EQ(setting(67), 12);
    EXPECT_EQ(setting(69), 13);
    EXPECT_EQ(setting(10), 0);
}

// A system file whose CRC matches but whose settings lie beyond what the settings screen
// gives them: each word the engine computes with is held to its range when read (then the
// voice and loop sound play at the loudest volume), the scripts' words and switches are kept.
TEST_F(SavesTest, OutOfRangeSettingsInTheSystemFileAreHeldToTheirRange) {
    constexpr int32_t kMax = INT32_MAX, kMin = INT32_MIN;
    const struct {
        int g;
        int32_t stored, read;
    } cases[] = {
        {SETTING_VOICE_VOLUME, kMax, 255},
        {SETTING_LOOP_SE_VOLUME, kMax - 1, 255},
        {SETTING_MASTER_VOLUME, 256, 255},
        {SETTING_BGM_VOLUME, kMin, 0},
        {SETTING_SE_VOLUME, 200, 200},
        {SETTING_CHARACTER_VOLUME, 1 << 30, 255},
        {SETTING_CHARACTER_VOLUME + 31, -5, 0},
        {SETTING_TINT_BLUE, 300, 255},
        {SETTING_TINT_RED, -300, 0},
        {SETTING_FONT_SIZE_STEP, 3, 2},
        {SETTING_TEXT_SPEED, 100000, 255},
        {SETTING_SKIP_MODE, -1, 0},
        {SETTING_RIGHT_CLICK_ACTION, 5, 4},
        {SETTING_WINDOW_OPACITY, 1000, 255},
        {SETTING_AUTO_SPEED, kMin, 0},
        {SETTING_SCRIPT_OPTION, 4, 3},
        {SETTING_SCRIPT_OPTION + 3, -4, 0},
        // Words the scripts own, the voice-off bits and the switches keep what they hold.
        {0, kMax, kMax},
        {99, kMin, kMin},
        {SETTING_CHARACTER_VOICE_OFF_MASK, -1, -1},
        {SETTING_INSTANT_TEXT, 7, 7},
        {SETTING_TINT_ON, kMin, kMin},
    };
    Bytes f(SYSTEM_SAVE_SIZE, 0);
    for (const auto& c : cases)
        std::memcpy(f.data() + SYSTEM_SETTINGS_AT + 4 * c.g, &c.stored, 4);
    const uint32_t crc = crc32_update(f.data(), SYSTEM_CRC_AT, 0);
    std::memcpy(f.data() + SYSTEM_CRC_AT, &crc, 4);
    dir.write("save00.sav", f);
    load_game(0);
    for (const auto& c : cases)
        EXPECT_EQ(setting(c.g), c.read) << "G" << c.g;

    kit_state.headless = true;
    reset_sound_mixer();
    sound_channels = SoundChannels();
    init_sound();
    ASSERT_TRUE(sound_channels.sound_ready);
    sound_channels.audible = true;
    archive_state.voice_folder_prefixes[0] = dir.path() + "/";
    archive_state.se_folder_prefixes[0] = dir.path() + "/";
    dir.write("CV1.ogg", test::tone_ogg(300));
    dir.write("LP1.ogg", test::tone_ogg(300));
    play_voice("CV1");
    play_loop_se("LP1", 0);
    const int loudest = sound_volume_to_attenuation(sound_volume_curve(255));
    ASSERT_GE(sound_channels.voice, 0);
    ASSERT_GE(sound_channels.loop_slots[0].handle, 0);
    EXPECT_EQ(dxlib_get_sound_volume(sound_channels.voice), loudest);
    EXPECT_EQ(dxlib_get_sound_volume(sound_channels.loop_slots[0].handle), loudest);
    // A slot's loop-sound ducking word as far out as it goes, while the voice plays.
    system_word(S_LOOP_SE_DUCKING) = INT32_MIN;
    apply_sound_volumes();
    EXPECT_EQ(dxlib_get_sound_volume(sound_channels.loop_slots[0].handle), loudest);
    stop_voice();
    stop_loop_se(0);
    archive_state = ArchiveState();
    reset_sound_mixer();
}

// A slot file's S words beyond any window's layout: the saved text position is held to a
// 16-bit page when read, and typing and ruby on from it with huge layout words stay within
// int.
TEST_F(SavesTest, OutOfRangeTextPositionAndLayoutWordsInASlotFile) {
    const struct {
        int32_t column, line, column_read, line_read;
    } cases[] = {
        {INT32_MAX, INT32_MAX, 32767, 32767},
        {INT32_MIN, -1, 0, 0},
        {40, 3, 40, 3},
    };
    load_story_code();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.column << " " << c.line);
        ASSERT_TRUE(save_game(1));
        Bytes file = read_file(slot(1));
        const size_t s_words = file.size() - sizeof vars.system_vars;
        const std::pair<int, int32_t> words[] = {
            {S_SAVED_TEXT_COLUMN, c.column}, {S_SAVED_TEXT_LINE, c.line}, {S_LINE_CHARS, INT32_MAX},
            {S_LINE_HEIGHT, INT32_MAX},      {S_CHAR_WIDTH, INT32_MAX},
        };
        for (const auto& [word, value] : words)
            std::memcpy(file.data() + s_words + 4 * word, &value, 4);
        dir.write("save01.sav", file);
        load_game(1);
        EXPECT_EQ(message_text.text_column, c.column_read);
        EXPECT_EQ(message_text.text_line, c.line_read);
        place_message_char(0x8250, "\x82\x50", 2);
        draw_ruby_text("a");
    }
}

// A game with pictures for every layer of the scene, saving into a folder of its own.
struct SavedSceneTest : test::SceneTest {
    test::TempDir saves;

    void SetUp() override {
        SceneTest::SetUp();
        const test::PixelFn white = [](int, int) { return 0xFFFFFFFFu; };
        for (const char* name : {"DOT", "SYS_TW", "SYS_NP"})
            add_png(std::string("pictures/") + name + ".png", 8, 8, white);
        source.write("scripts/_DEF.S", std::string());
        source.write("scripts/STORY.S", std::string("@SLEEP 30000\r\n@SLEEP 30000\r\n"));
        open_game();
        use_save_folder(saves);
        load_window_graphics();
    }
    void TearDown() override {
        set_registry_file("");
        SceneTest::TearDown();
    }

    // Frames as the player meets them: typing with ruby, the click wait counted down by the
    // auto mode, drawing, and a save that composes the scene for its thumbnail.
    static void play_frames() {
        // The load's transition holds the game step until it ends.
        for (int i = 0; i < 120 && transitions.effect_running != 0; ++i)
            run_frame();
        message_text.pending_text = "\x82\xa0[~\x82\xa0]\x82\xa0";
        for (int i = 0; i < 3; ++i) {
            advance_message_text();
            run_frame();
        }
        // A wait that keeps the page, as its record starts it, after the story's sleep.
        frame_loop.wait_timer_ms = 0;
        script_state.wait_state = WAIT_CLICK;
        compute_auto_wait(20);
        for (int i = 0; i < 3; ++i) {
            run_frame();
            update_quick_button_hover();
            draw_screen();
        }
        system_word(S_SAVING_MODE) = 1;
        save_game(2);
    }
};

// The words a slot restores for the scene, as far out as they go: each use after the load (draw
// places, zoom steps and products, typing, the auto wait, the resume line, the thumbnail) stays
// within int in every layout of the window and the sprites.
TEST_F(SavedSceneTest, OutOfRangeSceneWordsInASlotFileAreDrawnAndStepped) {
    const struct {
        int32_t fill, sprite_count, window_layout, zoom_mode;
    } cases[] = {
        {INT32_MAX, 3, 0, 2}, {INT32_MIN, -1, 0, 0},  {INT32_MAX - 1, INT32_MAX, 2, 0},
        {1 << 30, -1, 99, 2}, {INT32_MAX, -1, 99, 2}, {INT32_MIN + 1, 1, 99, 3},
    };
    // Every word of the scene; the others hold the story's place and the scripts' own.
    const std::pair<int, int> spans[] = {
        {S_COLOUR_FILTER, S_FORCED_AUTO_SPEED},  {S_TEXT_COLOUR, S_TEXT_COLOUR + 7},
        {S_SPRITE_ORDER, S_SPRITE_ORDER},        {S_SPRITE_Y, S_SPRITE_X + 14},
        {S_SPRITE_MOTION, S_SPRITE_MOTION + 19}, {S_BACKGROUND_ZOOM, S_BACKGROUND_ZOOM + 11},
        {S_CLICK_MARK_X, S_NAME_PLATE_Y},        {S_OBJECTS, S_OBJECTS + 8 * 32 - 1},
        {S_MUSIC_NUMBER, S_MUSIC_NUMBER},        {S_RESUME_LINE, S_RESUME_LINE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fill << " sprites " << c.sprite_count << " layout "
                                        << c.window_layout << " zoom " << c.zoom_mode);
        ASSERT_EQ(load_script_slot("STORY", 0), 0);
        set_background("DOT", -1);
        for (int i = 0; i < SCENE_OBJECT_COUNT; ++i)
            scene_objects.names[i] = "DOT";
        for (SpriteSlot& s : sprites.sprite_slots)
            s.name = "DOT";
        face_picture.face_name = "DOT";
        message_text.speaker_name = "A";
        message_text.page_lines.clear();
        message_text.page_lines.add("\x82\xa0[~\x82\xa0]\x82\xa0");
        system_word(S_SAVING_MODE) = 1;
        ASSERT_TRUE(save_game(1));

        // The S block as it lies in memory, written back over the file's.
        Bytes file = read_file(saves.file("save01.sav"));
        int32_t* s_words = vars.system_vars;
        for (const auto& [first, last] : spans)
            for (int w = first; w <= last; ++w)
                s_words[w] = w % 2 != 0 ? c.fill : ~c.fill;
        s_words[S_ZOOM_MODE] = c.zoom_mode;
        s_words[S_ZOOM_FRAMES] = 5;
        for (int i = 0; i < SCENE_OBJECT_COUNT; ++i)
            s_words[S_OBJECTS + 8 * i] = 1 + i % 3;  // layers 1-3
        s_words[S_WINDOW_LAYOUT] = c.window_layout;
        s_words[S_SAVED_SPRITE_COUNT] = c.sprite_count;
        s_words[S_SAVED_NAME_PLATE] = 1;
        s_words[S_WINDOW_SHOWN] = 1;
        std::memcpy(file.data() + file.size() - sizeof vars.system_vars, s_words,
                    sizeof vars.system_vars);
        saves.write("save01.sav", file);
        load_game(1);
        EXPECT_EQ(shell.quit_requested, 0);
        play_frames();
    }
}

// Scripts set the same words with their own arithmetic: the same uses stay within int.
TEST_F(SavedSceneTest, OutOfRangeSceneWordsSetByScripts) {
    const char* const kFar = "9999*9999*21";  // 2099580021
    const struct {
        const char* what;
        std::vector<std::string> words;
    } cases[] = {
        {"window", {"S184", "S185", "S186", "S187", "S194", "S195", "S182", "S183"}},
        {"typing", {"S190", "S192", "S193"}},
        {"objects", {"S201", "S202", "S209", "S210"}},
        {"zoom", {"S155", "S156", "S151", "S153", "S154", "S159", "S160", "S161"}},
        {"auto speed", {"S20"}},
    };
    for (const char* sign : {"", "0-"})
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << " " << sign);
            std::vector<std::string> lines = {"!S14=1", "!S200=1", "!S208=2", "!S150=2", "!S152=5"};
            for (const std::string& w : c.words)
                lines.push_back("!" + w + "=" + sign + kFar);
            lines.push_back("@SLEEP 30000");
            ASSERT_TRUE(test::load_source(lines, 0, "STORY"));
            script_state.wait_state = WAIT_NONE;
            frame_loop.wait_timer_ms = 0;
            message_text.output_state = OUTPUT_IDLE;
            transitions.effect_running = 0;
            for (int i = 0; i < SCENE_OBJECT_COUNT; ++i)
                scene_objects.graphs[i] =
                    dxlib_create_graph_from_soft_image(load_graphic("DOT", nullptr, nullptr));
            set_background("DOT", -1);
            run_frame();
            EXPECT_EQ(system_word(std::stoi(c.words[0].substr(1))),
                      sign[0] == '\0' ? 2099580021 : -2099580021);
            play_frames();
        }
}

TEST_F(SavesTest, SlotSaveNeedsStoryMode) {
    system_word(S_SAVING_MODE) = 0;
    save_game(3);
    EXPECT_FALSE(file_exists(slot(3)));
    EXPECT_FALSE(file_exists(slot(0)));
}

TEST_F(SavesTest, SlotRoundTrip) {
    vars.v_vars[9999] = -2;
    vars.b_vars[100] = 3;
    vars.f_flags[1249] = 0x80;
    vars.d_vars[999] = -70000;
    vars.r_vars[0] = 5;
    vars.l_vars[9][99] = 8;
    system_word(500) = 77;
    config.config_slots.text[SLOT_CHAPTER_TITLE] = "0";
    config.config_slots.text[SLOT_SCRIPT_TEXT] = "T4";
    layers.background.bg_name = "BG1";
    sprites.sprite_slots[39].name = "GIRL";
    message_text.page_lines.add("a");
    message_text.page_lines.add("");
    message_text.speaker_name = "";
    for (const char* t : {"old", "new"}) {
        message_pages.backlog_texts.add(t);
        message_pages.backlog_backgrounds.add(std::string("bg_") + t);
        message_pages.backlog_sprites.add("");
        message_pages.backlog_speakers.add(",");
    }
    load_story_code();
    call_stack.call_depth = 1;
    call_stack.call_script_names[0] = "CALLER";
    call_stack.call_return_pcs[0] = 44;
    call_stack.call_block_depths[1] = 2;
    script_state.block_depth = 1;
    script_state.block_end_pc[1] = 8;
    system_word(S_RESUME_POSITION) = 4;
    slot_state.script_slots[0].current_line = 0;
    save_game(1);

    const Bytes f = read_file(slot(1));
    ASSERT_EQ(int64_t(f.size()), kSlotSize);
    EXPECT_EQ(f[0], 2);  // backlog entries
    const std::string caption(reinterpret_cast<const char*>(f.data() + 2));
    ASSERT_EQ(caption.size(), 20u);
    EXPECT_EQ(caption[4], '/');
    EXPECT_EQ(caption.back(), '\n');  // chapter "0" is written as empty
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data() + 2 + 21)), "STORY");
    EXPECT_EQ(save_screen.slot_captions[0], caption);
    EXPECT_EQ(save_screen.slot_used[0], 1);
    int16_t v;
    std::memcpy(&v, f.data() + 32768 + kThumb + 19998, 2);
    EXPECT_EQ(v, -2);
    EXPECT_EQ(f[32768 + kThumb + 20000 + 100], 3);
    EXPECT_EQ(u32_at(f, kThumb + 96018 + 500 * 4), 77u);
    EXPECT_EQ(u32_at(f, kThumb + 96018 + S_SAVED_RETURN_PCS * 4), 44u);
    EXPECT_EQ(u32_at(f, kThumb + 96018 + S_SAVED_BLOCK_DEPTHS * 4), 2u);

    // Change everything, then load.
    VariableTables changed;
    changed.b_vars[20005] = 9;
    changed.system_vars[S_NAMES_CHANGED] = 1;
    vars = changed;
    layers.background.bg_name = "X";
    sprites.sprite_slots[39].name.clear();
    call_stack = CallStack{};
    message_pages = MessagePagesState{};
    frame_loop.game_mode = GAME_MODE_CHOICE;
    load_game(1);

    EXPECT_EQ(vars.v_vars[9999], -2);
    EXPECT_EQ(vars.b_vars[100], 3);
    EXPECT_EQ(vars.f_flags[1249], 0x80);
    EXPECT_EQ(vars.d_vars[999], -70000);
    EXPECT_EQ(vars.l_vars[9][99], 8);
    EXPECT_EQ(system_word(500), 77);
    EXPECT_EQ(vars.b_vars[20005], 9);  // the player's values, not the slot's
    EXPECT_EQ(system_word(S_NAMES_CHANGED), 1);
    EXPECT_EQ(layers.background.bg_name, "BG1");
    EXPECT_EQ(sprites.sprite_slots[39].name, "GIRL");
    EXPECT_EQ(config.config_slots.text[SLOT_SCRIPT_TEXT], "T4");
    EXPECT_EQ(message_text.page_lines.items, std::vector<std::string>{"a"});
    EXPECT_EQ(message_pages.backlog_texts.items, (std::vector<std::string>{"old", "new"}));
    EXPECT_EQ(message_pages.backlog_backgrounds.at(1), "bg_new");
    EXPECT_EQ(call_stack.call_depth, 1);
    EXPECT_EQ(call_stack.call_script_names[0], "CALLER");
    EXPECT_EQ(call_stack.call_return_pcs[0], 44);
    EXPECT_EQ(call_stack.call_block_depths[1], 2);
    EXPECT_EQ(script_state.block_depth, 1);
    EXPECT_EQ(script_state.block_end_pc[1], 8);
    EXPECT_EQ(slot_state.script_slots[0].position, 4);
    EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
    EXPECT_EQ(save_state.skip_next_auto_save, 1);
    EXPECT_EQ(shell.quit_requested, 0);
}

// The header block's strings lie in one fixed order; stored saves depend on it.
TEST_F(SavesTest, SlotHeaderStringsLieInTheirFixedOrder) {
    std::vector<std::string> expected;
    auto name = [&](std::string& field, const std::string& value) {
        field = value;
        expected.push_back(value);
    };
    load_story_code();
    expected.push_back("");  // the caption, checked below
    expected.push_back("STORY");
    for (int i = 0; i < MAX_CALL_DEPTH; ++i)
        name(call_stack.call_script_names[i], "CALL" + std::to_string(i));
    name(layers.background.bg_name, "BG");
    name(layers.overlay.overlay_name, "OVER");
    name(command_state.mask_name, "MASK");
    for (int i = 0; i < SPRITE_SLOT_COUNT; ++i)
        name(sprites.sprite_slots[i].name, "SPR" + std::to_string(i));
    name(message_text.speaker_name, "SPEAKER");
    name(command_state.last_voice_name, "VOICE");
    name(command_state.thumbnail_name, "THUMB");
    message_text.page_lines.add("line1");
    message_text.page_lines.add("line2");
    expected.push_back("line1\nline2");
    for (int i = SLOT_SCRIPT_TEXT; i <= SLOT_CHAPTER_TITLE; ++i)
        name(config.config_slots.text[i], "T" + std::to_string(i));
    name(sound_channels.loop_se_name, "LOOP");
    for (int i = 0; i < SCENE_OBJECT_COUNT; ++i)
        name(scene_objects.names[i], "OBJ" + std::to_string(i));
    name(face_picture.face_name, "FACE");
    name(command_state.window_picture_name, "WINDOW");
    name(message_text.page_speaker, "PAGESPEAKER");
    name(message_text.page_voices, "V1,V2");
    MessagePagesState& log = message_pages;
    for (const char* t : {"old", "new"}) {
        log.backlog_sprites.add(std::string("spr_") + t);
        log.backlog_backgrounds.add(std::string("bg_") + t);
        log.backlog_speakers.add(std::string("who_") + t);
        log.backlog_texts.add(t);
    }
    for (const char* t : {"new", "old"}) {
        for (const char* field : {"spr_", "bg_", "who_", ""})
            expected.push_back(field + std::string(t));
    }
    save_game(1);

    const Bytes f = read_file(slot(1));
    ASSERT_EQ(int64_t(f.size()), kSlotSize);
    int16_t count = 0;
    std::memcpy(&count, f.data(), 2);
    EXPECT_EQ(count, 2);
    size_t at = 2;
    std::vector<std::string> strings;
    for (size_t i = 0; i < expected.size(); ++i) {
        strings.emplace_back(reinterpret_cast<const char*>(f.data() + at));
        at += strings.back().size() + 1;
    }
    EXPECT_EQ(strings[0], save_screen.slot_captions[0]);
    EXPECT_EQ(strings[0].substr(19), "\nT9");  // slot 9 is the chapter title
    strings[0].clear();
    EXPECT_EQ(strings, expected);
    EXPECT_TRUE(
        std::all_of(f.begin() + long(at), f.begin() + 32768, [](uint8_t b) { return b == 0; }));
}

// After the thumbnail: V, B, F, D, R, the L block (L, then S0-S499) and S.
TEST_F(SavesTest, SlotVariableBlocksLieAtTheirOffsets) {
    vars.v_vars[1] = 0x01;
    vars.b_vars[0] = 0x02;
    vars.f_flags[0] = 0x03;
    vars.d_vars[0] = 0x04;
    vars.r_vars[0] = 0x05;
    vars.l_vars[0][0] = 0x06;
    system_word(0) = 0x07;
    system_word(499) = 0x08;
    system_word(500) = 0x09;
    load_story_code();
    save_game(1);
    const Bytes f = read_file(slot(1));
    ASSERT_EQ(int64_t(f.size()), kSlotSize);
    const size_t x = 32768 + kThumb;
    const std::pair<size_t, uint8_t> bytes[] = {
        {2, 0x01},     {20000, 0x02},        {50000, 0x03},        {51250, 0x04},
        {55250, 0x05}, {59250, 0x06},        {61250, 0x07},        {61250 + 1996, 0x08},
        {63250, 0x07}, {63250 + 1996, 0x08}, {63250 + 2000, 0x09},
    };
    for (const auto& [at, value] : bytes)
        EXPECT_EQ(f[x + at], value) << at;
}

TEST_F(SavesTest, ResumeRuleAndBadPositions) {
    struct Case {
        int32_t depth, resume, line;
        int32_t position;  // -1: the interpreter stops
        int32_t block = 0;
    };
    const Case cases[] = {
        {0, 0, 120, 8},     // the record at 0 is line 118 now: first record of line 121 on
        {0, 4, 0, 4},       // no saved line: the position as it is
        {0, 4, 119, 4},     // the record still carries the saved line
        {0, 17, 0, -1},     // outside the code
        {11, 4, 0, -1},     // deeper than the call stack
        {0, 4, 0, 4, 12},   // plain blocks deeper than the choice tables
        {0, 4, 0, -1, -1},  // no such block depth
    };
    load_story_code();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.resume);
        system_word(S_CALL_DEPTH) = c.depth;
        system_word(S_RESUME_POSITION) = c.resume;
        slot_state.script_slots[0].current_line = c.line;
        call_stack.call_depth = c.depth;
        script_state.block_depth = c.block;
        save_game(2);
        reports.clear();
        load_game(2);
        if (c.position < 0) {
            EXPECT_EQ(frame_loop.game_mode, GAME_MODE_STOPPED);
            EXPECT_FALSE(reports.empty());
        } else {
            EXPECT_EQ(frame_loop.game_mode, GAME_MODE_ADVENTURE);
            EXPECT_EQ(slot_state.script_slots[0].position, c.position);
            EXPECT_EQ(script_state.block_depth, c.block);
        }
        frame_loop.game_mode = GAME_MODE_ADVENTURE;
    }
}

// The zoomed background's visible window: rows and columns outside the picture are skipped
// and the pixels taken follow one another from the thumbnail's start.
TEST_F(SavesTest, ZoomWindowThumbnail) {
    config.config_slots[SLOT_SAVE_THUMBNAIL_WIDTH] = 4;
    config.config_slots[SLOT_SAVE_THUMBNAIL_HEIGHT] = 2;
    const int picture = dxlib_make_soft_image(8, 8);
    uint8_t* px = dxlib_get_soft_image_pixels(picture);
    for (int i = 0; i < 64; ++i)
        px[i * 4] = uint8_t(i + 1);  // blue byte: y * 8 + x + 1
    layers.zoom.picture = picture;
    system_word(S_ZOOM_MODE) = 2;
    system_word(S_ZOOM) = 1000 << 8;
    system_word(S_ZOOM_WIDTH) = 8;
    system_word(S_ZOOM_HEIGHT) = 8;
    struct Case {
        int cx, cy;
        std::vector<int> blues;  // of the 8 thumbnail pixels
    };
    const Case cases[] = {
        {4, 4, {19, 20, 21, 22, 35, 36, 37, 38}},  // rows 2 and 4, columns 2-5
        {1, 1, {9, 10, 11, 0, 0, 0, 0, 0}},        // row -1 and column -1 skipped
    };
    load_story_code();
    for (const Case& c : cases) {
        system_word(S_ZOOM_CENTRE_X) = c.cx << 8;
        system_word(S_ZOOM_CENTRE_Y) = c.cy << 8;
        save_game(1);
        const Bytes f = read_file(slot(1));
        ASSERT_EQ(f.size(), size_t(100018 + 32));
        std::vector<int> blues;
        for (int i = 0; i < 8; ++i)
            blues.push_back(f[32768 + i * 4]);
        EXPECT_EQ(blues, c.blues) << c.cx;
    }
    layers.zoom.picture = -1;
    dxlib_delete_soft_image(picture);
}

// A load plays the music that played when the game was saved, whatever plays at the load.
TEST_F(SavesTest, LoadRestartsTheSavedMusic) {
    kit_state.headless = true;
    reset_sound_mixer();
    sound_channels = SoundChannels();
    media_state.temp_folder = dir.path() + "/";
    init_sound();
    ASSERT_TRUE(sound_channels.sound_ready);
    const std::vector<uint8_t> ogg = test::tone_ogg(500);
    dir.write("vk_ogm.vsk", ogg);
    ArchiveIndex& ogm = archive_state.ogm;
    ogm.file_name = dir.file("vk_ogm.vsk");
    for (const char* name : {"BGM03", "BGM04"}) {
        ogm.names.add(name);
        ogm.offsets.push_back(0);
        ogm.sizes.push_back(static_cast<uint32_t>(ogg.size()));
    }
    ogm.file_size = static_cast<int64_t>(ogg.size());
    struct Case {
        int saved, at_load;
    };
    load_story_code();
    for (const Case& c : {Case{3, 4}, Case{3, 3}, Case{3, 0}, Case{0, 4}}) {
        SCOPED_TRACE(testing::Message() << c.saved << " " << c.at_load);
        play_bgm(c.saved);
        save_game(1);
        play_bgm(0);
        play_bgm(c.at_load);
        load_game(1);
        EXPECT_EQ(system_word(S_MUSIC_NUMBER), c.saved);
        EXPECT_EQ(dxlib_check_sound_playing(sound_channels.music), c.saved != 0 ? 1 : -1);
    }
    play_bgm(0);
    archive_state = ArchiveState();
    reset_sound_mixer();
}

TEST_F(SavesTest, WrongSizedSlotIsRefusedAndTheGameGoesOn) {
    for (int64_t size : {kSlotSize - 1, kSlotSize + 1}) {
        dir.write("save05.sav", Bytes(size, 1));
        vars.v_vars[0] = 42;
        sprites.sprite_slots[0].name = "KEEP";
        load_game(5);
        EXPECT_EQ(vars.v_vars[0], 42);
        EXPECT_EQ(sprites.sprite_slots[0].name, "KEEP");
        EXPECT_EQ(system_word(S_SAVING_MODE), 1);
        EXPECT_EQ(shell.quit_requested, 0);
    }
}

// Saves made new get 0666 less the umask, as any program's new file; a slot and the system
// file saved over keep the mode the player gave them. Before, every save became 0644.
TEST_F(SavesTest, NewSavesFollowTheUmaskAndSavesOverAFileKeepItsMode) {
    namespace fs = std::filesystem;
    const auto mode_of = [](const std::string& path) {
        return static_cast<unsigned>(fs::status(path).permissions());
    };
    load_story_code();
    {
        test::Umask mask(077);
        ASSERT_TRUE(save_game(1));
    }
    EXPECT_EQ(mode_of(slot(1)), 0600u);
    EXPECT_EQ(mode_of(slot(0)), 0600u);
    for (int n : {0, 1})
        fs::permissions(slot(n), fs::perms(0640));
    {
        test::Umask mask(022);
        ASSERT_TRUE(save_game(1));
    }
    EXPECT_EQ(mode_of(slot(1)), 0640u);
    EXPECT_EQ(mode_of(slot(0)), 0640u);
}

TEST_F(SavesTest, LongBacklogKeepsTheNewestEntriesThatFit) {
    for (int i = 0; i < 300; ++i) {
        message_pages.backlog_texts.add(std::to_string(i) + std::string(200, 'x'));
        message_pages.backlog_backgrounds.add("");
        message_pages.backlog_sprites.add("");
        message_pages.backlog_speakers.add("");
    }
    load_story_code();
    save_game(1);
    const Bytes f = read_file(slot(1));
    int16_t count;
    std::memcpy(&count, f.data(), 2);
    ASSERT_GT(count, 100);
    ASSERT_LT(count, 300);
    message_pages = MessagePagesState{};  // the load alone brings the backlog back
    load_game(1);
    ASSERT_EQ(message_pages.backlog_texts.count(), count);
    EXPECT_EQ(message_pages.backlog_texts.at(0).substr(0, 3), std::to_string(300 - count));
    EXPECT_EQ(message_pages.backlog_texts.at(count - 1).substr(0, 3), "299");
}

TEST_F(SavesTest, BacklogCountLargerThanTheBlockReadsWhatTheBlockHolds) {
    // Found by fuzzing: a count of 12495 over an almost empty block made every one of the
    // 8000 empty entries that fit move the whole list.
    for (const char* t : {"old", "new"}) {
        message_pages.backlog_texts.add(t);
        message_pages.backlog_backgrounds.add("");
        message_pages.backlog_sprites.add("");
        message_pages.backlog_speakers.add("");
    }
    load_story_code();
    save_game(1);
    Bytes f = read_file(slot(1));
    ASSERT_EQ(f[0], 2);
    f[0] = 0xCF;
    f[1] = 0x30;
    ASSERT_TRUE(write_file_atomic(slot(1), f.data(), f.size()));
    message_pages = MessagePagesState{};  // the load alone brings the backlog back
    load_game(1);

    const int count = message_pages.backlog_texts.count();
    EXPECT_GT(count, 8000);
    EXPECT_LT(count, 8192);
    for (const StringList* list :
         {&message_pages.backlog_sprites, &message_pages.backlog_backgrounds,
          &message_pages.backlog_speakers})
        EXPECT_EQ(list->count(), count);
    // Oldest first: the empty entries past the saved ones, then the two saved.
    EXPECT_EQ(message_pages.backlog_texts.at(0), "");
    EXPECT_EQ(message_pages.backlog_texts.at(count - 2), "old");
    EXPECT_EQ(message_pages.backlog_texts.at(count - 1), "new");
}

TEST_F(SavesTest, LatestSaveSkipsTheAutoAndQuickPages) {
    load_story_code();
    save_screen.page = 2;
    save_game(13);  // auto-save page
    EXPECT_EQ(save_screen.latest_slot, 0);
    save_game(8);
    EXPECT_EQ(save_screen.latest_slot, 8);
    const RegistryKey key = open_game_registry();
    EXPECT_EQ(read_registry_int(key, "TEST", "LATEST_SAVE", 0), 8);
    EXPECT_EQ(read_registry_int(key, "TEST", "LATEST_SAVE_PAGE", 0), 2);
}

// Slots are marked by a one-byte file; after an auto save each slot holds the marker it
// should, 0 for the new save.
TEST_F(SavesTest, AutoSaveRotation) {
    struct Case {
        const char* what;
        std::vector<int> taken;
        std::map<int, int> after;  // slot -> old slot whose file it holds (0: the new save)
    };
    const Case cases[] = {
        {"empty page", {}, {{13, 0}}},
        {"gap", {13, 14, 16}, {{13, 0}, {14, 13}, {15, 14}, {16, 16}}},
        {"full",
         {13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23},
         {{13, 0}, {14, 13}, {15, 14}, {20, 19}, {22, 21}, {23, 23}}},
    };
    load_story_code();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int n = 1; n <= 24; ++n)
            delete_file(slot(n));
        for (int n : c.taken)
            dir.write("save" + two(n) + ".sav", Bytes{uint8_t(n)});
        auto_save();
        for (const auto& [n, from] : c.after) {
            const Bytes f = read_file(slot(n));
            if (from == 0) {
                EXPECT_EQ(int64_t(f.size()), kSlotSize) << n;
            } else {
                EXPECT_EQ(f, Bytes{uint8_t(from)}) << n;
            }
        }
    }
}

// The new save of a rotation cut short waits in savenewNN.tmp (NN its page's first slot).
// At start-up the rotation is finished and the new save goes into slot NN; one that is no
// whole slot file, or whose page is unknown, is kept under the next free savenew-K.tmp and
// reported. None is deleted.
TEST_F(SavesTest, AnInterruptedRotationsNewSaveIsPutBackOrKept) {
    struct Case {
        const char* what;
        const char* pending;
        int32_t auto_page;
        bool whole;
        std::map<int, int> after;  // slot -> old slot whose file it holds (0: the new save)
        const char* kept;          // the name it is kept under, "" none
    };
    const Case cases[] = {
        {"after the last move", "savenew13.tmp", 3, true, {{13, 0}, {14, 14}, {15, 15}}, ""},
        {"quick-save page", "SAVENEW19.TMP", 3, true, {{19, 0}}, ""},
        {"gap further down", "savenew13.tmp", 3, true, {{13, 0}, {14, 13}, {15, 15}}, ""},
        {"not whole", "savenew13.tmp", 3, false, {{13, 13}}, "savenew-1.tmp"},
        // savenew-1.tmp is there already.
        {"a kept one before", "savenew19.tmp", 3, false, {{19, 19}}, "savenew-2.tmp"},
        {"no rotation page", "savenew07.tmp", 3, true, {{7, 7}}, "savenew-1.tmp"},
        // An earlier build's name does not say its page: the game's only one, else kept.
        {"one page, unnamed", "savenew.tmp", 0, true, {{19, 0}, {20, 19}}, ""},
        {"two pages, unnamed", "savenew.tmp", 3, true, {{13, 13}}, "savenew-1.tmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes pending(size_t(c.whole ? kSlotSize : kSlotSize - 1), 0x5A);
        const bool kept_before = std::string(c.kept) == "savenew-2.tmp";
        for (int n = 1; n <= 24; ++n)
            delete_file(slot(n));
        for (const char* name : {"savenew-1.tmp", "savenew-2.tmp"})
            delete_file(dir.file(name));
        for (const auto& [n, from] : c.after)
            if (from != 0) dir.write("save" + two(from) + ".sav", Bytes{uint8_t(from)});
        if (kept_before) dir.write("savenew-1.tmp", Bytes{0});
        config.config_slots[SLOT_AUTO_SAVE_PAGE] = c.auto_page;
        dir.write(c.pending, pending);
        testing::internal::CaptureStderr();
        recover_interrupted_saves();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(file_exists(dir.file(c.pending)));
        for (const auto& [n, from] : c.after)
            EXPECT_EQ(read_file(slot(n)), from == 0 ? pending : Bytes{uint8_t(from)}) << n;
        if (kept_before) {
            EXPECT_EQ(read_file(dir.file("savenew-1.tmp")), Bytes{0});
        }
        if (*c.kept == 0) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_EQ(read_file(dir.file(c.kept)), pending);
            EXPECT_NE(said.find(c.kept), std::string::npos) << said;
        }
    }
}

// A rotation writes its new save aside, drops the tenth save of a full run, moves the
// others down one slot from the far end, then puts the new save into the first slot. Killed
// after any of these steps, the next start ends with the new save first and the older ones
// in their order after it; only the save a full run drops is gone. Each layout is slots
// 13..22: a digit the old save it holds ('0' the newest of them), '.' an empty slot, '=' the
// same file as the slot before (a move by link and unlink, cut short between the two).
TEST_F(SavesTest, AnInterruptedRotationIsFinishedAtTheNextStart) {
    struct Case {
        int saves;  // before the rotation began
        const char* layout;
    };
    // clang-format off
    const Case cases[] = {
        {0, ".........."},
        {3, "012......."},  // nothing moved yet
        {3, "012=......"},
        {3, "01.2......"},
        {3, "01=2......"},
        {3, "0.12......"},
        {3, "0=12......"},
        {3, ".012......"},  // every save moved
        {10, "0123456789"},
        {10, "012345678."},  // the tenth dropped
        {10, "012345678="},
        {10, "01234567.8"},
        {10, "0123=45678"},
        {10, "0123.45678"},
        {10, "0.12345678"},
        {10, "0=12345678"},
        {10, ".012345678"},
    };
    // clang-format on
    // Slot 23 lies past the rotation: no step touches it.
    constexpr int kFirst = 13, kDepth = 10, kPast = kFirst + kDepth;
    const Bytes newest(size_t(kSlotSize), 0x5A);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        for (int n = 1; n <= 24; ++n)
            delete_file(slot(n));
        for (int k = 0; k < kDepth; ++k) {
            if (c.layout[k] == '=') {
                std::filesystem::create_hard_link(slot(kFirst + k - 1), slot(kFirst + k));
            } else if (c.layout[k] != '.') {
                dir.write("save" + two(kFirst + k) + ".sav", Bytes{uint8_t(c.layout[k])});
            }
        }
        dir.write("save" + two(kPast) + ".sav", Bytes{'P'});
        dir.write("savenew13.tmp", newest);

        testing::internal::CaptureStderr();
        recover_interrupted_saves();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        EXPECT_EQ(read_file(slot(kFirst)), newest);
        const int kept = std::min(c.saves, kDepth - 1);
        for (int k = 1; k < kDepth; ++k) {
            if (k <= kept) {
                EXPECT_EQ(read_file(slot(kFirst + k)), Bytes{uint8_t('0' + k - 1)}) << kFirst + k;
            } else {
                EXPECT_FALSE(file_exists(slot(kFirst + k))) << kFirst + k;
            }
        }
        EXPECT_EQ(read_file(slot(kPast)), Bytes{'P'});
        EXPECT_FALSE(file_exists(dir.file("savenew13.tmp")));
        EXPECT_FALSE(file_exists(dir.file("savenew-1.tmp")));
    }
}

// A quick save whose last step failed leaves its new save aside, saying why; the next start
// puts it where it belongs.
TEST_F(SavesTest, AQuickSaveLeftAsideIsPutBackAtTheNextStart) {
    load_story_code();
    vars.v_vars[1] = 9;
    ASSERT_TRUE(make_folder(slot(19)));  // the new save cannot be renamed over a folder
    testing::internal::CaptureStderr();
    EXPECT_FALSE(quick_save());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "vesk: cannot write " + slot(19) + ": Is a directory\n");
    std::filesystem::remove(slot(19));
    recover_interrupted_saves();
    vars.v_vars[1] = 0;
    quick_load();
    EXPECT_EQ(vars.v_vars[1], 9);
}

TEST_F(SavesTest, AutoSaveConditions) {
    struct Case {
        const char* what;
        int32_t saving_mode, lock, page, skip;
        bool saved, moved;
    };
    const Case cases[] = {
        {"story", 1, 0, 3, 0, true, true},          {"saving off", 0, 0, 3, 0, false, false},
        {"menu locked", 1, 1, 3, 0, false, false},  {"no page", 1, 0, 0, 0, false, false},
        {"after a load", 1, 0, 3, 1, false, false}, {"recollection", 2, 0, 3, 0, false, true},
    };
    load_story_code();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delete_file(slot(14));
        dir.write("save13.sav", Bytes{1});
        system_word(S_SAVING_MODE) = c.saving_mode;
        system_word(S_MENU_LOCK) = c.lock;
        config.config_slots[SLOT_AUTO_SAVE_PAGE] = c.page;
        save_state.skip_next_auto_save = c.skip;
        auto_save();
        EXPECT_EQ(file_exists(slot(14)), c.moved);
        EXPECT_EQ(file_exists(slot(13)), c.saved || !c.moved);
        if (c.saved) {
            EXPECT_EQ(file_size(slot(13)), kSlotSize);
        }
    }
}

TEST_F(SavesTest, QuickSaveAndLoadUseTheConfiguredPage) {
    load_story_code();
    vars.v_vars[1] = 5;
    quick_save();  // the save screen never opened
    EXPECT_EQ(file_size(slot(19)), kSlotSize);
    vars.v_vars[1] = 0;
    quick_load();
    EXPECT_EQ(vars.v_vars[1], 5);

    config.config_slots[SLOT_QUICK_SAVE_PAGE] = 0;
    delete_file(slot(19));
    quick_save();
    EXPECT_FALSE(file_exists(slot(19)));
    sprites.sprite_slots[0].name = "GONE";
    setting(1) = 6;
    quick_load();  // no such slot: only the scene is cleared
    EXPECT_EQ(setting(1), 6);
}

}  // namespace
}  // namespace vesk
