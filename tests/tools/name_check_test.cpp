/*
 * Checks the name check that runs while a game folder is built: each picture, sound, movie,
 * script, label and definition a script names must be found where the engine looks for it, or one
 * warning must be given at that line. The first test builds a game from demo files plus a patch
 * folder and matches each case's warnings by line number. The second builds once to get a compiled
 * script, moves it into two patch folders and builds again to see which folder's copy the warning
 * names.
 */
#include "tools/name_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/files.h"
#include "test_support.h"
#include "tools/game_maker.h"

namespace vesk {
namespace {

// A game made of the demo's own pictures, sounds, movie and rule sets, in the folders a game
// maker puts them in, with a patch folder that holds a picture and a voice.
void copy_demo_files(const test::TempDir& src) {
    // The trailing '/' lets each relative path below be appended directly, as in demo +
    // "pictures/BG_ROOM.png".
    const std::string demo = test::source_dir() + "/demo/";
    // Only these names are present, so definitions naming AK_B02, AK_FB, BG_GONE or PT_WRECK must
    // warn.
    const char* const files[] = {
        "pictures/BG_ROOM.png",  "pictures/AK_B01.png",
        "pictures/AK_FA.png",    "pictures/FACE_AK_A.png",
        "pictures/OBJ_GULL.png", "pictures/OVR_RAIN.png",
        "pictures/PT_BOAT.png",  "pictures/MASK_SWIRL.png",
        "jpeg/BG_SEA.jpg",       "jpeg/CG_TOWER.jpg",
        "se/SE_BELL.ogg",        "voice/AK_001.ogg",
        "music/1.ogg",           "movies/BEAM.mpg",
        "scripts/_SPRSET.S",     "scripts/_BGSET.S",
    };
    // Every target folder is made before any copy. append1 is the patch folder and stays empty
    // until the two copies at the end.
    for (const char* folder :
         {"pictures", "jpeg", "se", "voice", "music", "movies", "scripts", "append1"})
        ASSERT_TRUE(make_folder(src.file(folder)));
    for (const char* f : files)
        ASSERT_TRUE(copy_file(demo + f, src.file(f))) << f;
    // The patch files get names the demo lacks, so @BG PATCHED and @CV ak_patch resolve only
    // through append1. @SE AK_PATCH still warns because sound effects are looked for in se/ only.
    ASSERT_TRUE(copy_file(demo + "pictures/OBJ_STAR.png", src.file("append1/PATCHED.png")));
    ASSERT_TRUE(copy_file(demo + "voice/AK_002.ogg", src.file("append1/AK_PATCH.ogg")));
}

// Each line of a script against the warning the name check gives at it (nullptr: none):
// every kind of name, present and missing, looked for where the engine looks.
TEST(NameCheck, EachNameIsLookedForWhereTheEngineLooks) {
    // One script line and the exact warning text expected at it.
    struct Case {
        const char* line;
        // nullptr means no warning may be reported at that line.
        const char* warning;
    };
    const Case cases[] = {
        {"@BG BG_ROOM", nullptr},
        {"@GRA bg_sea", nullptr},
        {"@BG BG_ROON",
         "no picture BG_ROON in pictures/, jpeg/ or a patch folder: no background "
         "is drawn"},
        {"@BGKEEP BG_SKY,0",
         "no picture BG_SKY in pictures/, jpeg/ or a patch folder: no "
         "background is drawn"},
        {"@BG S000", nullptr},
        {"@BG PATCHED", nullptr},
        {"@BG #SEA_BOAT", nullptr},
        {"@BG #SEA_SHIP",
         "no background definition #SEA_SHIP in _bgset: the background stays as it was"},
        {"@BG #SEA_GONE",
         "#SEA_GONE: no base picture BG_GONE in pictures/, jpeg/ or a patch folder: nothing is "
         "drawn under its parts"},
        {"@BG #SEA_WRECK",
         "#SEA_WRECK: no part picture PT_WRECK in pictures/, jpeg/ or a patch folder: that part "
         "is not drawn"},
        {"@BG BG_ROOM_", nullptr},
        {"@BG BG_ROON_",
         "no picture BG_ROON_ in pictures/, jpeg/ or a patch folder: no "
         "background is drawn"},
        // Sprites: definitions of _sprset and plain bodies; '-' keeps a place.
        {"@SPR #AK01A,0", nullptr},
        {"@SPR #AK09A,0", "no sprite definition #AK09A in _sprset: no sprite is drawn from it"},
        {"@SPR #AK02A,0",
         "#AK02A: no body picture AK_B02 in pictures/, jpeg/ or a patch folder: "
         "no sprite is drawn from it"},
        {"@SPR #AK01B,0",
         "#AK01B: no part picture AK_FB in pictures/, jpeg/ or a patch folder: "
         "that part is not drawn"},
        {"@SPR #AK_EMPTY,0", "#AK_EMPTY: its body line is empty: no sprite is drawn from it"},
        {"@SPR AK_B01,-,AK_B09,0",
         "no picture AK_B09 in pictures/, jpeg/ or a patch folder: no "
         "sprite is drawn in its place"},
        {"@CHAR 0,AK_B01,0,0", nullptr},
        {"@CHAR 0,AK_B09,0,0",
         "no picture AK_B09 in pictures/, jpeg/ or a patch folder: no sprite is placed"},
        // Faces: plain pictures (their case as written) and definitions.
        {"@FACE face_ak_a,0", nullptr},
        {"@FACE FACE_AK_X,0",
         "no picture FACE_AK_X in pictures/, jpeg/ or a patch folder: no face is drawn"},
        {"@FACE #AK01A,0", nullptr},
        {"@FACE #AK09A,0", "no face definition #AK09A in _sprset: no face is drawn"},
        {"@FACE #AK02A,0",
         "#AK02A: no base picture AK_B02 in pictures/, jpeg/ or a patch folder: the face is not "
         "drawn (its part is)"},
        {"@FACE #AK01B,0",
         "#AK01B: no part picture AK_FB in pictures/, jpeg/ or a patch folder: the face's part is "
         "not drawn"},
        {"@FACE", nullptr},
        // The other pictures a command names.
        {"@OVR OVR_RAIN,1", nullptr},
        {"@OVR OFF", nullptr},
        {"@OVR S000F", nullptr},
        {"@OVR OVR_SNOW,1",
         "no picture OVR_SNOW in pictures/, jpeg/ or a patch folder: the "
         "overlay stays as it was"},
        {"@OBJ_SET 0,OBJ_GULL,0,0,0", nullptr},
        {"@OBJ_SET 0,OBJ_HAWK,0,0,0",
         "no picture OBJ_HAWK in pictures/, jpeg/ or a patch folder: the object is not drawn"},
        {"@SCROLL CG_TOWER,0,3", nullptr},
        {"@SCROLL CG_TOWR,0,3",
         "no picture CG_TOWR in pictures/, jpeg/ or a patch folder: nothing scrolls"},
        {"@MASK MASK_SWIRL", nullptr},
        {"@MASK MASK_SWIRLS",
         "no picture MASK_SWIRLS in pictures/, jpeg/ or a patch folder: the "
         "wipes through the mask (transitions 5-10) show the new scene at once"},
        {"@MFADE 500,MASK_SWIRL", nullptr},
        {"@MFADE 500,MASK_X",
         "no picture MASK_X in pictures/, jpeg/ or a patch folder: no fade: "
         "the new scene shows at once"},
        {"@CHG_TW OBJ_GULL,0,0,10,10,100,100,0,0,0,0", nullptr},
        {"@CHG_TW SYS_TW9,0,0,10,10,100,100,0,0,0,0",
         "no picture SYS_TW9 in pictures/, jpeg/ or a patch folder: the window has no picture: "
         "its text shows alone"},
        {"@SAVE_THMB BG_SEA", nullptr},
        {"@SAVE_THMB BG_SKY",
         "no picture BG_SKY in pictures/, jpeg/ or a patch folder: a save "
         "made after it has a blank thumbnail"},
        // Voices (also from a patch folder), sound effects, loop sounds, music.
        {"@CV AK_001", nullptr},
        {"@CV ak_patch", nullptr},
        {"@CV AK_999", "no voice AK_999 in voice/ or a patch folder: no voice is heard"},
        {"@SE SE_BELL", nullptr},
        {"@SE SE_GONG", "no sound effect SE_GONG in se/: no sound is heard"},
        {"@SE AK_PATCH", "no sound effect AK_PATCH in se/: no sound is heard"},
        {"@SELOOP SE_BELL,1", nullptr},
        {"@SELOOP 0,1", nullptr},
        {"@SELOOP SE_GONG,1", "no sound effect SE_GONG in se/: no loop sound is heard"},
        {"@LPSEFI SE_GONG,1000,1", "no sound effect SE_GONG in se/: no loop sound is heard"},
        {"@LPSEXF SE_BELL,1000", nullptr},
        {"@MULTI SE_BELL", nullptr},
        {"@MULTI MOB_9",
         "no voice or sound effect MOB_9 in voice/, se/ or a patch folder: no "
         "sound is heard"},
        {"@MUSIC 1", nullptr},
        {"@MUSIC 0", nullptr},
        {"@MUSIC -30", nullptr},
        {"@MUSIC 7", "MUSIC 7: no music BGM07 (music/7.ogg): silence, the music before it stops"},
        // Movies: a leading '#' and ".mpg" are not part of the name.
        {"@ANIM BEAM", nullptr},
        {"@ANIM #beam.mpg", nullptr},
        {"@ANIM BEEM",
         "no movie BEEM in movies/: no movie plays (the voice and sound effect "
         "stop) and the script goes on at its next line"},
        // Scripts and labels; an IF's command too.
        {"@JMP OTHER", nullptr},
        {"@CALL other:there", nullptr},
        {"@JMP OTHER:NOWHERE",
         "JMP OTHER:NOWHERE: script OTHER has no label NOWHERE: OTHER runs from its first line"},
        {"@CHAIN OTHR",
         "CHAIN OTHR: no script OTHR in scripts/ or a patch folder: nothing "
         "happens, the script goes on at its next line"},
        {"@CALL OTHR:THERE",
         "CALL OTHR:THERE: no script OTHR in scripts/ or a patch folder: "
         "nothing happens, the script goes on at its next line"},
        {"@GO HERE", nullptr},
        {"@IF V1=1 @GO NOWHERE",
         "GO NOWHERE: no label NOWHERE in this script: the script goes on at its next line"},
        // A text's tags.
        {"\x82\xa0[cv AK_001][se SE_BELL][bg BG_SEA][face FACE_AK_A]\x82\xa0", nullptr},
        {"\x82\xa0[cv AK_999]\x82\xa0",
         "no voice AK_999 in voice/ or a patch folder: no voice is heard"},
        {"\x82\xa0[se SE_GONG]\x82\xa0", "no sound effect SE_GONG in se/: no sound is heard"},
        {"\x82\xa0[bg BG_ROON]\x82\xa0",
         "no picture BG_ROON in pictures/, jpeg/ or a patch "
         "folder: no background is drawn"},
        {"\x82\xa0[face FACE_AK_X]\x82\xa0",
         "no picture FACE_AK_X in pictures/, jpeg/ or a patch folder: no face is drawn"},
        // A name made in play is not a name the game must have.
        {"\x82\xa0[cv $0]\x82\xa0", nullptr},
        {":HERE", nullptr},
    };
    // Source files go in src; the built game is written to game.
    test::TempDir src;
    test::TempDir game;
    // The extra definitions below need the demo's _BGSET.S and _SPRSET.S to be copied in place
    // first.
    copy_demo_files(src);
    // Definitions with a piece missing, beside the demo's.
    for (const auto& [file, more] :
         {std::pair{"scripts/_BGSET.S",
                    "#SEA_GONE\r\nBG_GONE\r\nPT_BOAT,260,400\r\n"
                    "#SEA_WRECK\r\nBG_SEA\r\nPT_WRECK,0,0\r\n"},
          std::pair{"scripts/_SPRSET.S", "#AK_EMPTY\r\n,0,0\r\nAK_FA,120,110\r\n"}}) {
        // Each definition file is read whole, and the extra entries go before its last "#END" so
        // they fall inside the definitions.
        std::string text;
        ASSERT_TRUE(read_whole_file(src.file(file), text));
        const size_t end = text.rfind("#END");
        // A file without "#END" stops the test here rather than inserting at npos.
        ASSERT_NE(end, std::string::npos);
        // insert changes text in place and returns it, so the enlarged text is what gets written.
        src.write(file, text.insert(end, more));
    }
    std::string script;
    for (const Case& c : cases)
        script += std::string(c.line) + "\r\n\\\r\n";  // a click wait keeps each text apart
    // A macro file holding only a comment line, so no macros are defined.
    src.write("scripts/_DEF.S", std::string("; macros\r\n"));
    // The file is written as _start.S, but warnings name it _START.S, as the prefix below expects.
    src.write("scripts/_start.S", script);
    // OTHER.S has label THERE and no NOWHERE, which decides the @CALL other:there and @JMP
    // OTHER:NOWHERE cases.
    src.write("scripts/OTHER.S", std::string("!V1=1\r\n:THERE\r\n!V2=1\r\n"));
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // The message after << is evaluated only when the build fails.
    ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors, &warnings)) << errors.front();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Every failure inside this iteration is reported with the case's script line.
        SCOPED_TRACE(c.line);
        // For i = 2 the prefix is "_START.S:5: ", matching the @BG BG_ROON case.
        const std::string prefix = "_START.S:" + std::to_string(2 * i + 1) + ": ";
        std::vector<std::string> at_line;
        // rfind(prefix, 0) == 0 is a starts-with test. substr strips the prefix so only the
        // message is compared.
        for (const std::string& w : warnings)
            if (w.rfind(prefix, 0) == 0) at_line.push_back(w.substr(prefix.size()));
        // Warnings from other lines do not count here; only the ones carrying this line's prefix
        // do.
        if (c.warning == nullptr) {
            // at_line.front() is streamed only when the check fails, which is exactly when at_line
            // is not empty.
            EXPECT_TRUE(at_line.empty()) << at_line.front();
        } else {
            // Exactly one warning is required before at_line[0] is read. A mismatch ends the whole
            // test.
            ASSERT_EQ(at_line.size(), 1u);
            // The whole message, including the consequence after the colons, must match.
            EXPECT_EQ(at_line[0], c.warning);
        }
    }
}

// A script of a patch archive is named by its folder: the highest patch folder holding it is
// the one the engine runs.
TEST(NameCheck, APatchScriptIsNamedByItsFolder) {
    // This game has no picture folders at all, so any picture name is missing.
    test::TempDir src;
    test::TempDir game;
    ASSERT_TRUE(make_folder(src.file("scripts")));
    src.write("scripts/_DEF.S", std::string("; macros\r\n"));
    src.write("scripts/_start.S", std::string("@JMP PATCH\r\n"));
    src.write("scripts/PATCH.S", std::string("!V1=1\r\n@BG BG_NONE\r\n"));
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    // The first build leaves scripts/PATCH.CMP beside the source, which is then copied into the
    // patch folders.
    ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors, &warnings)) << errors.front();
    // Two patch folders with the same compiled script: append7 is higher than append3.
    for (const char* folder : {"append3", "append7"}) {
        ASSERT_TRUE(make_folder(src.file(folder)));
        ASSERT_TRUE(
            copy_file(src.file("scripts/PATCH.CMP"), src.file(folder + std::string("/PATCH.CMP"))));
    }
    // With both files gone from scripts/, PATCH exists only in the patch folders.
    ASSERT_TRUE(delete_file(src.file("scripts/PATCH.S")));
    ASSERT_TRUE(delete_file(src.file("scripts/PATCH.CMP")));
    // errors and warnings are reused from the first build. Any warning left from it names PATCH.S,
    // not the string sought.
    ASSERT_TRUE(make_game_folder(src.path(), game.path(), errors, &warnings)) << errors.front();
    // The warning is named by the patch folder and the compiled file, not by scripts/.
    const std::string expected =
        "append7/PATCH.CMP:2: no picture BG_NONE in pictures/, jpeg/ or a patch folder: no "
        "background is drawn";
    // A count of exactly 1 means the script was checked once, as the append7 copy, with no warning
    // for the append3 copy.
    EXPECT_EQ(std::count(warnings.begin(), warnings.end(), expected), 1)
        << testing::PrintToString(warnings);
}

}  // namespace
}  // namespace vesk
