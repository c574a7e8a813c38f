#include "tools/name_check.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "data/archives.h"
#include "data/media.h"
#include "platform/encoding.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "scene/message_text.h"
#include "scene/rule_sets.h"
#include "scene/sound.h"
#include "script/fields.h"
#include "script/records.h"
#include "script/slots.h"

namespace vesk {

namespace {

// What a name of BG, SPR or FACE draws - a picture, or a '#' definition of its lines - and
// what the player meets where a piece is missing.
struct Drawing {
    const char* what;         // the definition's kind
    bool background;          // a definition of _bgset (else of _sprset)
    int32_t lines;            // lines the reader takes after the '#' line
    const char* drawn;        // a picture name the game lacks
    const char* undefined;    // a definition the game lacks
    const char* base;         // the first line's picture
    const char* base_effect;  // that picture missing
    const char* part_effect;  // another line's picture missing
    bool empty_base_warned;   // an empty first line draws nothing
};

// A background's base is its whole first line; its pictures lose the gallery's mark as
// names do.
constexpr Drawing kBackground{.what = "background",
                              .background = true,
                              .lines = 10,  // the base and nine parts
                              .drawn = "no background is drawn",
                              .undefined = "the background stays as it was",
                              .base = "base",
                              .base_effect = "nothing is drawn under its parts",
                              .part_effect = "that part is not drawn",
                              .empty_base_warned = false};
constexpr Drawing kSprite{.what = "sprite",
                          .background = false,
                          .lines = 7,  // the body and six parts
                          .drawn = "no sprite is drawn in its place",
                          .undefined = "no sprite is drawn from it",
                          .base = "body",
                          .base_effect = "no sprite is drawn from it",
                          .part_effect = "that part is not drawn",
                          .empty_base_warned = true};
constexpr Drawing kFace{.what = "face",
                        .background = false,
                        .lines = 2,  // the base and one part
                        .drawn = "no face is drawn",
                        .undefined = "no face is drawn",
                        .base = "base",
                        .base_effect = "the face is not drawn (its part is)",
                        .part_effect = "the face's part is not drawn",
                        .empty_base_warned = false};

// Scripts that start-up and the screens read as definition texts: never run as a story.
constexpr std::string_view kDefinitionScripts[] = {
    "_DEF", "_SYS_MES", "_SYSTEM", "_VIEW", "_MAP", "MAPCTRL", "MON_DIC", "_SPRSET", "_BGSET"};

constexpr const char* kPictureFolders = "pictures/, jpeg/ or a patch folder";

bool picture_exists(std::string_view name) {
    ArchiveEntry e;
    return find_archive_picture(name, e);
}

// With the gallery's mark on (V900), a trailing '_' is dropped before the lookup: which of
// the two spellings is looked up is the player's run, so either will do.
template <typename Exists>
bool exists_either_way(const std::string& name, Exists&& exists) {
    if (exists(name)) return true;
    return ends_with_ignore_case(name, "_") && exists(name.substr(0, name.size() - 1));
}

// Where the engine's voice and sound-effect loading look, without loading.
bool voice_exists(const std::string& name) {
    if (name_leaves_folder(name)) return false;
    ArchiveEntry e;
    if (find_append_entry(media_name(name), APPEND_OGG, e)) return true;
    return std::ranges::any_of(voice_files(name), file_exists);
}

bool se_exists(const std::string& name) {
    return !name_leaves_folder(name) && std::ranges::any_of(sound_effect_files(name), file_exists);
}

std::string numbered(const char* format, int32_t n) {
    char name[32];
    std::snprintf(name, sizeof name, format, n);
    return name;
}

// Loads the compiled script the engine finds under `name` into `slot`, as a jump would;
// false when it finds none or cannot load it.
bool load_script(const std::string& name, ScriptSlot& slot, ArchiveEntry& entry) {
    if (!find_compiled_script(name, entry)) return false;
    try {
        const std::vector<uint8_t> bytes = read_archive_entry(entry);
        return load_compiled_entry(bytes.data(), bytes.size(), slot);
    } catch (const std::exception&) {
        return false;
    }
}

class NameCheck {
  public:
    explicit NameCheck(bool from_sources) : from_sources_(from_sources) {}

    std::vector<std::string> run() {
        std::set<std::string> names;
        for (const ArchiveIndex& index : archive_state.script)
            for (const std::string& n : index.names.items)
                names.insert(n);
        for (int i = 1; i <= 9; ++i) {
            const ArchiveIndex& index = archive_state.append[i];
            for (size_t k = 0; k < index.names.items.size() && k < index.kinds.size(); ++k)
                if (index.kinds[k] == APPEND_SCRIPT) names.insert(index.names.items[k]);
        }
        for (std::string_view d : kDefinitionScripts)
            names.erase(std::string(d));
        for (const std::string& name : names)
            check_script(name);
        return std::move(out_);
    }

    ScriptSounds sounds;  // every sound name met

  private:
    bool from_sources_;
    std::vector<std::string> out_;
    std::set<std::string> said_;
    // Labels of each script looked up so far; none for a script the engine cannot load.
    std::map<std::string, std::optional<StringList>> labels_;
    std::unique_ptr<ScriptSlot> slot_ = std::make_unique<ScriptSlot>();
    std::string file_;
    int32_t line_ = 0;

    const std::optional<StringList>& labels_of(const std::string& name) {
        auto found = labels_.find(name);
        if (found != labels_.end()) return found->second;
        auto slot = std::make_unique<ScriptSlot>();
        ArchiveEntry entry;
        std::optional<StringList> labels;
        if (load_script(name, *slot, entry)) labels = std::move(slot->label_names);
        return labels_.emplace(name, std::move(labels)).first->second;
    }

    void warn(const std::string& what) {
        const std::string line =
            file_ + ":" + std::to_string(line_ + 1) + ": " + cp932_to_utf8_escaped(what);
        if (said_.insert(line).second) out_.push_back(line);
    }

    void check_script(const std::string& name) {
        ArchiveEntry entry;
        if (!load_script(name, *slot_, entry)) return;
        if (entry.family == ArchiveFamily::append) {
            // Patch archive N was built from the folder appendN/.
            int n = 9;
            while (n > 1 && archive_state.append[n].file_name != entry.archive)
                --n;
            file_ = "append" + std::to_string(n) + "/" + cp932_to_utf8_escaped(name) + ".CMP";
        } else {
            file_ = cp932_to_utf8_escaped(name) + (from_sources_ ? ".S" : ".CMP");
        }
        labels_.emplace(name, slot_->label_names);
        const ScriptSlot& s = *slot_;
        ScriptRecord r;
        for (int32_t pos = 0; read_script_record(s.code, s.code_size, pos, r); pos = r.next()) {
            line_ = r.source_line;
            // Read as the interpreter reads them, never past the record.
            CodeReader in{s.code, r.next(), r.operands()};
            check_record(name, r.kind, in);
        }
    }

    // A text operand; none when the record ends first, as for the interpreter.
    std::string text(CodeReader& in) const {
        const uint16_t index = in.u16();
        return in.overrun ? std::string() : slot_->string_pool.at(index);
    }

    // Whether any picture of the game is a background's save thumbnail ("THM1_" + its name).
    static bool thumbnails_of_backgrounds() {
        auto holds = [](const ArchiveIndex& index) {
            for (const std::string& n : index.names.items)
                if (n.rfind("THM1_", 0) == 0) return true;
            return false;
        };
        if (holds(archive_state.jpeg)) return true;
        for (const ArchiveIndex& index : archive_state.graphics)
            if (holds(index)) return true;
        for (const ArchiveIndex& index : archive_state.append)
            if (holds(index)) return true;
        return false;
    }

    void check_record(const std::string& script, uint8_t kind, CodeReader& in) {
        switch (kind) {
            case KIND_TEXT:
                check_tags(text(in));
                return;
            case OP_BG:
            case OP_BGKEEP:
                in.u8();
                background(text(in));
                return;
            case OP_SPR: {
                in.u8();
                const int count = in.u8();
                for (int i = 0; i < count; ++i)
                    sprite(text(in));
                return;
            }
            case OP_CHAR:
                in.u8();
                picture(text(in), "no sprite is placed");
                return;
            case OP_FACE:
                in.u8();
                face(text(in));
                return;
            case OP_OVR: {
                in.u8();
                const std::string name = text(in);
                // "OFF" takes the overlay away and "S" with four colour characters is a colour.
                if (name != "OFF" && !(name.size() == 5 && name[0] == 'S'))
                    picture(name, "the overlay stays as it was");
                return;
            }
            case OP_OBJ_SET:
                in.u8();
                picture(to_upper_sjis(text(in)), "the object is not drawn");
                return;
            case OP_SCROLL:
                picture(text(in), "nothing scrolls");
                return;
            case OP_MASK:
                picture(text(in),
                        "the wipes through the mask (transitions 5-10) show the new scene at "
                        "once");
                return;
            case OP_MFADE:
                in.i16();
                picture(text(in), "no fade: the new scene shows at once");
                return;
            case OP_CHG_TW:
                picture(text(in), "the window has no picture: its text shows alone");
                return;
            case OP_SAVE_THMB:
                // A background's own "thm1_" picture is taken first.
                picture(text(in), thumbnails_of_backgrounds()
                                      ? "a save made after it has a blank thumbnail, "
                                        "unless its background has a thm1_ picture"
                                      : "a save made after it has a blank thumbnail");
                return;
            case OP_CV:
                voice(text(in));
                return;
            case OP_SE:
                sound_effect(text(in), "no sound is heard");
                return;
            case OP_SELOOP: {
                const std::string name = text(in);
                if (name != "0") sound_effect(name, "no loop sound is heard");
                return;
            }
            case OP_LPSEFI:
            case OP_LPSEXF:
                sound_effect(text(in), "no loop sound is heard");
                return;
            case OP_MULTI: {
                const std::string name = text(in);
                note(sounds.voices, name);
                if (!name.empty() && !voice_exists(name) && !se_exists(name))
                    warn("no voice or sound effect " + name +
                         " in voice/, se/ or a patch folder: no sound is heard");
                return;
            }
            case OP_MUSIC:
                music(in.i16());
                return;
            case OP_ANIM:
                movie(text(in));
                return;
            case OP_JUMP: {
                const bool chain = in.u8() != 0;
                jump(text(in), chain ? "CHAIN" : "JMP");
                return;
            }
            case OP_CALL:
                jump(text(in), "CALL");
                return;
            case OP_GO: {
                const std::string label = text(in);
                const std::optional<StringList>& labels = labels_of(script);
                if (labels && labels->index_of(label) < 0)
                    warn("GO " + label + ": no label " + label +
                         " in this script: the script goes on at its next line");
                return;
            }
            default:
                return;
        }
    }

    // The voice, sound, background and face tags of a message text, as typing runs them.
    void check_tags(const std::string& t) {
        // A name placeholder puts a player's name into the text: its tags are made in play.
        for (size_t i = 0; i < t.size(); i += char_length(t, i))
            if (name_placeholder_length(t, i) != 0) return;
        for (size_t i = 0; i < t.size();) {
            if (t[i] != '[') {
                i += char_length(t, i);
                continue;
            }
            const TextTag found = text_tag_at(t, i);
            if (!found.body.empty()) tag(std::string(found.body));
            i = found.end;
        }
    }

    void tag(const std::string& tag_text) {
        if (tag_text[0] == '~' || tag_text[0] == '=') return;
        const std::string upper = to_upper_sjis(tag_text);
        const size_t blank = find_char(upper, ' ');
        if (blank == std::string::npos) return;
        const std::string command = upper.substr(0, blank);
        const std::string argument = upper.substr(blank + 1);
        if (command == "CV") voice(argument);
        if (command == "SE") sound_effect(argument, "no sound is heard");
        if (command == "BG") background(argument);
        if (command == "FACE") face(argument);
    }

    void picture(const std::string& name, const char* effect) {
        if (!name.empty() && !picture_exists(name))
            warn("no picture " + name + " in " + kPictureFolders + ": " + effect);
    }

    // A layer line of a definition: its picture, named with the definition. Background
    // lines lose the gallery's mark as the names do (`marked`); sprite and face lines not.
    void layer(const std::string& definition, const std::string& name, const char* what,
               const char* effect, bool marked) {
        if (!name.empty() &&
            !(marked ? exists_either_way(name, picture_exists) : picture_exists(name)))
            warn(definition + ": no " + what + " picture " + name + " in " + kPictureFolders +
                 ": " + effect);
    }

    // The lines of a definition, with the gallery mark either way; false when there is none.
    static bool definition(const StringList& rules, const std::string& name, int32_t lines,
                           std::vector<std::string>& out) {
        return exists_either_way(
            name, [&](const std::string& n) { return find_rule_definition(rules, n, lines, out); });
    }

    void background(const std::string& name) {
        if (!name.empty() && name[0] == 'S' && (name.size() == 4 || name.size() == 5))
            return;  // a colour
        drawing(name, kBackground);
    }

    void sprite(const std::string& name) {
        if (name != "-") drawing(name, kSprite);  // "-": the sprite shown stays
    }

    void face(const std::string& name) { drawing(to_upper_sjis(name), kFace); }

    void drawing(const std::string& name, const Drawing& d) {
        if (name.empty()) return;
        if (name[0] != '#') {
            if (!exists_either_way(name, picture_exists))
                warn("no picture " + name + " in " + kPictureFolders + ": " + d.drawn);
            return;
        }
        std::vector<std::string> lines;
        if (!definition(d.background ? rule_sets.background_rules : rule_sets.sprite_rules, name,
                        d.lines, lines)) {
            warn(std::string("no ") + d.what + " definition " + name + " in " +
                 (d.background ? "_bgset" : "_sprset") + ": " + d.undefined);
            return;
        }
        for (size_t j = 0; j < lines.size(); ++j) {
            const std::string picture =
                j == 0 && d.background ? lines[j] : get_list_field(lines[j], 0);
            if (j == 0 && picture.empty() && d.empty_base_warned)
                warn(name + ": its " + d.base + " line is empty: " + d.undefined);
            else
                layer(name, picture, j == 0 ? d.base : "part",
                      j == 0 ? d.base_effect : d.part_effect, d.background);
        }
    }

    // Compiled names are upper-cased already; a hand-made script's may not be.
    static void note(std::set<std::string>& names, const std::string& name) {
        if (!name.empty()) names.insert(to_upper_sjis(name));
    }

    void voice(const std::string& name) {
        note(sounds.voices, name);
        if (!name.empty() && !voice_exists(name))
            warn("no voice " + name + " in voice/ or a patch folder: no voice is heard");
    }

    void sound_effect(const std::string& name, const char* effect) {
        note(sounds.sound_effects, name);
        if (!name.empty() && !se_exists(name))
            warn("no sound effect " + name + " in se/: " + effect);
    }

    void music(int32_t n) {
        if (n <= 0) return;  // 0 stops the music, a negative number fades it out
        const std::string number = std::to_string(n);
        ArchiveEntry e;
        if (archive_state.wady_music != 0) {
            const std::string name = numbered("M%02d", n);
            if (!find_archive_entry(archive_state.wady, name, e))
                warn("MUSIC " + number + ": no music " + name + " (wady/" + number +
                     ".wady): silence, the music before it stops");
            return;
        }
        const std::string name = numbered("BGM%02d", n);
        if (!find_archive_entry(archive_state.ogm, name, e))
            warn("MUSIC " + number + ": no music " + name + " (music/" + number +
                 ".ogg): silence, the music before it stops");
    }

    void movie(std::string name) {
        if (!name.empty() && name[0] == '#') name.erase(0, 1);
        ArchiveEntry e;
        if (name.empty() || (!name_leaves_folder(name) &&
                             find_archive_entry(archive_state.movie, media_name(name), e)))
            return;
        warn("no movie " + name +
             " in movies/: no movie plays (the voice and sound effect stop) and the script "
             "goes on at its next line");
    }

    void jump(const std::string& target, const char* command) {
        const size_t colon = find_char(target, ':');
        const std::string script = target.substr(0, colon);
        const std::string label = colon == std::string::npos ? "" : target.substr(colon + 1);
        const std::optional<StringList>& labels = labels_of(script);
        const std::string head = std::string(command) + " " + target + ": ";
        if (!labels) {
            warn(head + "no script " + (script.empty() ? "(the target names none)" : script) +
                 " in scripts/ or a patch folder: nothing happens, the script goes on at its "
                 "next line");
        } else if (!label.empty() && labels->index_of(label) < 0) {
            warn(head + "script " + script + " has no label " + label + ": " + script +
                 " runs from its first line");
        }
    }
};

}  // namespace

std::vector<std::string> check_script_names(std::string_view game_folder, bool from_sources,
                                            ScriptSounds* sounds) {
    const std::string previous = current_folder();
    if (!set_current_folder(game_folder)) return {};
    // The engine's own tables are borrowed and given back as they were.
    const ArchiveState archives = archive_state;
    const RuleSets rules = rule_sets;
    std::vector<std::string> out;
    if (open_archives() == 0) {
        rule_sets.sprite_rules.clear();
        rule_sets.background_rules.clear();
        auto slot = std::make_unique<ScriptSlot>();
        for (int which = 0; which < 2; ++which) {
            ArchiveEntry entry;
            if (load_script(which == 0 ? "_SPRSET" : "_BGSET", *slot, entry))
                expand_sprite_sets(slot->string_pool, which);
        }
        NameCheck check(from_sources);
        out = check.run();
        if (sounds != nullptr) *sounds = std::move(check.sounds);
    }
    archive_state = archives;
    rule_sets = rules;
    set_current_folder(previous);
    return out;
}

}  // namespace vesk
