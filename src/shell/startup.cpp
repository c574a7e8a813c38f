#include "shell/startup.h"

#include "data/archives.h"
#include "data/media.h"
#include "data/saves.h"
#include "platform/error_box.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/input.h"
#include "platform/kit.h"
#include "platform/process.h"
#include "platform/random.h"
#include "platform/registry.h"
#include "platform/sjis.h"
#include "platform/sound.h"
#include "scene/glyph_atlas.h"
#include "scene/message_window.h"
#include "scene/picture_store.h"
#include "scene/rule_sets.h"
#include "scene/sound.h"
#include "screens/backlog.h"
#include "screens/cg_registry.h"
#include "screens/game_hooks.h"
#include "screens/message_box.h"
#include "screens/system_definitions.h"
#include "script/fields.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/font_setup.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/new_game.h"
#include "shell/screen_modes.h"

namespace vesk {

ShellState shell;

// "起動に必要なファイルがみつかりません。"
const char* const kMissingFilesMessage =
    "\x8bN\x93\xae\x82\xc9\x95K\x97v\x82\xc8\x83t\x83@"
    "\x83\x43\x83\x8b\x82\xaa\x82\xdd\x82\xc2\x82\xa9\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x81\x42";
// "全画面モードを解除しました。\n全画面で問題が生じる環境では最大化をご利用ください。"
const char* const kFullScreenResetMessage =
    "\x91S\x89\xe6\x96\xca\x83\x82\x81["
    "\x83h\x82\xf0\x89\xf0\x8f\x9c\x82\xb5\x82\xdc\x82\xb5\x82\xbd\x81\x42"
    "\n"
    "\x91S\x89\xe6\x96\xca\x82\xc5\x96\xe2\x91\xe8\x82\xaa\x90\xb6\x82\xb6\x82\xe9\x8a\xc2\x8b\xab"
    "\x82\xc5\x82\xcd\x8d\xc5\x91\xe5\x89\xbb\x82\xf0\x82\xb2\x97\x98\x97p\x82\xad\x82\xbe\x82\xb3"
    "\x82\xa2\x81\x42";

namespace {

constexpr int kIconResource = 120;

// Shows a start-up failure's message (when it has one) and ends the run.
int32_t fail_start_up(const char* message) {
    if (message != nullptr) show_centered_message(message);
    shell.quit_requested = 1;
    return 1;
}

void prepare_kit() {
    const int32_t width = frame_state.game_width;
    const int32_t height = frame_state.game_height;
    const int32_t policy = config.config_slots[SLOT_WINDOW_POLICY];

    dxlib_set_archive_extension("VSK");
    dxlib_set_graph_mode(width, height, 32, 60);
    dxlib_set_draw_screen(kDrawScreenBack);
    if (policy == WINDOW_POLICY_FIXED)
        dxlib_set_window_size_change_enable(0, 1);
    else
        dxlib_set_window_size_change_enable(1, 1);
    dxlib_set_dialog_box_mode(1);
    dxlib_set_menu_full_screen_hidden(0);
    dxlib_set_window_icon_id(kIconResource);

    screen_modes.window_rate = 1.0;
    if (policy == WINDOW_POLICY_FREE) {
        // A window that would not fit the work area is shrunk to fit.
        const double rate = work_area_window_rate();
        if (rate != 1.0) {
            screen_modes.window_rate = rate;
            dxlib_set_window_extend_rate(rate, -1.0);
        }
    }
    dxlib_change_window_mode(1);
    dxlib_set_always_run(1);
    dxlib_set_window_text(config.window_title);
}

void seed_random_from_clock() {
    DateTime now{};
    dxlib_get_date_time(&now);
    seed_random(
        static_cast<uint32_t>(now.day * 86400 + now.hour * 3600 + now.minute * 60 + now.second));
}

// Every way out ends first what runs beside the main thread and reads what the program is
// about to free: the audio device stops pulling the mix (the sound ends at once), and the
// atlas's cache write is finished.
void end_background_work() {
    close_sound_output();
    finish_font_cache_write();
}

void empty_script_slots() {
    for (ScriptSlot& slot : slot_state.script_slots) {
        slot.string_pool.clear();
        slot.label_names.clear();
        slot.source_lines.clear();
    }
}

}  // namespace

int32_t start_up() {
    seed_random_from_clock();

    dxlib_set_log_output(0);
    dxlib_set_double_start_valid(0);
    if (dxlib_init() == -1) return fail_start_up(nullptr);

    read_refresh_rate();
    dxlib_set_draw_mode(kDrawModeBilinear);

    shell.game_folder = current_folder();
    shell.save_folder = shell.save_folder_override.empty() ? shell.game_folder + "\\save"
                                                           : shell.save_folder_override;
    // A failure shows when saving.
    if (!folder_exists(shell.save_folder)) make_folder(shell.save_folder);
    recover_interrupted_saves();
    remove_registry_temporaries();
    remove_write_temporaries(shell.game_folder, [](std::string_view target) {
        return equals_ignore_case(target, kFontCacheFile);
    });

    load_game(0);
    shell.system_save_read = 1;

    if (dxlib_check_hit_key(kKeyLeftShift) != 0 || dxlib_check_hit_key(kKeyRightShift) != 0) {
        // The way out of a full screen that does not work: the next start is in a window.
        config.screen_mode = 0;
        store_screen_mode(0);
        return fail_start_up(kFullScreenResetMessage);
    }

    if (config.screen_mode != 0) {
        const int32_t mode = config.screen_mode;
        config.screen_mode = 0;
        set_screen_mode(mode);
    }

    shell.temp_folder = normalize_folder_path(make_temp_folder());
    media_state.temp_folder = shell.temp_folder;
    if (shell.temp_folder.empty())
        print_diagnostic("vesk: cannot make a temporary folder (" +
                         from_os_text_for_message(process_state.temp_folder_failure) +
                         "): Ogg music stays silent, a voice of a patch archive gives way to "
                         "the game's own voice of that name, if any, and movies are skipped");
    else
        remove_abandoned_temp_folders();
    shell.exe_folder = executable_folder();
    shell.exe_file_name = executable_file_name();

    init_sound();

    if (open_archives() != 0) return fail_start_up(kMissingFilesMessage);

    clear_backlog();
    empty_script_slots();
    load_system_definitions();

    if (load_script_slot("_start", 0) != 0) return fail_start_up(kMissingFilesMessage);

    create_glyph_work_buffers();
    load_window_graphics();
    set_up_message_font();
    load_cg_registry();

    load_graphic("", nullptr, nullptr);
    rebuild_graphs(REBUILD_PARTIAL);

    frame_loop.game_mode = GAME_MODE_ADVENTURE;
    reset_game_state();
    // Reading the system save removed every sprite, which asked for a capture and with it
    // for a second record at once; the story's first record must run alone.
    script_state.step_again = 0;

    build_debug_font();
    game_hook_start();

    // The picture-existence test answers '#' names from the expanded rule sets.
    archive_state.sprite_rule_set = &rule_sets.sprite_rules;
    archive_state.background_rule_set = &rule_sets.background_rules;
    rule_sets = RuleSets{};
    if (load_script_slot("_sprset", 1) == 0)
        expand_sprite_sets(slot_state.script_slots[1].string_pool, 0);
    if (load_script_slot("_bgset", 1) == 0)
        expand_sprite_sets(slot_state.script_slots[1].string_pool, 1);
    build_rule_set_names();
    return 0;
}

EntryResult enter_program(std::string_view command_line) {
    shell.command_line = to_upper_sjis(command_line);

    int desktop_width = 0, desktop_height = 0;
    dxlib_get_desktop_size(&desktop_width, &desktop_height);
    frame_state.desktop_width = desktop_width;
    frame_state.desktop_height = desktop_height;

    if (!acquire_single_instance()) return EntryResult::ended_early;
    if (load_configuration() != 0) {
        leave_program();
        return EntryResult::ended_early;
    }

    // A desktop the game exactly fills in one direction is played maximised.
    if (desktop_width == frame_state.game_width || desktop_height == frame_state.game_height)
        config.screen_mode = 2;

    prepare_kit();
    build_window_menu(1);
    start_up();
    dxlib_set_restore_graph_callback(on_graphics_restored);
    return EntryResult::run;
}

void exit_program() {
    end_background_work();
    finish_debug_log();
    if (config.screen_mode == SCREEN_MODE_FULL) {
        set_screen_mode(SCREEN_MODE_WINDOW);
        // The next start returns to full screen.
        store_screen_mode(SCREEN_MODE_FULL);
    }
    // A run that never read the system save file must not overwrite it with blanks.
    if (shell.system_save_read != 0) save_game(0);
    // No taskbar was hidden here: the maximised mode never covers the desktop's panels.
    dxlib_end();
    remove_temp_folder();
    leave_program();
}

void leave_program() {
    release_single_instance();
}

void show_exception(const std::exception* error) {
    const auto* engine_error = dynamic_cast<const EngineError*>(error);
    show_error_box(config.window_title.empty() ? std::string_view("vesk") : config.window_title,
                   engine_error != nullptr ? engine_error->what() : "");
}

int win_main(std::string_view command_line) {
    try {
        if (enter_program(command_line) == EntryResult::ended_early) return 0;
        while (shell.quit_requested == 0) {
            if (run_frame_loop_pass() != 0) break;
        }
        exit_program();
    } catch (const std::exception& error) {
        end_background_work();
        show_exception(&error);
    } catch (...) {
        end_background_work();
        show_exception(nullptr);
    }
    return 0;
}

}  // namespace vesk
