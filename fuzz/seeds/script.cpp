// Writes the seed corpora of the script group's fuzz targets under argv[1]: stories and
// definition texts compiled by our own compiler, and script sources for the compiler.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../script_support.h"
#include "platform/files.h"
#include "platform/sjis.h"
#include "script/compiler/compiler.h"

namespace {

namespace fs = std::filesystem;
using vesk::fuzz::Bytes;

// Creates the file's parent folders first, so each corpus folder (script_run, script_compiler,
// definitions, dictionary) exists before its first seed is written; an existing file is replaced.
void write(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

Bytes bytes_of(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// Reads in binary, so Shift-JIS bytes and line ends reach the compiler unchanged; a file that
// cannot be opened gives an empty string.
std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Compiles the source text with the given global macros; false when it was refused.
bool compile(const std::string& source, const std::string& macros) {
    // The reset comes before the macros are defined, so each seed starts from a fresh compiler
    // state, and the labels, code and pool read afterwards belong to this source alone.
    vesk::reset_compiler();
    vesk::define_global_macros(vesk::split_lines(macros));
    // Success needs both a zero result from the compile call and the compiler's failed flag left
    // unset.
    return vesk::compile_source_lines("FUZZ", vesk::split_lines(source), {}) == 0 &&
           !vesk::compiler_state.failed;
}

Bytes story_seed(const std::string& source, const std::string& macros) {
    // A refused story ends the whole run with exit code 1 rather than leaving a seed out.
    if (!compile(source, macros)) {
        std::fprintf(stderr, "seeds_script: a story did not compile\n");
        std::exit(1);
    }
    const vesk::CompilerState& c = vesk::compiler_state;
    std::vector<vesk::fuzz::Label> labels;
    // Each label is paired with its code position narrowed to 16 bits, so a position of 70000
    // would become 4464.
    for (int i = 0; i < c.label_names.count(); ++i)
        labels.push_back({c.label_names.at(i), static_cast<uint16_t>(c.label_positions[i])});
    // Only the code up to code_position is kept, the part the compiler has filled.
    return vesk::fuzz::story_input(Bytes(c.code.begin(), c.code.begin() + c.code_position),
                                   c.string_pool.entries.items, labels);
}

// Selector, parameter, then the pool texts the compiler makes of the definition source.
Bytes definition_seed(int selector, int parameter, const std::string& source) {
    if (!compile(source, "")) {
        std::fprintf(stderr, "seeds_script: a definition did not compile\n");
        std::exit(1);
    }
    // Selector and parameter each become one byte, then every pool text follows with a zero after
    // it: selector 2, parameter 4 and texts "A", "BC" give 02 04 'A' 00 'B' 'C' 00.
    Bytes b = {static_cast<uint8_t>(selector), static_cast<uint8_t>(parameter)};
    for (const std::string& text : vesk::compiler_state.string_pool.entries.items) {
        b.insert(b.end(), text.begin(), text.end());
        b.push_back(0);
    }
    return b;
}

// Stories over the fuzz game's pictures and scripts, each using many commands.
const char* const kStories[] = {
    // Text, speakers, waits, the window, backgrounds and sprites.
    "@BG BG_A,1\n"
    "Hello there.\n"
    "[Aki]\n"
    "\"A line with a speaker.\"\n"
    "@SPR 2,SPR_A,-\n"
    "@UPDATE 2\n"
    "@CHAR 0,SPR_A,40,0\n"
    "@TRANS_SPR 0,128\n"
    "@ZOOM_SPR 0,110,0\n"
    "@IN_SPR 0,100,60,0\n"
    "@POS_SPR 0,50,0\n"
    "@FACE FACE_A,0\n"
    "A page with a face.\n"
    "@FACE\n"
    "@DEL_CHAR 255\n"
    "@WIN_CLOSE 100\n"
    "@WIN_OPEN 100\n"
    "@TW_MODE 1\n"
    "Full-screen text.\n"
    "@CLS\n"
    "@TW_MODE 0\n"
    "@SLEEP 50\n"
    "@BGKEEP BG_B,14\n"
    "@END\n",
    // Variables, conditions, loops, labels, calls and jumps.
    "!V1=0\n"
    ":AGAIN\n"
    "!V1=V1+1\n"
    "!V2=V1*3-(V1/2)\n"
    "@IF V1<3 @JMP FUZZ:AGAIN\n"
    "@LOOP V1<6\n"
    "{\n"
    "!V1=V1+1\n"
    "!F2=1\n"
    "}\n"
    "@IF F2=1\n"
    "{\n"
    "!B20=5\n"
    "}\n"
    "@ELSE\n"
    "{\n"
    "!B20=6\n"
    "}\n"
    "@CALL SUB\n"
    "@CALL SUB:L2\n"
    "@GO LOOPER\n"
    "@END\n",
    // Choices, switches and a click map.
    "Which one?\n"
    "@SELECT\n"
    "{\n"
    "<First\n"
    "!V10=1\n"
    "<Second\n"
    "!V10=2\n"
    "}\n"
    "@SWITCH\n"
    "{\n"
    "<(V10=1)\n"
    "!V11=1\n"
    "<(V10=2)\n"
    "!V11=2\n"
    "}\n"
    "@CJMP V10\n"
    "{\n"
    "<SUB\n"
    "<LOOPER\n"
    "}\n"
    "@END\n",
    // Objects, overlays, masks, quakes, sounds and screens.
    "@OBJ_SET 0,OBJ_A,10,10\n"
    "@OBJ_MOV 0,200,100,50\n"
    "@OBJ_IN 0,100,20,20\n"
    "!V20=0\n"
    "!V21=30\n"
    "!V22=30\n"
    "!V23=160\n"
    "@OBJ V20,V21,V22,V23\n"
    "@OVR BG_B,1\n"
    "@MASK MASK_A\n"
    "@MFADE 200,MASK_A\n"
    "@SHAKE 0,4,100\n"
    "@BGZOOM 150,100,80,60\n"
    "@SE SE_X\n"
    "@CV AK_001\n"
    "@MUSIC 1\n"
    "@SELOOP LP_X,1\n"
    "@SEOFF 0\n"
    "@SCROLL BG_A,0,4\n"
    "@TITLE Second\n"
    "@SAVE_THMB BG_A\n"
    "@GRA_ENTRY BG_A\n"
    "@DICT 1\n"
    "@SAVECTRL 1\n"
    "@ROLLMODE 1,10,20,14\n"
    "A staff line.\n"
    "@ROLLMODE 0,0,0,0\n"
    "@OBJ_DEL 255\n"
    "@MEMCLR\n"
    "@END\n",
};

// Script sources for the compiler: the stories and a few lines of every kind of error.
const char* const kSources[] = {
    "; comments and blanks\n\n!V1=1+2*3\n:LABEL\n@JMP FUZZ:LABEL\n",
    "{\n{\n}\n}\n}\n@IF V1=1 @IF V2=2 !V3=3\n@SELECT\n{\n<A\n<B\n",
    "#LOCAL\t@SLEEP 10\n#LOCAL\nHERO says hi.\n@WAIT\n@SUBCALL\n@BG\n@SPR 99,\n@UNKNOWN 1,2\n",
    "\x81y\x8c\xa9\x81z\n\x81u\x82\xa0\x82\xa2\x82\xa4\x81v\n\x81\x9c\x83\x65\x83\x58\x83\x67\n",
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seeds_script CORPUS-FOLDER\n");
        return 2;
    }
    const fs::path out = argv[1];
    // The demo scripts are looked for two folders above the corpus folder: for a corpus at /r/a/b
    // this is /r/demo/scripts.
    const fs::path demo = fs::absolute(out).parent_path().parent_path() / "demo" / "scripts";
    const std::string demo_macros = read_text(demo / "_DEF.S");

    int n = 0;
    for (const char* story : kStories)
        write(out / "script_run" / ("story" + std::to_string(++n)), story_seed(story, ""));
    // Unlike the built-in stories, the demo's SUB.S is compiled with the demo's _DEF.S lines as
    // global macros.
    write(out / "script_run" / "demo_sub", story_seed(read_text(demo / "SUB.S"), demo_macros));

    // The first byte holds the compile options.
    n = 0;
    // The story count keeps rising from 0, so stories get option bytes 1, 0, 1, 0.
    for (const char* story : kStories) {
        ++n;
        write(out / "script_compiler" / ("story" + std::to_string(n)),
              bytes_of(std::string(1, static_cast<char>(n % 2)) + story));
    }
    // The count goes on from the stories, so the sources are named source5 to source8 and get
    // option bytes 5, 6, 7 and 0.
    for (const char* source : kSources) {
        ++n;
        write(out / "script_compiler" / ("source" + std::to_string(n)),
              bytes_of(std::string(1, static_cast<char>(n % 8)) + source));
    }
    write(out / "script_compiler" / "demo_scene2",
          bytes_of(std::string(1, '\x02') + read_text(demo / "SCENE2.S")));

    struct DefinitionSeed {
        const char* file;
        int selector, parameter;
    };
    const DefinitionSeed definitions[] = {
        {"_SYS_MES.S", 0, 0}, {"_SYSTEM.S", 1, 0}, {"_VIEW.S", 2, 0},
        {"_VIEW.S", 2, 1},    {"_VIEW.S", 2, 4},   {"MAPCTRL.S", 3, 0},
        {"_MAP.S", 4, 0},     {"_BGSET.S", 5, 0},  {"_SPRSET.S", 6, 0},
    };
    for (const DefinitionSeed& d : definitions) {
        // The name drops the last two characters, the ".S", so "_VIEW.S" with parameter 4 is
        // written as "_VIEW_4"; the three _VIEW.S entries stay apart only because their parameters
        // differ.
        const std::string name = std::string(d.file).substr(0, std::string(d.file).size() - 2);
        write(out / "definitions" / (name + "_" + std::to_string(d.parameter)),
              definition_seed(d.selector, d.parameter, read_text(demo / d.file)));
    }
    // The dictionary's target takes no selector byte.
    Bytes dictionary = definition_seed(0, 1, read_text(demo / "MON_DIC.S"));
    // Removing the first byte drops the selector, leaving the parameter byte 1 followed by the
    // zero-ended pool texts.
    dictionary.erase(dictionary.begin());
    write(out / "dictionary" / "MON_DIC_1", dictionary);
    return 0;
}
