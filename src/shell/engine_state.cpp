/*
 * Frees the soft images, graphs, sounds and stream buffer held in the engine modules' global
 * states, then puts each state back to its default-constructed value, so the engine stands as at
 * program start. The order is fixed: the font cache write is finished first, the handles are freed
 * while the states still hold them, and only then are the states restarted. The report observer
 * and maintenance-build hook are cleared and the atlas cache writer restored alongside.
 */
#include "shell/engine_state.h"

#include <span>

#include "data/archive_images.h"
#include "data/archives.h"
#include "data/media.h"
#include "data/saves.h"
#include "platform/files.h"
#include "platform/graphs.h"
#include "platform/sound.h"
#include "scene/choices.h"
#include "scene/glyph_atlas.h"
#include "scene/image_ops.h"
#include "scene/layers.h"
#include "scene/message_pages.h"
#include "scene/message_text.h"
#include "scene/message_window.h"
#include "scene/objects.h"
#include "scene/picture_store.h"
#include "scene/renderer.h"
#include "scene/rule_sets.h"
#include "scene/snapshot.h"
#include "scene/sound.h"
#include "scene/sprites.h"
#include "scene/transitions.h"
#include "scene/wady_stream.h"
#include "screens/backlog.h"
#include "screens/cg_registry.h"
#include "screens/dictionary.h"
#include "screens/font_chooser.h"
#include "screens/gallery_viewer.h"
#include "screens/map_screen.h"
#include "screens/panels.h"
#include "screens/save_load.h"
#include "screens/settings.h"
#include "screens/staff_roll.h"
#include "screens/system_definitions.h"
#include "screens/system_menu.h"
#include "screens/view_definition.h"
#include "script/calls.h"
#include "script/compiler/compiler.h"
#include "script/interpreter.h"
#include "script/slots.h"
#include "script/variables.h"
#include "shell/config.h"
#include "shell/debug_font.h"
#include "shell/diagnostics.h"
#include "shell/font_setup.h"
#include "shell/frame_loop.h"
#include "shell/frame_state.h"
#include "shell/input.h"
#include "shell/screen_modes.h"
#include "shell/startup.h"

namespace vesk {

namespace {

// Every module's pictures are freed here rather than by the modules' close functions: those
// also play sounds, write settings and move between screens, which a reset must not do.
// Borrowed soft images (the picture cache's) are left to their owner.

void free_images(std::span<int32_t> images) {
    // Walks the module's own array in place; emptying or resizing the array is left to the restart
    // that follows.
    for (int32_t& image : images)
        free_image(image);
}

void free_graphs(std::span<int32_t> graphs) {
    for (int32_t& graph : graphs)
        free_graph(graph);
}

// The screens keep many pictures as a soft image with a matching graph; both handles of the pair
// go together.
void free_picture(int32_t& image, int32_t& graph) {
    free_graph(graph);
    free_image(image);
}

// -1 marks an empty channel, so freeing an empty one does nothing, and resetting the handle keeps
// a second pass from deleting it again.
void free_sound(int& handle) {
    if (handle != -1) dxlib_delete_sound(handle);
    handle = -1;
}

void free_scene_pictures() {
    PictureStore& store = picture_store;
    // The graphic cache slots hold soft images, while the three part caches below hold only
    // graphs, so each kind is freed with its own call.
    for (GraphicCacheSlot& slot : store.graphic_cache.slots)
        free_image(slot.soft_image);
    for (PartCache* cache : {&store.background_parts, &store.sprite_bodies, &store.sprite_parts})
        for (PartCacheSlot& slot : cache->slots)
            free_graph(slot.graph);

    // The layer's source_picture is not freed: it is the picture cache's, borrowed, and the
    // cache's own slots were freed above.
    free_graph(layers.background.graph);
    free_image(layers.background.solid_picture);
    free_picture(layers.zoom.picture, layers.zoom.graph);
    for (LargeBackgroundEntry& entry : layers.zoom.cache)
        free_image(entry.soft_image);
    free_graph(layers.overlay.graph);

    free_graphs(scene_objects.graphs);
    free_graph(face_picture.base_graph);
    free_graph(face_picture.part_graph);
    // The glyph sprites are freed through their own module's function.
    free_glyph_sprites();

    MessageWindowState& w = message_window;
    for (int32_t* image :
         {&w.window_image, &w.second_window_image, &w.face_frame_image, &w.name_plate_image,
          &w.click_wait_image, &w.parts_image, &w.choice_plate_image, &w.choice_plate_hover_image})
        free_image(*image);
    free_images(w.backlog_images);
    // A quick button owns both graphs and soft images, one array of each.
    for (QuickButton& button : w.quick_buttons) {
        free_graphs(button.graphs);
        free_images(button.images);
    }
    MessageWindowGraphs& g = window_graphs;
    for (int32_t* graph :
         {&g.window, &g.second_window, &g.face_frame, &g.name_plate, &g.name_text, &g.click_wait})
        free_graph(*graph);
    free_image(g.name_text_image);
    free_picture(g.text_layer_image, g.text_layer_graph);

    ChoiceMenu& c = choice_menu;
    free_graph(c.plate_graph);
    free_graph(c.hover_plate_graph);
    // Each of the CHOICE_MENU_ENTRIES entries owns its own arrays of text graphs and text images.
    for (int32_t i = 0; i < CHOICE_MENU_ENTRIES; ++i) {
        free_graphs(c.text_graphs[i]);
        free_images(c.text_images[i]);
    }
    free_picture(c.map_base_image, c.map_base_graph);
    free_picture(c.map_hover_image, c.map_hover_graph);
    free_picture(c.map_third_image, c.map_third_graph);

    free_image(transitions.mask_soft_image);
    free_graph(transitions.rule_graph);
    free_graph(transitions.capture);
    free_image(snapshot.screen_snapshot);
    // A movie goes with its graph.
    free_graph(renderer.movie_graph);
    free_graph(renderer.panic_graph);
}

void free_scene_sounds() {
    SoundChannels& s = sound_channels;
    for (int* handle : {&s.voice, &s.sound_effect, &s.music, &s.system_sound})
        free_sound(*handle);
    for (LoopSoundSlot& slot : s.loop_slots)
        free_sound(slot.handle);
    for (ExtraVoice& voice : s.extra_voices)
        free_sound(voice.handle);
    // The stream buffer is stopped before it is released; the buffer field is left as it is here
    // and returns to its default when wady_stream is restarted.
    if (wady_stream.buffer != -1) {
        stop_stream_buffer(wady_stream.buffer);
        release_stream_buffer(wady_stream.buffer);
    }
}

void free_viewer_picture(ViewerPicture& p) {
    free_picture(p.soft_image, p.graph);
}

void free_screen_pictures() {
    BacklogScreen& b = backlog_screen;
    free_picture(b.base_image, b.base_graph);
    free_picture(b.text_image, b.text_graph);
    free_graphs(b.button_graphs);

    DictionaryScreen& d = dictionary_screen;
    free_picture(d.base_image, d.base_graph);
    free_picture(d.entry_image, d.entry_graph);
    free_picture(d.text_image, d.text_graph);
    free_graphs(d.hover_graphs);
    free_images(d.hover_images);

    free_picture(font_chooser.picture, font_chooser.graph);
    free_picture(system_menu.picture, system_menu.graph);

    // These viewer pictures are image and graph pairs, while viewer.full holds only a graph.
    for (ViewerPicture* p : {&viewer.base, &viewer.hover, &viewer.third, &viewer.plate,
                             &viewer.plate2, &viewer.digits, &viewer.count_font, &viewer.caption})
        free_viewer_picture(*p);
    free_graph(viewer.full.graph);
    for (ViewerPicture& p : viewer.chars.pictures)
        free_viewer_picture(p);
    for (ViewerPicture& p : viewer.chars.panels)
        free_viewer_picture(p);

    MapScreenState& m = map_screen;
    free_picture(m.base_image, m.base_graph);
    free_graphs(m.picture_graphs);
    free_images(m.pictures);

    PanelState& p = panel_state;
    free_picture(p.background, p.background_graph);
    free_picture(p.panel, p.panel_graph);
    free_graphs(p.button_graphs);
    free_images(p.buttons);
    free_picture(p.text_image, p.text_graph);

    SaveScreenState& s = save_screen;
    free_graphs(s.panel_graphs);
    free_images(s.panels);
    free_picture(s.preview, s.preview_graph);
    free_picture(s.latest_mark, s.latest_mark_graph);
    free_graphs(s.picture_graphs);
    free_images(s.pictures);

    free_graphs(config_screen.graphs);
    free_images(config_screen.pictures);

    // Staff roll lines own a picture pair each, while its pictures own only a graph.
    for (StaffRollLine& line : staff_roll.lines)
        free_picture(line.soft_image, line.graph);
    for (StaffRollPicture& picture : staff_roll.pictures)
        free_graph(picture.graph);
}

// Assigning a fresh State gives every member its default initializer and destroys container
// contents, but handles stored in it are dropped, not freed, which is why the free functions run
// first.
template <class State>
void restart(State& state) {
    state = State{};
}

}  // namespace

void reset_engine_state() {
    // Background work ends before what it reads goes: the atlas's cache write is finished
    // (the atlas is whole, so the file is too) before the atlas restarts below.
    finish_font_cache_write();

    // These must come before any restart: once a state is reset its handles are gone and the
    // platform stores would keep those pictures and sounds for good.
    free_scene_pictures();
    free_scene_sounds();
    free_screen_pictures();

    restart(config);
    // Emptying the debug font makes debug_glyph return null until build_debug_font runs again.
    restart(debug_font);
    restart(font_setup);
    restart(frame_loop);
    restart(frame_state);
    restart(input_poll);
    restart(screen_modes);
    restart(shell);
    // A test that needs the observer sets it again after the reset.
    set_report_observer(nullptr);

    restart(archive_images);
    restart(archive_state);
    restart(media_state);
    restart(save_state);

    restart(vars);
    restart(read_check_state);
    restart(slot_state);
    restart(call_stack);
    restart(script_state);
    restart(command_state);
    restart(source_table);
    restart(compiler_state);
    maintenance_build = nullptr;

    restart(choice_menu);
    restart(glyph_atlas);
    // The writer is a separate global that restart(glyph_atlas) does not touch, so it is put back
    // to write_os_file_atomic here.
    font_cache_writer = write_os_file_atomic;
    restart(layers);
    restart(message_pages);
    restart(message_text);
    restart(message_window);
    restart(window_fade);
    restart(window_graphs);
    restart(scene_objects);
    restart(quake);
    restart(face_picture);
    restart(picture_store);
    restart(renderer);
    restart(rule_sets);
    restart(snapshot);
    restart(sound_channels);
    restart(sprites);
    restart(transitions);
    restart(wady_stream);

    restart(backlog_screen);
    restart(history_rewind);
    // backlog_position is a plain global rather than a state struct, so it is zeroed directly.
    backlog_position = 0;
    restart(cg_registry);
    restart(dictionary_screen);
    restart(font_chooser);
    restart(viewer);
    restart(map_screen);
    restart(panel_state);
    restart(save_screen);
    restart(config_screen);
    restart(staff_roll);
    restart(system_definitions);
    restart(screen_state);
    restart(system_menu);
    restart(view_definition);
}

}  // namespace vesk
