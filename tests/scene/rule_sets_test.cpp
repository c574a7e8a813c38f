// Rule-set scripts multiplied out into definition lists, and the definition look-up.
#include "scene/rule_sets.h"
#include "shell/engine_state.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vesk {
namespace {

// A script's pool: a header entry (never read) and then the lines.
StringList pool(const std::string& text) {
    StringList p;
    p.set_text("#RULE_SPR2\n" + text);
    return p;
}

// Expands the text into set 0, the sprite rules, and joins the result with a '|' after each line,
// so a whole expansion compares as one string and an empty one gives the empty string.
std::string expanded(const std::string& text) {
    expand_sprite_sets(pool(text), 0);
    std::string out;
    for (const std::string& line : rule_sets.sprite_rules.items)
        out += line + "|";
    return out;
}

struct ExpandCase {
    const char* what;
    const char* lines;
    const char* expected;  // output lines, each followed by '|'
};

// In the first case PREFIX:A,CH_ gives the name prefix A and the picture prefix CH_, so body 01
// with faces X and Y makes #A01X and #A01Y, each followed by the body picture and then the face
// picture with its trailing numbers kept. In the fifth, 2 bodies times 1 face times 2 parts make 4
// definitions, body first, and part N, whose picture is empty, adds no line.
TEST(ExpandSpriteSets, Cases) {
    const ExpandCase cases[] = {
        {"faces of one body", "PREFIX:A,CH_\n{\nBODY:01,B01\nFACE:X,F1,10,20\nFACE:Y,F2\n}\n",
         "#A01X|CH_B01|CH_F1,10,20|#A01Y|CH_B01|CH_F2|"},
        {"lines outside blocks copied upper-cased, others inside dropped",
         "#hand\npic,1,2\n{\nstray\nbody:1,b\nface:f,g\n}\n#end\n", "#HAND|PIC,1,2|#1F|B|G|#END|"},
        {"comments, ';' lines and empty lines", "a//b\n;c\n\nd\n{\nBODY:1,B\nFACE:F,G//\n}\n",
         "D|"},
        {"prefix inside longer text, kept across blocks",
         "xxPREFIX:P,Q_\n{\nBODY:1,B\nFACE:F,G\n}\n{\nBODY:2,C\nFACE:H,I\n}\n",
         "#P1F|Q_B|Q_G|#P2H|Q_C|Q_I|"},
        {"bodies times faces times parts, empty part picture left out",
         "{\nBODY:1,B\nBODY:2,C\nFACE:F,G\nPARTS:N,\nPARTS:M,M,0,3\n}\n",
         "#1FN|B|G|#1FM|B|G|M,0,3|#2FN|C|G|#2FM|C|G|M,0,3|"},
        {"second parts", "{\nBODY:1,B\nFACE:F,G\nPARTS:N,N\nPARTS2:R,\nPARTS2:S,S,-1,0\n}\n",
         "#1FNR|B|G|N|#1FNS|B|G|N|S,-1,0|"},
        {"parts without faces keep an empty picture", "PREFIX:,Z\n{\nBODY:1,B\nPARTS:N,\n}\n",
         "#1N|ZB|Z|"},
        {"no faces and no parts: nothing", "{\nBODY:1,B\nPARTS2:R,R\n}\nX\n", "X|"},
        {"a second closing brace expands the same lists again", "{\nBODY:1,B\nFACE:F,G\n}\n}\n",
         "#1F|B|G|#1F|B|G|"},
        // 0x83 0x50 is one character: the letters after it do not make a keyword.
        {"keyword behind a lead byte", "\x83PREFIX:A,B\n", "\x83PREFIX:A,B|"},
    };
    for (const ExpandCase& c : cases)
        EXPECT_EQ(expanded(c.lines), c.expected) << c.what;
}

// The second argument picks the target: 0 the sprite rules, 1 the background rules, whose old text
// is replaced whole; text() reads the lines back joined by CRLF.
TEST(ExpandSpriteSets, ReplacesTheChosenSetOnly) {
    // The rule sets are engine globals that the earlier tests left filled, so they are cleared
    // first.
    reset_engine_state();
    rule_sets.background_rules.set_text("#OLD\nX\n");
    expand_sprite_sets(pool("#S\nA\n"), 0);
    expand_sprite_sets(pool("#B\nC\n#END\n"), 1);
    EXPECT_EQ(rule_sets.sprite_rules.text(), "#S\r\nA\r\n");
    EXPECT_EQ(rule_sets.background_rules.text(), "#B\r\nC\r\n#END\r\n");
}

TEST(ExpandSpriteSets, BlockListsAndOutputAreBounded) {
    // 101 faces: the last is not kept.
    std::string text = "{\nBODY:1,B\n";
    // One face more than a block list holds; each kept face makes three lines: the name, the body
    // picture and the face picture.
    for (int i = 0; i <= RULE_BLOCK_ENTRIES; ++i)
        text += "FACE:" + std::to_string(i) + ",F\n";
    expand_sprite_sets(pool(text + "}\n"), 0);
    EXPECT_EQ(rule_sets.sprite_rules.count(), RULE_BLOCK_ENTRIES * 3);
    // #199 is body 1 with face 99, the last one kept; #1100 would be face 100.
    EXPECT_GE(rule_sets.sprite_rules.index_of("#199"), 0);
    EXPECT_LT(rule_sets.sprite_rules.index_of("#1100"), 0);

    // Full lists of all four kinds would make a hundred million definitions.
    text = "{\n";
    for (const char* kind : {"BODY", "FACE", "PARTS", "PARTS2"})
        for (int i = 0; i < RULE_BLOCK_ENTRIES; ++i)
            text += std::string(kind) + ":" + std::to_string(i) + ",P\n";
    // The expansion is cut near the line limit, yet the two lines after the block still land at
    // the end of the list.
    expand_sprite_sets(pool(text + "}\n#HAND\nX\n"), 0);
    const StringList& rules = rule_sets.sprite_rules;
    EXPECT_LE(rules.count(), RULE_SET_MAX_LINES + 2);
    EXPECT_EQ(rules.at(rules.count() - 2), "#HAND");
}

TEST(RuleSetNames, HashLinesUpToEndWithoutHeaders) {
    reset_engine_state();
    // Each set skips its own header names but keeps the other set's, drops lines without '#', and
    // stops at #END, so #C is left out.
    rule_sets.sprite_rules.set_text("#RULE_SPR\n#A\nX\n#RULE_SPR2\n#RULE_BG\n#B\n#END\n#C\n");
    rule_sets.background_rules.set_text("#RULE_BG2\n#D\nY\n#RULE_SPR\n");
    build_rule_set_names();
    EXPECT_EQ(rule_sets.sprite_names.text(), "#A\r\n#RULE_BG\r\n#B\r\n");
    EXPECT_EQ(rule_sets.background_names.text(), "#D\r\n#RULE_SPR\r\n");
}

// The look-up ignores case and returns the lines after the name up to the next '#' line, empty
// ones included, at most the count given; a miss returns false and leaves the output as it was.
TEST(FindRuleDefinition, LinesUpToTheNextDefinition) {
    StringList rules;
    rules.set_text("#A\nA1\n\nA3\n#B\nB1\nB2\nB3\n");
    std::vector<std::string> out{"untouched"};
    EXPECT_FALSE(find_rule_definition(rules, "#C", 5, out));
    EXPECT_EQ(out, std::vector<std::string>{"untouched"});
    ASSERT_TRUE(find_rule_definition(rules, "#a", 5, out));
    EXPECT_EQ(out, (std::vector<std::string>{"A1", "", "A3"}));
    ASSERT_TRUE(find_rule_definition(rules, "#B", 2, out));
    EXPECT_EQ(out, (std::vector<std::string>{"B1", "B2"}));
}

}  // namespace
}  // namespace vesk
