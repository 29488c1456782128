/*
 * Assembles ActionScript 2 bytecode from text and runs it in a bare player, to check that sound
 * programs print the right result and malformed ones log an error and end. Each buffer is run
 * twice on the same movie, because the first run can leave literals in the buffer's table and
 * strings in the player, and the second must behave the same with them there.
 */
#include <gtest/gtest.h>

#include <string>

#include "As2TestSupport.h"

namespace {

using swftest::As2Movie;

struct As2Program {
    const char* name;
    const char* source;
    const char* printed;
};

// Arguments are pushed last first, then their count, then the name, so `push 2 1 2 "hello"
// "substr"` is "hello".substr(1, 2) and gives "el". The for-in values 1, 20 and 300 fill separate
// digits, so a member skipped or visited twice would change the sum 321 visibly. In the last
// program "describe" sits on Car's prototype and is found from a Racer only because extends links
// the two before the object is made.
const As2Program kAs2Programs[] = {
    {"recursive fib through registers",
     "definefunction2 \"fib\" 2 0 1:n -> fe\n"
     "push r:1 2\nless2\nif small\n"
     "push r:1 1\nsubtract\npush 1 \"fib\"\ncallfunction\n"
     "push r:1 2\nsubtract\npush 1 \"fib\"\ncallfunction\nadd2\nreturn\n"
     "small: push r:1\nreturn\n"
     "fe: push 15 1 \"fib\"\ncallfunction\ntrace",
     "610\n"},
    {"for-in with Enumerate2",
     "push \"o\" \"a\" 1 \"b\" 20 \"c\" 300 3\ninitobject\nsetvariable\n"
     "push \"sum\" 0\nsetvariable\n"
     "push \"o\"\ngetvariable\nenumerate2\n"
     "next: storeregister 0\npush null\nequals2\nif done\n"
     "push \"sum\" \"sum\"\ngetvariable\npush \"o\"\ngetvariable\npush r:0\ngetmember\nadd2\nsetvariable\n"
     "jump next\n"
     "done: push \"sum\"\ngetvariable\ntrace",
     "321\n"},
    {"string methods",
     "push 0 \"race\" \"toUpperCase\"\ncallmethod\ntrace\n"
     "push 2 1 2 \"hello\" \"substr\"\ncallmethod\ntrace\n"
     "push \"l\" 1 \"hello\" \"indexOf\"\ncallmethod\ntrace\n"
     "push \"lap \" 3\nadd2\npush \" of \"\nadd2\npush \"5\"\nadd2\ntrace",
     "RACE\nel\n2\nlap 3 of 5\n"},
    {"an Extends hierarchy with a super call",
     "definefunction \"Car\" name -> ec\n"
     "push \"this\"\ngetvariable\npush \"name\" \"name\"\ngetvariable\nsetmember\n"
     "ec: push \"Car\"\ngetvariable\npush \"prototype\"\ngetmember\npush \"describe\"\n"
     "definefunction \"\" -> ed\npush \"this\"\ngetvariable\npush \"name\"\ngetmember\npush \" drives\"\nadd2\nreturn\n"
     "ed: setmember\n"
     "definefunction \"Racer\" name -> er\n"
     "push \"name\"\ngetvariable\npush 1 \"super\"\ncallfunction\npop\n"
     "push \"this\"\ngetvariable\npush \"laps\" 3\nsetmember\n"
     "er: push \"Racer\"\ngetvariable\npush \"Car\"\ngetvariable\nextends\n"
     "push \"r\" \"Zed\" 1 \"Racer\"\nnewobject\nsetvariable\n"
     "push 0 \"r\"\ngetvariable\npush \"describe\"\ncallmethod\ntrace\n"
     "push \"r\"\ngetvariable\npush \"laps\"\ngetmember\ntrace\n"
     "push \"r\"\ngetvariable\npush \"Car\"\ngetvariable\ninstanceof\ntrace",
     "Zed drives\n3\ntrue\n"},
};

TEST(As2Programs, PrintTheirTracesAlikeOnEveryRun)
{
    for (const As2Program& program : kAs2Programs) {
        SCOPED_TRACE(program.name);
        As2Movie movie;
        swfcore::ActionBuffer buffer = swftest::as2_buffer(program.source);
        EXPECT_EQ(movie.run(buffer), program.printed);
        // Counted after the first run, which may intern new strings; the second run must add none.
        // The empty stack at the end holds only because each program pops results it does not use,
        // such as that of the super call.
        const int32_t interned = movie.player.getInternedStringCount();
        EXPECT_EQ(movie.run(buffer), program.printed);
        EXPECT_EQ(movie.player.getInternedStringCount(), interned);
        EXPECT_EQ(movie.env().stackSize(), 0);
    }
}

// `appendEnd` decides whether the buffer is closed with an End action, so a row can also let the
// code stop at the last byte.
struct As2HostileRow {
    const char* name;
    const char* source;
    bool appendEnd;
    const char* printed;
};

TEST(As2Programs, HostileBuffersLogAndEnd)
{
    // The offsets in the messages follow from the encoding. `push 1` takes 8 bytes and trace takes
    // 1, so the raw record starts at 9. The backward jump ends at 14 and adds -32768, which gives
    // -32754. The function header is 9 bytes long, so a body of 200 would end at 209. In the row
    // with a late ConstantPool the traces pop in reverse, so the bad index 9 prints first, as 0.
    const As2HostileRow rows[] = {
        {"no End action", "push 1\ntrace", false, "1\n"},
        {"a record longer than the buffer", "push 1\ntrace\n.raw 96 ff 00 07", true,
         "1\nerror: action record at 9 runs past 14\n"},
        {"a header cut by the end", "push 1\ntrace\n.raw 96 05", false, "1\nerror: action record at 9 runs past 11\n"},
        {"a jump before the start", "push 1\ntrace\n.raw 99 02 00 00 80\npush 2\ntrace", true,
         "1\nbranch to offset -32754 -- this section only runs to 24\n"},
        {"an If past the end", "push true\n.raw 9d 02 00 ff 7f\npush 2\ntrace", true,
         "branch to offset 32777 -- this section only runs to 20\n"},
        {"a function body past its code", "definefunction \"f\" -> e size=200\ne: push 1\ntrace", true,
         "error: function 'f' runs to 209 -- this section only runs to 19\n"},
        {"Push register 255 in a function",
         "definefunction2 \"f\" 1 0 -> e\npush r:255\ntrace\ne: push 0 \"f\"\ncallfunction\npop", true,
         "push register[255] -- register out of bounds!\nundefined\n"},
        {"registers above the count",
         "definefunction2 \"f\" 2 0 -> e\npush 5\nstoreregister 3\npush r:2 r:3\ntrace\ntrace\n"
         "e: push 0 \"f\"\ncallfunction\npop",
         true,
         "store_register[3] -- register out of bounds!push register[3] -- register out of bounds!\n"
         "undefined\nundefined\n"},
        {"a literal index outside the table", ".raw 96 03 00 0a 05 00\npush 1\ntrace", true,
         "error: dict_lookup(5) is out of bounds!\n"},
        {"a ConstantPool after literals",
         "push \"lit\"\nconstantpool \"pool\"\npush c8:0 c16:0 c8:9\ntrace\ntrace\ntrace\ntrace", true,
         "error: dict_lookup(9) is out of bounds!\n0\npool\npool\nlit\n"},
        {"a With block past the end", "push null\nwith e\n.raw 00\ne: push 1\ntrace", true, ""},
        {"Push data cut short", ".raw 96 03 00 07 01 00\npush 1\ntrace", true, "1\n"},
    };
    for (const As2HostileRow& row : rows) {
        SCOPED_TRACE(row.name);
        As2Movie movie;
        swfcore::ActionBuffer buffer = swftest::as2_buffer(row.source, row.appendEnd);
        EXPECT_EQ(movie.run(buffer), row.printed);
        EXPECT_EQ(movie.run(buffer), row.printed);
    }
}

TEST(As2Programs, LiteralsBeyondTheTableStayAsWritten)
{
    As2Movie movie;
    std::string source;
    // Each string is different, so each asks for a place of its own, and with "last" three more
    // are pushed than the table can hold. Those past the limit must still push the right text, on
    // the first run and on the second, when the table is already full.
    for (int i = 0; i < swfcore::ActionBuffer::kMaxLiterals + 2; ++i) {
        source += "push \"s" + std::to_string(i) + "\"\npop\n";
    }
    source += "push \"last\"\ntrace";
    swfcore::ActionBuffer buffer = swftest::as2_buffer(source);
    EXPECT_EQ(movie.run(buffer), "last\n");
    EXPECT_EQ(buffer.literals().size(), swfcore::ActionBuffer::kMaxLiterals);
    EXPECT_EQ(movie.run(buffer), "last\n");
}

}  // namespace
