/*
 * Runs assembled ActionScript 2 snippets that create objects and call functions and methods, and
 * compares the printed text, including the messages logged for failing calls. A table covers
 * construction, inheritance, member access, enumeration and bad operands, with one movie per row.
 * A separate test runs one buffer twice and compares function objects by identity.
 */
#include <gtest/gtest.h>

#include <string>

#include "As2TestSupport.h"

namespace {

using swfcore::String;
using swftest::As2Movie;

struct As2ObjectRow {
    const char* name;
    const char* source;
    // Holds traced values and log messages together, in the order in which they were printed.
    const char* printed;
};

// Base(v) sets this.v; Derived(v) calls super(v, 2) and Derived extends Base.
const char* const kAs2Classes =
    "definefunction \"Base\" v w -> eb\n"
    "push \"this\"\ngetvariable\npush \"v\" \"v\"\ngetvariable\nsetmember\n"
    "push \"this\"\ngetvariable\npush \"w\" \"w\"\ngetvariable\nsetmember\n"
    "eb: definefunction \"Derived\" v -> ed\n"
    "push 2 \"v\"\ngetvariable\npush 2 \"super\"\ncallfunction\npop\n"
    "ed: push \"Derived\"\ngetvariable\npush \"Base\"\ngetvariable\nextends\n";

TEST(As2Objects, RowsPrintTheirResults)
{
    // Arguments are pushed last one first, below their count and the name. Derived gets 4 as v and
    // pushes 2 and then v for super, so Base receives v = 4 and w = 2. Both are read back from d,
    // which proves that super worked on the new object and not on another one.
    const std::string super = std::string(kAs2Classes) +
                              "push \"d\" 4 1 \"Derived\"\nnewobject\nsetvariable\n"
                              "push \"d\"\ngetvariable\npush \"v\"\ngetmember\ntrace\n"
                              "push \"d\"\ngetvariable\npush \"w\"\ngetmember\ntrace\n"
                              "push \"d\"\ngetvariable\npush \"Base\"\ngetvariable\ninstanceof\ntrace\n";
    // The first row points into the string super, which must live until the loop is done. The
    // enumeration row counts names in register 1 until it meets the null, giving 2 for a and b; an
    // unresolved variable leaves just the null. In the last row the count 99 is larger than the
    // stack, and the calls must still come back with their usual messages and undefined.
    const As2ObjectRow rows[] = {
        {"a constructor's super call reaches the superclass with the new object", super.c_str(), "4\n2\ntrue\n"},
        {"CallMethod with an empty name calls the function with itself as this",
         "definefunction \"\" -> e\npush \"this\"\ngetvariable\ntypeof\ntrace\ne: push \"f\"\nstackswap\nsetvariable\n"
         "push 0 \"f\"\ngetvariable\npush \"\"\ncallmethod\npop",
         "function\n"},
        {"__resolve answers a missing member",
         "push \"o\" 0\ninitobject\nsetvariable\npush \"o\"\ngetvariable\npush \"__resolve\"\n"
         "definefunction \"\" n -> e\npush \"r:\" \"n\"\ngetvariable\nadd2\nreturn\ne: setmember\n"
         "push \"o\"\ngetvariable\npush \"zz\"\ngetmember\ntrace",
         "r:zz\n"},
        {"GetMember of a string and of a number",
         "push \"abc\" \"length\"\ngetmember\ntrace\npush 5 \"toString\"\ngetmember\ntypeof\ntrace", "3\nfunction\n"},
        {"SetMember with the name 3 and with a boolean name",
         "push \"o\" 0\ninitobject\nsetvariable\n"
         "push \"o\"\ngetvariable\npush 3 \"three\"\nsetmember\npush \"o\"\ngetvariable\npush \"3\"\ngetmember\ntrace\n"
         "push \"o\"\ngetvariable\npush true \"yes\"\nsetmember\npush \"o\"\ngetvariable\npush \"\"\ngetmember\ntrace",
         "three\nyes\n"},
        {"Enumerate over an object and over an unresolved variable",
         "push \"o\" \"a\" 1 \"b\" 2 2\ninitobject\nsetvariable\npush \"o\"\nenumerate\n"
         "push 0\nstoreregister 1\npop\n"
         "next: push null\nequals2\nif done\npush r:1\nincrement\nstoreregister 1\npop\njump next\n"
         "done: push r:1\ntrace\npush \"nothing\"\nenumerate\ntrace",
         "2\nnull\n"},
        {"NewObject of an unknown class", "push 0 \"Nope\"\nnewobject\ntrace",
         "can't create object with unknown class 'Nope'\nundefined\n"},
        {"NewObject of a native class", "push 0 \"Object\"\nnewobject\ntypeof\ntrace", "object\n"},
        {"NewMethod of a member",
         "push \"o\" 0\ninitobject\nsetvariable\npush \"o\"\ngetvariable\npush \"K\"\n"
         "definefunction \"\" -> e\npush \"this\"\ngetvariable\npush \"k\" 1\nsetmember\ne: setmember\n"
         "push 0 \"o\"\ngetvariable\npush \"K\"\nnewmethod\npush \"k\"\ngetmember\ntrace",
         "1\n"},
        {"CallFunction of a non-function", "push 0 \"nothing\"\ncallfunction\ntrace",
         "error in call_function: 'nothing' is not a function\n"
         "error in call_method(): method 'nothing' is undefined\nundefined\n"},
        {"CallMethod of a missing method", "push 0 \"abc\" \"nope\"\ncallmethod\ntrace",
         "error: can't find method nope\nundefined\n"},
        {"counts beyond the stack are clamped",
         "push 99 \"f\"\ncallfunction\npop\npush 99 \"o\" \"m\"\ncallmethod\npop\npush 1 2 3 99\ninitobject\n"
         "push \"x\"\ngetmember\ntrace",
         "error in call_function: 'f' is not a function\nerror in call_method(): method 'f' is undefined\n"
         "error: can't find method m\nundefined\n"},
    };
    for (const As2ObjectRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The rows reuse names such as o and f, so a shared movie would let one row's variables
        // change the next row's result.
        As2Movie movie;
        const std::string printed = movie.run(row.source);
        EXPECT_EQ(printed, row.printed);
    }
}

TEST(As2Objects, AReplayedFrameKeepsItsNamedFunctions)
{
    As2Movie movie;
    // The first function gets its name from the definition itself, while the second has none and
    // is stored in a variable by setvariable.
    swfcore::ActionBuffer frame = swftest::as2_buffer(
        "definefunction \"named\" -> e1\ne1: push \"anon\"\ndefinefunction \"\" -> e2\ne2: setvariable");
    movie.run(frame);
    const swfcore::ASValue named = movie.member(movie.root.get(), "named");
    const swfcore::ASValue anon = movie.member(movie.root.get(), "anon");
    // Without this check two missing functions would compare equal below and the test would pass
    // for nothing.
    ASSERT_NE(named.toObject(), nullptr);
    // The same buffer is run again, as when a movie returns to a frame it has already played.
    movie.run(frame);
    // The named function must remain the same object, so that references to it and members set on
    // it stay valid.
    EXPECT_EQ(movie.member(movie.root.get(), "named").toObject(), named.toObject());
    // The unnamed one is created anew each time the definition runs, so the variable now refers to
    // a different object.
    EXPECT_NE(movie.member(movie.root.get(), "anon").toObject(), anon.toObject());
}

}  // namespace
