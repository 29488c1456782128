/*
 * Runs short bytecode programs against a movie and checks the trace output together with what the
 * program leaves behind: stack depth, current frame, play state or commands sent to the host.
 * Table rows get an As2Movie of their own, so variables, registers and timeline position do not
 * carry over from one row to the next. Sources are assembler text in which operands are pushed in
 * order, the last one on top. Frame numbers taken from the stack count from 1, those in the C++
 * calls from 0.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "As2TestSupport.h"
#include "swfcore/script/RenderFX.h"

namespace {

using swftest::As2Movie;

// source is assembler text and printed the complete trace output, including messages the player
// itself writes.
struct As2ActionRow {
    const char* name;
    const char* source;
    const char* printed;
    int32_t depth = 0;  // values left on the stack
};

TEST(As2Actions, RowsPrintTheirResults)
{
    // Worked values: 0xE9 is 233, and as a signed byte 233 - 256 = -23. The bit row computes 6 & 3
    // = 2, 2 | 8 = 10, -16 >> 2 = -4 and 10 - 4 = 6. -1 shifted right by 28 without sign leaves
    // four set bits, 15. StoreRegister leaves its value on the stack, so 4 plus register 3 gives
    // 8. In the raw row the codes below 0x80 stand alone, while a5 carries a two-byte length of 1
    // and one byte of data, which must be stepped over as well.
    const As2ActionRow rows[] = {
        {"Add2 joins a string", "push \"1\" 2\nadd2\ntrace", "12\n"},
        {"Add adds numbers", "push \"1\" 2\nadd\ntrace", "3\n"},
        {"Less2 compares numbers when B is one", "push 1 \"2\"\nless2\ntrace", "true\n"},
        {"Less2 compares texts when B is one", "push \"10\" 9\nless2\ntrace", "false\n"},
        {"Modulo by 0", "push 7 0\nmodulo\ntrace", "undefined\n"},
        {"Modulo keeps the sign", "push -7 2\nmodulo\ntrace", "-1\n"},
        {"ToInteger floors", "push -1.5\ntointeger\ntrace", "-2\n"},
        {"ToInteger pins", "push 2147483648.0\ntointeger\ntrace", "-2147483648\n"},
        {"StrictEquals is Equals", "push 1 \"1\"\nstrictequals\ntrace", "true\n"},
        {"StringLess leaves one value", "push \"a\" \"b\"\nstringless", "", 1},
        {"StringLess", "push \"a\" \"b\"\nstringless\ntrace", "true\n"},
        {"StringExtract", "push \"hello\" 2 3\nstringextract\ntrace", "ell\n"},
        {"StringExtract clamps", "push \"hello\" -4 -1\nstringextract\ntrace", "\n"},
        {"CharToAscii reads a signed byte", "push \"\\xE9\"\nchartoascii\ntrace", "-23\n"},
        {"AsciiToChar", "push 65\nasciitochar\ntrace", "A\n"},
        {"bit operations", "push 6 3\nbitand\npush 8\nbitor\npush -16 2\nbitrshift\nadd2\ntrace", "6\n"},
        {"unsigned shift", "push -1 28\nbiturshift\ntrace", "15\n"},
        {"Greater on texts", "push \"b\" \"a\"\ngreater\ntrace", "true\n"},
        {"arithmetic of numbers", "push 7 2\nsubtract\npush 3\nmultiply\npush 4\ndivide\ntrace", "3.75\n"},
        {"comparisons of numbers", "push 2 1\ngreater\ntrace\npush 1 2\nless\ntrace\npush 2 1\nless2\ntrace",
         "true\ntrue\nfalse\n"},
        {"Greater of NaN is false", "push 0 0\ndivide\npush 1\ngreater\ntrace", "false\n"},
        {"Add2 of numbers stays a number", "push 0.5 0.25\nadd2\ntypeof\ntrace", "number\n"},
        {"Add2 short of one operand reads undefined", "push 1\nadd2\ntrace", "NaN\n"},
        {"TypeOf", "push 1\ntypeof\ntrace", "number\n"},
        {"missing operands read undefined", "add\ntrace", "NaN\n"},
        {"Push register 5 outside a function", "push r:5\ntrace",
         "push register[5] -- register out of bounds!\nundefined\n"},
        {"StoreRegister 5 stores nothing", "push 1\nstoreregister 5\npop\npush r:0\ntrace",
         "store_register[5] -- register out of bounds!undefined\n"},
        {"registers 0 to 3", "push 4\nstoreregister 3\npush r:3\nadd2\ntrace", "8\n"},
        {"unknown codes are skipped", ".raw 01 1e 7f a5 01 00 00\npush 1\ntrace", "1\n"},
        {"Throw is reported", "throw\npush 2\ntrace", "todo opcode: 2A\n2\n"},
        {"If jumps on true", "push true\nif skip\npush \"no\"\ntrace\nskip: push \"yes\"\ntrace", "yes\n"},
        {"Jump back loops",
         "push 0\nstoreregister 0\npop\n"
         "top: push r:0\nincrement\nstoreregister 0\npush 3\nless2\nif top\npush r:0\ntrace",
         "3\n"},
        {"a Try block runs its blocks in turn", ".raw 8f 00 00\npush 1\ntrace", "1\n"},
        {"WaitForFrame2 pops and never skips", "push 9\nwaitforframe2 1\npush 1\ntrace", "1\n"},
        {"InitArray", "push 3 2 1 3\ninitarray\npush \"length\"\ngetmember\ntrace", "3\n"},
        {"Delete keeps the member holding undefined",
         "push \"o\" \"a\" 1 1\ninitobject\nsetvariable\n"
         "push \"o\"\ngetvariable\npush \"a\"\ndelete\ntrace\n"
         "push \"o\"\ngetvariable\nenumerate2\n"
         "next: pushduplicate\npush null\nequals2\nif done\ntrace\njump next\ndone: pop\n"
         "push \"o\"\ngetvariable\npush \"a\"\ngetmember\ntrace",
         "true\na\nundefined\n"},
        {"Delete2 of a local", "push \"l\" 5\ndefinelocal\npush \"l\"\ndelete2\ntrace\npush \"l\"\ngetvariable\ntrace",
         "true\nundefined\n"},
        {"Delete2 of nothing", "push \"none\"\ndelete2\ntrace", "false\n"},
        {"Return ends a frame script", "push 1\nreturn\npush 2\ntrace", ""},
    };
    for (const As2ActionRow& row : rows) {
        SCOPED_TRACE(row.name);
        As2Movie movie;
        EXPECT_EQ(movie.run(row.source), row.printed);
        // The depth catches an action that pops too much or leaves something behind even when its
        // printed text is right.
        EXPECT_EQ(movie.env().stackSize(), row.depth);
    }
}

// Comparisons of mixed values, NaN in texts, arrays built from nested
// literals and the frame script's this, as movies made by authoring tools
// use them.
TEST(As2Actions, MixedComparisonsNaNTextsAndArrayEditsKeepTheirRules)
{
    // Put before each row to set d to 1,2,3,4,5. The last 5 is the count, and the 1 under it is
    // popped first and becomes element 0. The name "d" stays below for setvariable.
    const char* const arrayD = "push \"d\" 5 4 3 2 1 5\ninitarray\nsetvariable\n";
    // A method call finds the name on top, then the object, the argument count and the arguments,
    // first argument uppermost. So "x" 0 1 3 is splice(1, 0, "x"). In the two-insert row the array
    // has grown to 5 + 2 = 7 elements, which makes start 7 its end. The flattening row joins [1]
    // and [2,[3]] into 1,2,[3]: length 3, with the inner array still whole at position 2.
    const As2ActionRow rows[] = {
        {"Less2 of two texts compares their bytes", "push \"10\" \"9\"\nless2\ntrace", "true\n"},
        {"Less2 of a number and a text compares numbers", "push 10 \"9\"\nless2\ntrace", "false\n"},
        {"Less2 of undefined is false", "push undefined 1\nless2\ntrace\npush 1 undefined\nless2\ntrace",
         "false\nfalse\n"},
        {"Less2 of NaN is false", "push 0 0\ndivide\npush 1\nless2\ntrace", "false\n"},
        {"Less compares numbers, texts too", "push \"10\" \"9\"\nless\ntrace", "false\n"},
        {"NaN joins a text as NaN", "push \"a\" 0 0\ndivide\nadd2\ntrace", "aNaN\n"},
        {"the names NaN and Infinity are the numbers",
         "push \"a\" \"NaN\"\ngetvariable\nadd2\ntrace\npush \"Infinity\"\ngetvariable\npush 0\nless2\ntrace",
         "aNaN\nfalse\n"},
        {"concat appends an argument that is not an array",
         "push \"c\" 2 1\npush 7 1\ninitarray\npush \"concat\"\ncallmethod\nsetvariable\n"
         "push \"c\"\ngetvariable\ntrace",
         "7,2\n"},
        {"concat flattens one level",
         "push \"c\" 3 1\ninitarray\npush 2 2\ninitarray\npush 1\npush 1 1\ninitarray\npush \"concat\"\ncallmethod\n"
         "setvariable\npush \"c\"\ngetvariable\npush \"length\"\ngetmember\ntrace\n"
         "push \"c\"\ngetvariable\npush 2\ngetmember\npush \"length\"\ngetmember\ntrace",
         "3\n1\n"},
        {"splice from a negative start to the end",
         "push -2 1 \"d\"\ngetvariable\npush \"splice\"\ncallmethod\ntrace\npush \"d\"\ngetvariable\ntrace",
         "4,5\n1,2,3\n"},
        {"splice without a count removes the rest",
         "push 1 1 \"d\"\ngetvariable\npush \"splice\"\ncallmethod\ntrace\npush \"d\"\ngetvariable\ntrace",
         "2,3,4,5\n1\n"},
        {"splice inserting an item",
         "push \"x\" 0 1 3 \"d\"\ngetvariable\npush \"splice\"\ncallmethod\npush \"length\"\ngetmember\ntrace\n"
         "push \"d\"\ngetvariable\ntrace",
         "0\n1,x,2,3,4,5\n"},
        {"splice replacing one element",
         "push \"x\" 1 1 3 \"d\"\ngetvariable\npush \"splice\"\ncallmethod\ntrace\npush \"d\"\ngetvariable\ntrace",
         "2\n1,x,3,4,5\n"},
        {"splice inserting two items, and at the end",
         "push \"y\" \"x\" 0 1 4 \"d\"\ngetvariable\npush \"splice\"\ncallmethod\npop\n"
         "push \"z\" 0 7 3 \"d\"\ngetvariable\npush \"splice\"\ncallmethod\npop\npush \"d\"\ngetvariable\ntrace",
         "1,x,y,2,3,4,5,z\n"},
        {"the frame script's this is its timeline",
         "push \"this\"\ngetvariable\npush \"_root\"\ngetvariable\nequals2\ntrace", "true\n"},
    };
    for (const As2ActionRow& row : rows) {
        SCOPED_TRACE(row.name);
        As2Movie movie;
        const std::string source = std::string(arrayD) + row.source;
        // Comparing two texts by bytes makes "10" less than "9", while 10 and "9" compare as
        // numbers and give false; the rows above depend on that difference.
        EXPECT_EQ(movie.run(source), row.printed);
        EXPECT_EQ(movie.env().stackSize(), row.depth);
    }
}

// Opens nine With blocks inside each other and reads a member from the innermost. The ninth object
// is not entered, so its "deep" is undefined and "m" comes from the eighth.
TEST(As2Actions, WithNestedNineDeepSkipsTheNinthObject)
{
    As2Movie movie;
    std::string source;
    for (int i = 1; i <= 9; ++i) {
        // Object i has the member "m" = i, the ninth also "deep".
        source += "push \"o" + std::to_string(i) + "\" \"m\" " + std::to_string(i) + " 1\ninitobject\nsetvariable\n";
    }
    // Only the ninth object gets "deep", so finding it would prove that the ninth entry was made.
    source += "push \"o9\"\ngetvariable\npush \"deep\" 1\nsetmember\n";
    for (int i = 1; i <= 9; ++i) {
        // Each block reaches to the label of the same number, and these labels are written later
        // in the opposite order.
        source += "push \"o" + std::to_string(i) + "\"\ngetvariable\nwith w" + std::to_string(i) + "\n";
    }
    source += "push \"deep\"\ngetvariable\ntrace\npush \"m\"\ngetvariable\ntrace\n";
    // Counting down closes the innermost block first, which keeps the blocks nested. The code
    // after label w9 is still inside block 8 and prints 8; after w1 no block is left.
    for (int i = 9; i >= 1; --i) {
        source += "w" + std::to_string(i) + ": push \"m\"\ngetvariable\ntrace\n";
    }
    // Leaving each block drops its entry: at the end of block i the m of
    // object i - 1 answers, and outside every block m is no variable.
    EXPECT_EQ(movie.run(source), "undefined\n8\n8\n7\n6\n5\n4\n3\n2\n1\nundefined\n");
}

// Expected position and play state of the root timeline once the script has run.
struct As2FrameRow {
    const char* source;
    int32_t frame;      // after the script, from 0
    int32_t playState;  // 0 playing, 1 stopped
};

TEST(As2Actions, FrameActionsMoveTheTarget)
{
    // A number on the stack counts from 1, so GotoFrame2 with 1 lands on frame 0 and with "3" on
    // frame 2; its operand says whether to play. The frame in a plain gotoframe counts from 0.
    // Unknown labels and undefined leave both frame and play state as they were. In the last row
    // the jump goes to "kid", so the root stays on 3, and play reaches the root only because the
    // target was reset.
    const As2FrameRow rows[] = {
        {"push 1\ngotoframe2 1", 0, 0},
        {"push \"3\"\ngotoframe2 0", 2, 1},
        {"push \"end\"\ngotoframe2 1", 4, 0},
        {"push \"nowhere\"\ngotoframe2 1", 3, 1},
        {"push undefined\ngotoframe2 1", 3, 1},
        {"gotoframe 1\nplay", 1, 0},
        {"nextframe", 4, 1},
        {"previousframe\npreviousframe", 1, 1},
        {"gotolabel \"end\"", 4, 1},
        {"settarget \"kid\"\ngotoframe 2\nsettarget \"\"\nplay", 3, 0},
    };
    for (const As2FrameRow& row : rows) {
        SCOPED_TRACE(row.source);
        As2Movie movie;
        movie.root->addFrameLabel(swfcore::String("end"), 4);
        // Starting stopped on frame 3 makes moves in both directions and a change to playing
        // visible.
        movie.root->gotoFrame(3);
        movie.root->setPlayState(1);
        movie.run(row.source);
        EXPECT_EQ(movie.root->getCurrentFrame(), row.frame);
        EXPECT_EQ(movie.root->getPlayState(), row.playState);
    }
}

// Runs one frame's actions by number and by label without going there. Frame 3 on the stack is
// index 2, where the actions were added; frame 9 does not exist and is passed over silently, so
// the text appears twice.
TEST(As2Actions, CallRunsTheFrameActionsOfTheTarget)
{
    As2Movie movie;
    movie.root->addFrameActions(2, swftest::as2_buffer("push \"frame 3\"\ntrace"));
    movie.root->addFrameLabel(swfcore::String("three"), 2);
    EXPECT_EQ(movie.run("push 3\ncall\npush \"three\"\ncall\npush 9\ncall"), "frame 3\nframe 3\n");
}

// Values whose 1-based frame number or character position has no 32-bit
// 0-based index: each pushes one value.
struct As2ExtremeValue {
    const char* name;
    // A source fragment that leaves exactly one value on the stack, to be placed in front of the
    // action under test.
    const char* push;
    bool isText;
};

// 2^31 is one above the largest 32-bit integer. -2^31 still fits, but taking 1 off for the 0-based
// index would leave the range. The text rows send the same limits through the conversion from
// text.
const As2ExtremeValue kAs2ExtremeValues[] = {
    {"NaN", "push 0 0\ndivide\n", false},
    {"+Infinity", "push 1 0\ndivide\n", false},
    {"-Infinity", "push -1 0\ndivide\n", false},
    {"2^31", "push 2147483648.0\n", false},
    {"-2^31", "push -2147483648.0\n", false},
    {"undefined", "push undefined\n", false},
    {"the text NaN", "push \"NaN\"\n", true},
    {"the text Infinity", "push \"Infinity\"\n", true},
    {"the text -Infinity", "push \"-Infinity\"\n", true},
    {"the text 2147483648", "push \"2147483648\"\n", true},
    {"the text -2147483648", "push \"-2147483648\"\n", true},
};

TEST(As2Actions, FrameNumbersAndPositionsWithoutAnIndexSelectNothing)
{
    for (const As2ExtremeValue& value : kAs2ExtremeValues) {
        SCOPED_TRACE(value.name);
        const std::string push = value.push;
        {
            // GotoFrame2 finds no frame: the target stays, and the play
            // flag still applies unless the value was undefined or NaN.
            As2Movie movie;
            // Frame 3 and stopped differ from what a wrong jump to the first frame or an applied
            // play flag would leave.
            movie.root->gotoFrame(3);
            movie.root->setPlayState(1);
            EXPECT_EQ(movie.run(push + "gotoframe2 1"), "");
            EXPECT_EQ(movie.root->getCurrentFrame(), 3);
            // Compares the row's name, so only the real NaN and undefined match; "the text NaN" is
            // a different row, and there the play flag does apply.
            const bool skipped = std::string(value.name) == "NaN" || std::string(value.name) == "undefined";
            EXPECT_EQ(movie.root->getPlayState(), skipped ? 1 : 0);
        }
        {
            // Call finds no frame to run.
            As2Movie movie;
            // Gives the first five frames an action that prints, so a bad number that were clamped
            // to one of them would show up as "ran".
            for (int32_t frame = 0; frame < 5; ++frame) {
                movie.root->addFrameActions(frame, swftest::as2_buffer("push \"ran\"\ntrace"));
            }
            // The "after" line also proves that the script carries on past a call that found no
            // frame.
            EXPECT_EQ(movie.run(push + "call\npush \"after\"\ntrace"), "after\n");
        }
        {
            // A StringExtract start reads as toInt less one, clamped: the
            // extract begins at the first byte; a count reads as toInt,
            // and those values give none.
            As2Movie movie;
            // Start is the second operand and count the third. An unusable start falls back to the
            // first byte, so a count of 2 gives "he".
            EXPECT_EQ(movie.run("push \"hello\"\n" + push + "push 2\nstringextract\ntrace"), "he\n");
            // Here the start is valid and the odd value is the count, which yields an empty text
            // and thus only the line end.
            EXPECT_EQ(movie.run("push \"hello\" 2\n" + push + "stringextract\ntrace"), "\n");
        }
    }
}

// Stands in for the host and keeps the commands in the order they arrive.
class As2RecordingRenderFX : public swfcore::RenderFX {
public:
    void notifyFSCommand(const char* command, const char* arguments) override
    {
        // emplace_back builds std::string copies, so the record does not depend on how long the
        // passed pointers stay valid.
        commands.emplace_back(command, arguments);
    }
    std::vector<std::pair<std::string, std::string>> commands;
};

// Sends one command with its texts in the action itself and one with them on the stack. Both must
// lose the "FSCommand:" prefix and arrive with the target text as their argument.
TEST(As2Actions, FSCommandReachesTheHostAndLoadsNothing)
{
    As2Movie movie;
    As2RecordingRenderFX host;
    // The host has to be in place before the run, since commands are delivered while the script
    // executes.
    movie.player.setRenderFX(&host);
    EXPECT_EQ(movie.run("geturl \"FSCommand:quit\" \"true\"\n"
                        "push \"FSCommand:save\" \"slot\"\ngeturl2 0"),
              "");
    const std::vector<std::pair<std::string, std::string>> expected = {{"quit", "true"}, {"save", "slot"}};
    EXPECT_EQ(host.commands, expected);
    // A child count of 1 shows that neither address was loaded as a movie.
    EXPECT_EQ(movie.root->getChildCount(), 1);
    // host is declared after movie and so destroyed first; clearing the pointer keeps the player
    // from holding one to a dead object during its own teardown.
    movie.player.setRenderFX(nullptr);
}

}  // namespace
