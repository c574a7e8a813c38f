/*
 * Tests the sound layer's voice, sound-effect, system-sound, Ogg and WADY music, looping-sound and
 * extra-voice channels, headless and on a virtual clock. The fixture resets the mixer, engine,
 * config, archives and channels, builds the ten voice and effect folder prefixes, sets the five
 * default volumes to 255 and runs init_sound before marking output audible. Time moves either in
 * 16 ms frames that run update_sound or in raw milliseconds that only advance the mixer. Reports
 * go to an observer and are collected, and volume checks compare a handle's level with the
 * attenuation of an expected curve value.
 */
#include "scene/sound.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "data/archives.h"
#include "data/media.h"
#include "ogg_fixture.h"
#include "platform/files.h"
#include "platform/kit.h"
#include "platform/sound.h"
#include "scene/wady_stream.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/diagnostics.h"
#include "shell/engine_state.h"
#include "test_support.h"

namespace vesk {
namespace {

using test::TempDir;

// Suffix that follows the name in every missing-file report; expected reports are built as channel
// prefix, name, then this.
const std::string kMissing = " \x82\xaa\x82\xc8\x82\xa2";

class SoundChannelTest : public ::testing::Test {
  protected:
    // VoiceRules calls SetUp again before each case, so every piece of shared state must be reset
    // here; the files already written to dir stay in place across those calls.
    void SetUp() override {
        kit_state.headless = true;
        kit_state.virtual_now = 0;
        reset_sound_mixer();
        reset_engine_state();
        config = ConfigState();
        screen_state = ScreenState();
        archive_state = ArchiveState();
        wady_stream = WadyStream();
        sound_channels = SoundChannels();
        for (int i = 0; i < 10; ++i) {
            // Index 0 gets no number and index i gets i + 1, so prefix 1 is "vk_cv2\\" and prefix
            // 2 is "vk_se3\\"; the tests rely on these folder names.
            const std::string n = i == 0 ? "" : std::to_string(i + 1);
            archive_state.voice_folder_prefixes[i] = "vk_cv" + n + "\\";
            archive_state.se_folder_prefixes[i] = "vk_se" + n + "\\";
        }
        // Ogg music taken out of its archive is written here, which is where
        // OggMusicPlaysOnceFadesAndStops looks for BGM03.ogg.
        media_state.temp_folder = dir.path() + "/";
        for (int i = 0; i < 5; ++i)
            config.config_slots[nth_slot(SLOT_DEFAULT_MASTER_VOLUME, i)] = 255;
        init_sound();
        ASSERT_TRUE(sound_channels.sound_ready);
        // init_sound leaves audible false, and while inaudible the curve gives 0 for every input,
        // so no level check would pass without this.
        sound_channels.audible = true;
        // The refresh rate sets fade lengths in frames; a 0 ms loop fade takes 2000 / 60 = 33
        // frames.
        system_word(S_REFRESH_RATE) = 60;
        // Only the message text is kept, so tests compare report strings and ignore the first
        // argument.
        set_report_observer([this](int, std::string_view m) { reports.emplace_back(m); });
    }
    void TearDown() override {
        // The observer captures this, so it is cleared before the fixture is destroyed.
        set_report_observer(nullptr);
        stop_wady_stream();
        reset_sound_mixer();
    }

    // The folder is the part of path before the first '/', so every path passed here names a
    // folder and a file.
    void sound(const std::string& path, int ms) {
        const size_t slash = path.find('/');
        make_folder(path.substr(0, slash));
        dir.write(path, test::tone_ogg(ms));
    }

    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            kit_state.virtual_now += 16;
            update_sound();
        }
    }
    // Unlike frames, this never runs update_sound, so fades do not move and finished slots are not
    // freed until a frame runs.
    static void wait_ms(int ms) {
        kit_state.virtual_now += static_cast<uint32_t>(ms);
        advance_sound_mixer();
    }
    static int level(int handle) { return dxlib_get_sound_volume(handle); }
    static int att(int curve_value) { return sound_volume_to_attenuation(curve_value); }

    TempDir dir{true};
    std::vector<std::string> reports;
};

// The case rows show the curve's behaviour: master 128 at full value gives 20, a value of 8 still
// rounds to 0 and 9 gives 1, out-of-range values clamp to 0 and 255, and being inaudible or having
// the panic overlay forces 0.
TEST_F(SoundChannelTest, VolumeCurve) {
    struct Case {
        int master, v;
        bool audible;
        int overlay, out;
    } cases[] = {
        {255, 255, true, OVERLAY_NONE, 255},
        {128, 255, true, OVERLAY_NONE, 20},
        {255, 8, true, OVERLAY_NONE, 0},
        {255, 9, true, OVERLAY_NONE, 1},
        {64, 31, true, OVERLAY_NONE, 0},
        {255, 1000, true, OVERLAY_NONE, 255},
        {255, -5, true, OVERLAY_NONE, 0},
        {255, 255, false, OVERLAY_NONE, 0},
        {255, 255, true, OVERLAY_PANIC_PICTURE, 0},
    };
    for (const Case& c : cases) {
        setting(SETTING_MASTER_VOLUME) = c.master;
        sound_channels.audible = c.audible;
        screen_state.overlay_screen = c.overlay;
        EXPECT_EQ(sound_volume_curve(c.v), c.out) << c.master << " " << c.v;
    }
}

// With every setting zero, init_sound copies the defaults: master from default 0 (10), the loop
// effect from default 4 (14) and character 31 from 100 + 31. If any one setting is nonzero,
// nothing is copied.
TEST_F(SoundChannelTest, StartUpTakesDefaultVolumesOnlyWhenAllAreZero) {
    for (int i = 0; i < 5; ++i)
        config.config_slots[nth_slot(SLOT_DEFAULT_MASTER_VOLUME, i)] = 10 + i;
    for (int n = 0; n < 32; ++n)
        config.config_slots[nth_slot(SLOT_DEFAULT_CHARACTER_VOICE_VOLUME, n)] = 100 + n;
    vars = VariableTables{};
    init_sound();
    EXPECT_EQ(setting(SETTING_MASTER_VOLUME), 10);
    EXPECT_EQ(setting(SETTING_LOOP_SE_VOLUME), 14);
    EXPECT_EQ(setting(SETTING_CHARACTER_VOLUME + 31), 131);
    EXPECT_EQ(system_word(S_MUSIC_NUMBER), 0);
    EXPECT_FALSE(sound_channels.audible);

    vars = VariableTables{};
    setting(SETTING_SE_VOLUME) = 7;
    setting(SETTING_CHARACTER_VOLUME + 5) = 1;
    // With this flag set, the loop effect volume is taken from the effect volume even though no
    // defaults were copied.
    config.loop_se_follows_se = 1;
    init_sound();
    EXPECT_EQ(setting(SETTING_MASTER_VOLUME), 0);
    EXPECT_EQ(setting(SETTING_LOOP_SE_VOLUME), 7);  // follows the sound effect
    EXPECT_EQ(setting(SETTING_CHARACTER_VOLUME), 0);
}

TEST_F(SoundChannelTest, VoiceRules) {
    sound("vk_cv/V1.ogg", 100);
    sound("vk_cv/V1X.ogg", 1000);
    sound("vk_cv/SAME.ogg", 100);
    sound("vk_cv2/SAME.ogg", 1000);
    sound("vk_cv/XABCY.ogg", 100);
    // Gives character 2 the name prefix "abc" and named switch 3 the prefix "V"; the
    // character-volume, character-off and named-switch cases match names against these.
    auto names = [] {
        system_definitions.voice_characters[2].prefix = "abc";
        config.voice_switch_prefixes[3] = "V";
    };
    struct Case {
        const char* what;
        std::function<void()> setup;
        std::string name;
        bool plays;
        // The long tones last 1000 ms and the short ones 100 ms, so the check after 300 ms tells
        // which file was chosen.
        bool long_one;  // still playing after 300 ms
        int volume;     // curve value
        std::string report;
    } cases[] = {
        {"plain", [] {}, "v1", true, false, 255, ""},
        {"character volume", [] { setting(SETTING_CHARACTER_VOLUME + 2) = 128; }, "XABCY", true,
         false, 20, ""},
        {"renamed characters try X first", [] { system_word(S_NAMES_CHANGED) = 1; }, "V1", true,
         true, 255, ""},
        {"later voice folder first", [] {}, "SAME", true, true, 255, ""},
        {"second folder left out", [] { setting(SETTING_SKIP_SECOND_VOICE_ARCHIVE) = 1; }, "SAME",
         true, false, 255, ""},
        {"named switch", [] { setting(SETTING_NAMED_VOICE_OFF + 3) = 1; }, "V1", false, false, 0,
         ""},
        {"character off", [] { setting(SETTING_CHARACTER_VOICE_OFF_MASK) = 4; }, "ABC01", false,
         false, 0, ""},
        {"voices off", [] { setting(SETTING_VOICE_OFF) = 1; }, "V1", false, false, 0, ""},
        {"missing", [] {}, "NOPE", false, false, 0, "CV: NOPE" + kMissing},
        {"outside the folder", [] {}, "..\\V1", false, false, 0, "CV: ..\\V1" + kMissing},
        {"separator", [] {}, "vk_cv/V1", false, false, 0, "CV: vk_cv/V1" + kMissing},
    };
    // Names are matched without regard to case ("v1" plays V1.ogg). A muted voice is refused
    // before any lookup, so the absent ABC01 produces no report.
    for (const Case& c : cases) {
        SetUp();
        names();
        c.setup();
        play_voice(c.name);
        EXPECT_EQ(is_voice_playing(), c.plays) << c.what;
        if (c.plays) {
            EXPECT_EQ(level(sound_channels.voice), att(c.volume)) << c.what;
        }
        wait_ms(300);
        EXPECT_EQ(is_voice_playing(), c.long_one) << c.what;
        EXPECT_EQ(reports, c.report.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{c.report})
            << c.what;
        reports.clear();
    }

    // A muted voice leaves the one playing; an empty name stops it; stop_voice takes 1 ms.
    SetUp();
    names();
    // With switch 3 off, "V1" is refused and the long V1X keeps playing; an empty name then stops
    // the voice and sets the handle to -1.
    play_voice("V1X");
    setting(SETTING_NAMED_VOICE_OFF + 3) = 1;
    play_voice("V1");
    EXPECT_TRUE(is_voice_playing());
    setting(SETTING_NAMED_VOICE_OFF + 3) = 0;
    play_voice("");
    EXPECT_EQ(sound_channels.voice, -1);
    play_voice("V1X");
    // stop_voice moves the virtual clock forward by exactly 1 ms.
    const uint32_t before = kit_state.virtual_now;
    stop_voice();
    EXPECT_EQ(kit_state.virtual_now - before, 1u);
    EXPECT_EQ(sound_channels.voice, -1);
    EXPECT_TRUE(reports.empty());
}

// B is only in vk_se3, which is prefix 2. At effect volume 0 the request is ignored and the
// playing effect continues. A missing name stops the current effect and reports it. fade_out_se
// takes 33 ms of virtual time.
TEST_F(SoundChannelTest, SoundEffectRules) {
    sound("vk_se/A.ogg", 1000);
    sound("vk_se3/B.ogg", 1000);
    play_se("A");
    EXPECT_TRUE(is_se_playing());
    const int a = sound_channels.sound_effect;
    setting(SETTING_SE_VOLUME) = 0;
    play_se("B");
    EXPECT_EQ(sound_channels.sound_effect, a);  // volume 0: the current one goes on
    setting(SETTING_SE_VOLUME) = 128;
    play_se("B");
    EXPECT_NE(sound_channels.sound_effect, a);
    // At effect volume 128, the expected level is the attenuation of entry 15 of the curve table.
    EXPECT_EQ(level(sound_channels.sound_effect), att(VOLUME_CURVE[15]));
    play_se("GONE");
    EXPECT_EQ(sound_channels.sound_effect, -1);
    EXPECT_EQ(reports, std::vector<std::string>{"SE: GONE" + kMissing});
    play_se("A");
    const uint32_t before = kit_state.virtual_now;
    fade_out_se();
    EXPECT_EQ(kit_state.virtual_now - before, 33u);
    EXPECT_FALSE(is_se_playing());

    // A system sound is not restarted while the last one plays.
    sound("vk_se/SSE05.ogg", 200);
    play_system_se(SYSTEM_SOUND_OPEN);
    const int first = sound_channels.system_sound;
    ASSERT_GE(first, 0);
    play_system_se(SYSTEM_SOUND_OPEN);
    EXPECT_EQ(sound_channels.system_sound, first);
    // The 200 ms system sound has ended by now, so a third request opens a new, higher handle.
    wait_ms(300);
    play_system_se(SYSTEM_SOUND_OPEN);
    EXPECT_GT(sound_channels.system_sound, first);
}

TEST_F(SoundChannelTest, OggMusicPlaysOnceFadesAndStops) {
    const std::vector<uint8_t> ogg = test::tone_ogg(500);
    dir.write("vk_ogm.vsk", ogg);
    ArchiveIndex& ogm = archive_state.ogm;
    ogm.file_name = "vk_ogm.vsk";
    for (const char* name : {"BGM03", "BGM04"}) {
        ogm.names.add(name);
        ogm.offsets.push_back(0);
        ogm.sizes.push_back(static_cast<uint32_t>(ogg.size()));
    }
    ogm.file_size = static_cast<int64_t>(ogg.size());
    // Loop point for music 3; music 4 has none, and the test later relies on that when
    // S_MUSIC_ONCE is set.
    config.bgm_loop_points[2] = 250;

    play_bgm(3);
    const int music = sound_channels.music;
    ASSERT_GE(music, 0);
    EXPECT_EQ(system_word(S_MUSIC_NUMBER), 3);
    EXPECT_TRUE(file_exists(dir.file("BGM03.ogg")));
    play_bgm(3);
    EXPECT_EQ(sound_channels.music, music);
    // The 500 ms tone is still playing after 2000 ms because it loops.
    wait_ms(2000);
    EXPECT_EQ(dxlib_check_sound_playing(music), 1);  // looping

    // The music number clears at once. The fade runs for 100 frames: at frame 50 the level is the
    // curve of half of 255, the handle survives frame 99, and at frame 100 it is freed and the
    // extracted file is deleted.
    fade_out_bgm(30);
    EXPECT_EQ(system_word(S_MUSIC_NUMBER), 0);
    frames(50);
    EXPECT_EQ(level(music), att(sound_volume_curve(255 * 1500 / 3000)));
    frames(49);
    EXPECT_EQ(sound_channels.music, music);
    frames(1);
    EXPECT_EQ(sound_channels.music, -1);
    EXPECT_FALSE(file_exists(dir.file("BGM03.ogg")));

    system_word(S_MUSIC_ONCE) = 1;
    play_bgm(4);
    wait_ms(600);
    EXPECT_EQ(dxlib_check_sound_playing(sound_channels.music), 0);
    // Music 0 stops the channel and clears the number.
    play_bgm(0);
    EXPECT_EQ(sound_channels.music, -1);
    EXPECT_EQ(system_word(S_MUSIC_NUMBER), 0);

    // Music off still records the number; no music without the output.
    setting(SETTING_BGM_OFF) = 1;
    play_bgm(3);
    EXPECT_EQ(system_word(S_MUSIC_NUMBER), 3);
    EXPECT_EQ(sound_channels.music, -1);
    setting(SETTING_BGM_OFF) = 0;
    // Without output, play_bgm changes nothing, not even the recorded number, which stays 3.
    sound_channels.sound_ready = false;
    play_bgm(4);
    EXPECT_EQ(system_word(S_MUSIC_NUMBER), 3);
}

TEST_F(SoundChannelTest, WadyMusicIsStreamed) {
    // Builds a minimal WADY entry: the tag and header fields making 48 bytes, then 5000 sample
    // bytes set to 1.
    std::vector<uint8_t> entry = {'W', 'A', 'D', 'Y', 0, 1};
    test::put_u16(entry, 1);
    test::put_u32(entry, 1000);
    test::put_u32(entry, 5000);
    for (int i = 0; i < 4; ++i)
        test::put_u32(entry, 0);
    test::put_u16(entry, 1);
    test::put_u16(entry, 1);
    test::put_u32(entry, 1000);
    test::put_u32(entry, 2000);
    test::put_u16(entry, 2);
    test::put_u16(entry, 16);
    entry.resize(48 + 5000, 0x01);
    dir.write("vk_bgm.vsk", entry);
    // Setting wady_music sends play_bgm to the streaming path over archive_state.wady and not to
    // the Ogg archive.
    archive_state.wady_music = 1;
    archive_state.bgm_archive_path = "vk_bgm.vsk";
    archive_state.wady.file_name = "vk_bgm.vsk";
    archive_state.wady.names.add("M05");
    archive_state.wady.offsets.push_back(0);
    archive_state.wady.sizes.push_back(static_cast<uint32_t>(entry.size()));
    archive_state.wady.file_size = static_cast<int64_t>(entry.size());

    play_bgm(5);
    EXPECT_TRUE(wady_stream.active);
    EXPECT_EQ(system_word(S_MUSIC_NUMBER), 5);
    fade_out_bgm(500);
    EXPECT_EQ(system_word(S_MUSIC_NUMBER), 0);
    frames(3);
    EXPECT_FALSE(wady_stream.active);
    play_bgm(5);
    play_bgm(0);
    EXPECT_FALSE(wady_stream.active);
    play_bgm(6);  // absent: silence, but the number is kept
    EXPECT_FALSE(wady_stream.active);
    EXPECT_EQ(system_word(S_MUSIC_NUMBER), 6);
}

TEST_F(SoundChannelTest, LoopSoundsDuckAndFade) {
    sound("vk_se/RAIN.ogg", 200);
    sound("vk_se/WIND.ogg", 200);
    sound("vk_cv/TALK.ogg", 1000);
    setting(SETTING_LOOP_SE_VOLUME) = 200;
    // Slot 2 records the name in loop_se_name; the duck check below expects 200 to fall to 120
    // with ducking 4 while a voice plays.
    play_loop_se("RAIN", 2);
    const LoopSoundSlot& slot = sound_channels.loop_slots[2];
    ASSERT_GE(slot.handle, 0);
    EXPECT_EQ(sound_channels.loop_se_name, "RAIN");
    wait_ms(1000);
    EXPECT_EQ(dxlib_check_sound_playing(slot.handle), 1);
    apply_sound_volumes();
    EXPECT_EQ(level(slot.handle), att(sound_volume_curve(200)));
    system_word(S_LOOP_SE_DUCKING) = 4;
    play_voice("TALK");
    apply_sound_volumes();
    EXPECT_EQ(level(slot.handle), att(sound_volume_curve(120)));

    // 0 ms fades take 2000 / 60 = 33 frames; the fade-out then frees the slot.
    fade_out_loop_se(2, 0);
    frames(33);
    EXPECT_GE(slot.handle, 0);
    frames(1);
    EXPECT_EQ(slot.handle, -1);
    // A fade-in starts at factor 0. It reaches LOOP_FACTOR_FULL on frame 34, and its step then
    // returns to 0.
    fade_in_loop_se("WIND", 4, 0);
    EXPECT_EQ(sound_channels.loop_slots[4].factor, 0);
    frames(33);
    EXPECT_LT(sound_channels.loop_slots[4].factor, LOOP_FACTOR_FULL);
    frames(1);
    EXPECT_EQ(sound_channels.loop_slots[4].factor, LOOP_FACTOR_FULL);
    EXPECT_EQ(sound_channels.loop_slots[4].step, 0);

    // Crossfades alternate between slots 1 and 0.
    crossfade_loop_se("RAIN", 500);
    EXPECT_GT(sound_channels.loop_slots[1].step, 0);
    EXPECT_EQ(sound_channels.crossfade_slot, 1);
    frames(10);
    crossfade_loop_se("WIND", 500);
    EXPECT_LT(sound_channels.loop_slots[1].step, 0);
    EXPECT_GT(sound_channels.loop_slots[0].step, 0);
    EXPECT_EQ(sound_channels.loop_se_name, "WIND");

    // Slot 0 stops every busy slot, 33 ms each; slots beyond the table do nothing.
    play_loop_se("RAIN", 9);
    const uint32_t before = kit_state.virtual_now;
    stop_loop_se(0);
    EXPECT_EQ(kit_state.virtual_now - before, 3 * 33u);
    for (const LoopSoundSlot& s : sound_channels.loop_slots)
        EXPECT_EQ(s.handle, -1);
    EXPECT_EQ(sound_channels.loop_se_name, "");

    play_loop_se("NONE", 3);
    EXPECT_EQ(reports, std::vector<std::string>{"SE: NONE" + kMissing});
    setting(SETTING_LOOP_SE_OFF) = 1;
    play_loop_se("RAIN", 3);
    EXPECT_EQ(sound_channels.loop_slots[3].handle, -1);
}

// The ninth request replaces slot 0 and frees its old handle, so the mixer reports -1 for it.
// Names are stored in upper case. The 100 ms FX is freed on the first frame after it ends, while
// the 1000 ms voices go on.
TEST_F(SoundChannelTest, ExtraVoicesOverlapUpToEight) {
    sound("vk_cv/E.ogg", 1000);
    sound("vk_se/FX.ogg", 100);
    for (int i = 0; i < 8; ++i)
        play_extra_voice("e");
    const int first = sound_channels.extra_voices[0].handle;
    EXPECT_EQ(sound_channels.extra_voices[7].name, "E");
    play_extra_voice("fx");
    EXPECT_NE(sound_channels.extra_voices[0].handle, first);
    EXPECT_EQ(sound_channels.extra_voices[0].name, "FX");
    EXPECT_EQ(dxlib_check_sound_playing(first), -1);
    wait_ms(300);
    frames(1);
    EXPECT_EQ(sound_channels.extra_voices[0].handle, -1);  // finished and freed
    EXPECT_EQ(sound_channels.extra_voices[0].name, "");
    EXPECT_GE(sound_channels.extra_voices[1].handle, 0);
    play_extra_voice("NONE");
    EXPECT_EQ(reports, std::vector<std::string>{"SE: NONE" + kMissing});
}

// update_sound spends 200 ms of virtual time raising the master volume back to 200 before the
// output counts as audible. With SETTING_SOUND_WHEN_INACTIVE set, audible is restored with no
// wait.
TEST_F(SoundChannelTest, BecomingAudibleRaisesTheMasterVolumeStepByStep) {
    sound_channels.audible = false;
    setting(SETTING_MASTER_VOLUME) = 200;
    const uint32_t before = kit_state.virtual_now;
    update_sound();
    EXPECT_EQ(kit_state.virtual_now - before, 200u);
    EXPECT_TRUE(sound_channels.audible);
    EXPECT_EQ(setting(SETTING_MASTER_VOLUME), 200);

    sound_channels.audible = false;
    setting(SETTING_SOUND_WHEN_INACTIVE) = 1;
    update_sound();
    EXPECT_EQ(kit_state.virtual_now - before, 200u);
    EXPECT_TRUE(sound_channels.audible);
}

}  // namespace
}  // namespace vesk
