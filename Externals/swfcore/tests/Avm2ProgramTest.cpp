/*
 * Assembles short AVM2 programs, runs them in a swfcore Player and compares what they print, and
 * what they log as errors, with expected text. script() wraps the instructions of a case in a
 * complete block with an entry script, and the swftest helpers assemble, load and run that block.
 * The first table checks results in both layouts; later tests drive the same steps by hand where
 * they need the environment, the budget, a native function or two blocks in one Player. Those
 * tests build a new ScopedLibrary and Player for each program, so neither prints nor classes carry
 * over. The last table supplies raw bytes in place of assembler text.
 */
#include <gtest/gtest.h>

#include <string>

#include "Avm2TestSupport.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::Player;
using swftest::ScopedLibrary;

// A block whose entry script pushes its this as scope and runs `code`;
// `extra` holds further methods, bodies and classes.
std::string script(const std::string& code, const std::string& extra = "")
{
    // The text is joined before TRACE is expanded, so `extra` may use TRACE too. The prologue
    // fills scope 0, which leaves `code` three of the four declared scopes, registers 0 to 7 and
    // eight operand values. The returnvoid added at the end lets `code` finish on a bare label
    // such as "done:", or on a catch line, and still have an instruction to arrive at.
    return swftest::expand_traces(
        "method $main\nend\n" + extra + "\nbody $main\n  maxstack 8\n  locals 8\n  maxscope 4\n" +
        "  getlocal0\n  pushscope\n" + code + "\n  returnvoid\nend\nscript\n  init $main\nend\n");
}

// Two classes: A (constructor, method hello) and B extends A, whose
// constructor calls A's and whose hello overrides A's and calls it.
const char* const kFamily = R"(
method $ainit
end
method $acinit
end
method $ahello
end
method $binit
end
method $bcinit
end
method $bhello
end
body $ainit
  maxstack 2
  locals 1
  pushstring "A ctor"
  TRACE
  returnvoid
end
body $acinit
  returnvoid
end
body $ahello
  maxstack 1
  locals 1
  pushstring "A"
  returnvalue
end
body $binit
  maxstack 2
  locals 1
  getlocal0
  constructsuper 0
  pushstring "B ctor"
  TRACE
  returnvoid
end
body $bcinit
  returnvoid
end
body $bhello
  maxstack 2
  locals 1
  getlocal0
  callsuper "hello" 0
  pushstring "+B"
  add
  returnvalue
end
class $A
  name "A"
  super "Object"
  iinit $ainit
  cinit $acinit
  itrait method "hello" method $ahello
end
class $B
  name "B"
  super "A"
  iinit $binit
  cinit $bcinit
  itrait method "hello" method $bhello override
end
)";

// A method that throws an object with the member m = "boom".
const char* const kThrower = R"(method $thrower
end
body $thrower
  maxstack 2
  locals 1
  pushstring "m"
  pushstring "boom"
  newobject 1
  throw
end)";

// One row of the table below: a program and everything it must print.
struct ProgramCase {
    // Shown with the layout when a check fails; it has no effect on the run.
    const char* name;
    // The whole program as script() returns it. In rows with a catch line, the labels from and to
    // bound the protected instructions. The handler starts with the thrown object as the one value
    // on the operand stack and with an empty scope stack, so it can read "m" at once, while
    // getglobalscope there gives null.
    std::string source;
    // The complete output, one line for each TRACE, in order. For "arithmetic and bits" the sums
    // are (7 - 2) * 3 / 2 = 7.5, then ((1 << 4) | 3) & 6 = 19 & 6 = 2, then -(-8 >> 1) = 4, then
    // ~5 = -6, then "2.5" cut to 2 and incremented to 3, and last -1 read as unsigned, 4294967295.
    const char* trace;
};

// Each program has to behave the same in the standard and the optimized layout, so a row has one
// expected trace for both. A row fixes what the player does, even where that differs from what an
// instruction's name suggests: ifstricteq takes 1 and "1" as equal, while strictequals does not.
TEST(Avm2Program, PrintsItsTraceInBothLayouts)
{
    // Shared by the rows that use A and B. Making a B prints "A ctor" first because $binit runs
    // constructsuper before its own trace. hello on a B gives "A+B": callsuper returns "A" from
    // the base's method and the override appends "+B".
    const std::string family = swftest::expand_traces(kFamily);
    // Some results worth tracing: int("3000000000") wraps to 3000000000 - 4294967296 =
    // -1294967296, and the counted loop adds 0 + 1 + 2 + 3 + 4 = 10. With parameters (*, * = 9),
    // three arguments print "1,2" as the third is dropped, one prints "1,9" and none
    // "undefined,9". The setter doubles 5 before storing it, so the getter returns 10. A throw
    // inside a callee reaches the caller's handler through callpropvoid but not through
    // callproperty, where the caller carries on and prints "after".
    const ProgramCase cases[] = {
        {"modulo by zero gives 0", script("pushbyte 7\n pushbyte 0\n modulo\n TRACE"), "0\n"},
        {"a string plus a number concatenates", script("pushstring \"5\"\n pushbyte 1\n add\n TRACE"), "51\n"},
        {"a number plus a boolean adds", script("pushbyte 1\n pushtrue\n add\n TRACE"), "2\n"},
        {"lessthan compares strings as numbers", script("pushstring \"10\"\n pushstring \"9\"\n lessthan\n TRACE"),
         "false\n"},
        {"ifstricteq is loose",
         script("pushbyte 1\n pushstring \"1\"\n ifstricteq same\n pushstring \"differ\"\n TRACE\n jump done\n"
                "same:\n pushstring \"same\"\n TRACE\ndone:"),
         "same\n"},
        {"strictequals converts nothing",
         script("pushbyte 1\n pushstring \"1\"\n strictequals\n TRACE\n pushbyte 1\n pushdouble 1\n strictequals\n"
                "TRACE\n pushnan\n pushnan\n strictequals\n TRACE\n pushnull\n pushundefined\n strictequals\n TRACE\n"
                "pushnull\n pushnull\n strictequals\n TRACE\n pushundefined\n pushundefined\n strictequals\n TRACE\n"
                "pushtrue\n pushbyte 1\n strictequals\n TRACE\n pushstring \"ab\"\n pushstring \"a\"\n"
                "pushstring \"b\"\n add\n strictequals\n TRACE\n pushstring \"a\"\n pushstring \"A\"\n strictequals\n"
                "TRACE\n newobject 0\n dup\n strictequals\n TRACE\n newobject 0\n newobject 0\n strictequals\n TRACE"),
         "false\ntrue\nfalse\nfalse\ntrue\ntrue\nfalse\ntrue\nfalse\ntrue\nfalse\n"},
        {"pushshort takes its operand as read", script("pushshort 65535\n TRACE"), "65535\n"},
        {"pushbyte sign-extends", script("pushbyte 255\n TRACE"), "-1\n"},
        {"arithmetic and bits",
         script("pushbyte 7\n pushbyte 2\n subtract\n pushbyte 3\n multiply\n pushbyte 2\n divide\n TRACE\n"
                "pushbyte 1\n pushbyte 4\n lshift\n pushbyte 3\n bitor\n pushbyte 6\n bitand\n TRACE\n"
                "pushbyte -8\n pushbyte 1\n rshift\n negate\n TRACE\n pushbyte 5\n bitnot\n TRACE\n"
                "pushstring \"2.5\"\n convert_i\n increment\n TRACE\n pushbyte -1\n convert_u\n TRACE"),
         "7.5\n2\n4\n-6\n3\n4294967295\n"},
        {"locals, kill and inclocal_i",
         script("pushbyte 4\n setlocal 5\n inclocal_i 5\n getlocal 5\n TRACE\n kill 5\n getlocal 5\n TRACE"),
         "5\nundefined\n"},
        {"a counted loop",
         script("pushbyte 0\n setlocal1\n pushbyte 0\n setlocal2\ntop:\n getlocal2\n getlocal1\n add\n setlocal2\n"
                "inclocal_i 1\n getlocal1\n pushbyte 5\n iflt top\n getlocal2\n TRACE"),
         "10\n"},
        {"lookupswitch inside its cases",
         script("pushbyte 1\n lookupswitch other zero one\nzero:\n pushstring \"zero\"\n TRACE\n jump done\n"
                "one:\n pushstring \"one\"\n TRACE\n jump done\nother:\n pushstring \"other\"\n TRACE\ndone:"),
         "one\n"},
        {"lookupswitch outside its cases",
         script("pushbyte 5\n lookupswitch other zero one\nzero:\n pushstring \"zero\"\n TRACE\n jump done\n"
                "one:\n pushstring \"one\"\n TRACE\n jump done\nother:\n pushstring \"other\"\n TRACE\ndone:"),
         "other\n"},
        {"more arguments than parameters, missing optionals",
         script("getlocal0\n newfunction $f\n setproperty \"f\"\n"
                "getlocal0\n pushbyte 1\n pushbyte 2\n pushbyte 3\n callpropvoid \"f\" 3\n"
                "getlocal0\n pushbyte 1\n callpropvoid \"f\" 1\n getlocal0\n callpropvoid \"f\" 0",
                "method $f\n param *\n param *\n optional int 9\nend\n"
                "body $f\n maxstack 3\n locals 3\n getlocal1\n pushstring \",\"\n add\n getlocal2\n add\n TRACE\n"
                " returnvoid\nend"),
         "1,2\n1,9\nundefined,9\n"},
        {"a subclass calls its base's constructor and method",
         script("findpropstrict \"B\"\n constructprop \"B\" 0\n callproperty \"hello\" 0\n TRACE", family),
         "A ctor\nB ctor\nA+B\n"},
        {"newfunction binds register 0",
         script("getlocal0\n pushstring \"root\"\n setproperty \"tag\"\n pushstring \"g\"\n newfunction $f\n"
                " pushstring \"tag\"\n pushstring \"other\"\n newobject 2\n callproperty \"g\" 0\n TRACE",
                "method $f\nend\nbody $f\n maxstack 1\n locals 1\n getlocal0\n getproperty \"tag\"\n returnvalue\n"
                "end"),
         "root\n"},
        {"calling a primitive class converts",
         script("findpropstrict \"String\"\n pushbyte 5\n callproperty \"String\" 1\n pushbyte 1\n add\n TRACE\n"
                "findpropstrict \"Boolean\"\n pushbyte 0\n callproperty \"Boolean\" 1\n TRACE"),
         "51\nfalse\n"},
        {"calling another class casts",
         script("findpropstrict \"A\"\n findpropstrict \"B\"\n constructprop \"B\" 0\n callproperty \"A\" 1\n"
                "pushnull\n equals\n TRACE\n findpropstrict \"A\"\n pushbyte 3\n callproperty \"A\" 1\n TRACE",
                family),
         "A ctor\nB ctor\nfalse\nnull\n"},
        {"istypelate and astypelate",
         script("findpropstrict \"B\"\n constructprop \"B\" 0\n getlex \"A\"\n istypelate\n TRACE\n"
                "pushbyte 1\n getlex \"A\"\n istypelate\n TRACE\n pushbyte 1\n getlex \"A\"\n astypelate\n TRACE",
                family),
         "A ctor\nB ctor\ntrue\nfalse\nnull\n"},
        {"newcatch makes a scope of its own, with one slot",
         script("newcatch 0\n dup\n pushbyte 4\n setslot 1\n dup\n getslot 1\n TRACE\n TRACE"),
         "4\n[object ScriptScope]\n"},
        {"newobject: the first of two equal names wins",
         script("pushstring \"k\"\n pushbyte 1\n pushstring \"k\"\n pushbyte 2\n newobject 2\n getproperty \"k\"\n"
                "TRACE"),
         "1\n"},
        {"an activation's slots grow when written",
         script("newactivation\n dup\n pushbyte 7\n setslot 40\n getslot 40\n TRACE\n newactivation\n"
                "getslot 50\n TRACE"),
         "7\nundefined\n"},
        {"an activation takes its body's traits",
         script("getlocal0\n newfunction $f\n setproperty \"f\"\n getlocal0\n callpropvoid \"f\" 0",
                "method $f\nend\nbody $f\n maxstack 3\n locals 2\n maxscope 2\n newactivation\n dup\n setlocal1\n"
                " pushscope\n getlocal1\n getslot 1\n TRACE\n findpropstrict \"x\"\n pushbyte 5\n"
                " setproperty \"x\"\n getlocal1\n getslot 1\n TRACE\n getlex \"x\"\n TRACE\n getlocal1\n"
                " getslot 2\n TRACE\n returnvoid\n trait slot \"x\" id 1 type \"int\"\n trait slot \"s\" id 2\nend"),
         "0\n5\n5\nundefined\n"},
        {"int and uint wrap to 32 bits",
         script("findpropstrict \"int\"\n pushstring \"42.7\"\n callproperty \"int\" 1\n TRACE\n"
                "findpropstrict \"int\"\n pushstring \"3000000000\"\n callproperty \"int\" 1\n TRACE\n"
                "findpropstrict \"int\"\n pushstring \"-2.5\"\n callproperty \"int\" 1\n TRACE\n"
                "findpropstrict \"uint\"\n pushstring \"-1\"\n callproperty \"uint\" 1\n TRACE\n"
                "findpropstrict \"uint\"\n pushstring \"abc\"\n callproperty \"uint\" 1\n TRACE"),
         "42\n-1294967296\n-2\n4294967295\n0\n"},
        {"slots are numbered from 1, as compilers write them",
         script("findpropstrict \"S\"\n constructprop \"S\" 0\n setlocal1\n getlocal1\n getslot 1\n TRACE\n"
                "getlocal1\n pushbyte 5\n setslot 2\n getlocal1\n getproperty \"b\"\n TRACE\n getlex \"S\"\n"
                "getslot 1\n TRACE",
                "method $sinit\nend\nmethod $scinit\nend\nbody $sinit\n returnvoid\nend\n"
                "body $scinit\n returnvoid\nend\nclass $S\n name \"S\"\n super \"Object\"\n iinit $sinit\n"
                " cinit $scinit\n itrait slot \"a\" type \"int\" value int 7\n itrait slot \"b\"\n"
                " ctrait slot \"c\" type \"int\" value int 9\nend"),
         "7\n5\n9\n"},
        {"for-in over an object without members",
         script("newobject 0\n setlocal1\n pushbyte 0\n setlocal2\n hasnext2 1 2\n TRACE\n getlocal2\n TRACE"),
         "false\n0\n"},
        {"for-in visits the members, then holds 0",
         script("pushstring \"a\"\n pushbyte 1\n newobject 1\n setlocal1\n pushbyte 0\n setlocal2\n"
                "top:\n hasnext2 1 2\n iffalse done\n getlocal1\n getlocal2\n nextname\n pushstring \"=\"\n add\n"
                "getlocal1\n getlocal2\n nextvalue\n add\n TRACE\n jump top\ndone:\n pushstring \"[\"\n getlocal2\n"
                "add\n pushstring \"]\"\n add\n TRACE"),
         "a=1\n[0]\n"},
        // The index is a position: a loop that passes it through convert_i
        // between steps, as compiled code does, visits each member once.
        {"for-in through convert_i visits each member once and ends",
         script("pushstring \"a\"\n pushbyte 1\n pushstring \"b\"\n pushbyte 2\n newobject 2\n setlocal1\n"
                "pushbyte 0\n setlocal2\n pushbyte 0\n setlocal3\n"
                "top:\n getlocal2\n convert_i\n setlocal2\n hasnext2 1 2\n iffalse done\n getlocal3\n increment\n"
                "setlocal3\n jump top\ndone:\n getlocal3\n TRACE"),
         "2\n"},
        {"a method with an unimplemented instruction returns undefined",
         script("getlocal0\n newfunction $f\n setproperty \"f\"\n getlocal0\n callproperty \"f\" 0\n TRACE",
                "method $f\nend\nbody $f\n maxstack 2\n locals 1\n pushstring \"before\"\n TRACE\n getlocal0\n"
                " getdescendants \"x\"\n returnvalue\nend"),
         "before\nTODO opcode 0x59\nundefined\n"},
        {"pushshort of a negative number as our assembler writes it", script("pushshort -2\n TRACE"), "4294967294\n"},
        {"getter and setter",
         script(
             "findpropstrict \"P\"\n constructprop \"P\" 0\n dup\n pushbyte 5\n setproperty \"v\"\n getproperty \"v\"\n"
             "TRACE",
             "method $pinit\nend\nmethod $pcinit\nend\nmethod $get\nend\nmethod $set\n param *\nend\n"
             "body $pinit\n returnvoid\nend\nbody $pcinit\n returnvoid\nend\n"
             "body $get\n maxstack 2\n locals 1\n getlocal0\n getproperty \"store\"\n returnvalue\nend\n"
             "body $set\n maxstack 3\n locals 2\n getlocal0\n getlocal1\n pushbyte 2\n multiply\n"
             " setproperty \"store\"\n returnvoid\nend\n"
             "class $P\n name \"P\"\n super \"Object\"\n iinit $pinit\n cinit $pcinit\n itrait slot \"store\"\n"
             " itrait getter \"v\" method $get\n itrait setter \"v\" method $set\nend"),
         "10\n"},
        {"a static initialiser runs once",
         script("findpropstrict \"C\"\n constructprop \"C\" 0\n pop\n findpropstrict \"C\"\n constructprop \"C\" 0\n"
                "pop\n getlex \"C\"\n getproperty \"count\"\n TRACE",
                "method $cinit\nend\nmethod $ccinit\nend\nbody $cinit\n returnvoid\nend\n"
                "body $ccinit\n maxstack 3\n locals 1\n getlocal0\n getlocal0\n getproperty \"count\"\n increment\n"
                " setproperty \"count\"\n pushstring \"static\"\n TRACE\n returnvoid\nend\n"
                "class $C\n name \"C\"\n super \"Object\"\n iinit $cinit\n cinit $ccinit\n"
                " ctrait slot \"count\" type \"int\"\nend"),
         "static\n1\n"},
        {"a throw caught in its function empties both stacks",
         script(
             "pushbyte 1\n pushbyte 2\n getlocal0\n pushscope\nfrom:\n pushstring \"m\"\n pushstring \"boom\"\n"
             "newobject 1\n throw\nto:\n pushstring \"not here\"\n TRACE\n returnvoid\nhandler:\n getproperty \"m\"\n"
             "TRACE\n getglobalscope\n TRACE\n catch from to handler * *"),
         "boom\nnull\n"},
        {"a throw in a callproperty callee is not seen",
         script("getlocal0\n newfunction $thrower\n setproperty \"f\"\nfrom:\n getlocal0\n callproperty \"f\" 0\n pop\n"
                "to:\n pushstring \"after\"\n TRACE\n returnvoid\nhandler:\n pushstring \"caught\"\n TRACE\n"
                "catch from to handler * *",
                kThrower),
         "after\n"},
        {"a throw in a callpropvoid callee is caught",
         script("getlocal0\n newfunction $thrower\n setproperty \"f\"\nfrom:\n getlocal0\n callpropvoid \"f\" 0\n"
                "to:\n pushstring \"after\"\n TRACE\n returnvoid\nhandler:\n getproperty \"m\"\n TRACE\n"
                "catch from to handler * *",
                kThrower),
         "boom\n"},
        {"getsuper and setsuper without a super function reach standard members",
         script("newfunction $f\n setlocal1\n getlocal1\n pushstring \"k\"\n pushbyte 3\n newobject 1\n"
                "setsuper \"prototype\"\n getlocal1\n getsuper \"prototype\"\n getproperty \"k\"\n TRACE\n"
                "getlocal1\n getsuper \"k\"\n TRACE\n getlocal1\n pushbyte 1\n setsuper \"k\"\n getlocal1\n"
                "getproperty \"k\"\n TRACE",
                "method $f\nend\nbody $f\n returnvoid\nend"),
         "3\nundefined\nundefined\n"},
        {"debug instructions run past without a debugger",
         script("debug 1 \"x\" 0 0\n debug 1 \"y\" 200 0\n debugfile \"a.as\"\n debugline 12\n pushstring \"ok\"\n"
                "TRACE"),
         "ok\n"},
        {"a throw nothing catches ends the entry script",
         script("pushstring \"before\"\n TRACE\n newobject 0\n throw\n pushstring \"after\"\n TRACE"), "before\n"},
    };
    for (const ProgramCase& c : cases) {
        // The layout is chosen anew for every run, so a difference between the two shows up as one
        // failing row with "(optimized)" in its name or without it.
        for (const bool optimized : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (optimized ? " (optimized)" : ""));
            const swftest::Printed printed = swftest::run_program(c.source, optimized);
            // An exact comparison: a missing, extra or reordered line fails the row.
            EXPECT_EQ(printed.out, c.trace);
            EXPECT_EQ(printed.errors, "");
        }
    }
}

// An exception that leaves the entry script or a static initialiser is
// reported once, by its message when it has one; a script that throws
// nothing reports nothing.
TEST(Avm2Program, AnUncaughtExceptionIsReportedWithItsText)
{
    // The code in each row is only the body of the entry script; the class T is added to all of
    // them below.
    const struct {
        const char* name;
        const char* code;
        // All the error output of the run. An object is reported by its member "message", so
        // {message: "bad"} gives "bad". The name before the colon tells where the exception got
        // out.
        const char* report;
        // Whether an exception is still pending in the environment once the call has returned. It
        // is false for the static initialiser although that row has a report: the exception was
        // reported under the name StaticInit and did not go on into the entry script.
        bool leftByTheEntryScript;
    } cases[] = {
        {"a string", "pushstring \"boom\"\n throw", "uncaught exception in <Entry Script>: boom\n", true},
        {"an object with a message", "pushstring \"message\"\n pushstring \"bad\"\n newobject 1\n throw",
         "uncaught exception in <Entry Script>: bad\n", true},
        {"nothing thrown", "pushnull\n pop", "", false},
        {"a static initialiser", "getlex \"T\"\n pop", "uncaught exception in StaticInit: static\n", false},
    };
    // T is in the block of every row, but its static initialiser throws only where the code names
    // T with getlex. The other rows expect no StaticInit line, so they also show that loading a
    // block does not run the initialiser.
    const std::string thrower =
        "method $tinit\nend\nmethod $tcinit\nend\nbody $tinit\n returnvoid\nend\n"
        "body $tcinit\n maxstack 1\n locals 1\n pushstring \"static\"\n throw\nend\n"
        "class $T\n name \"T\"\n super \"Object\"\n iinit $tinit\n cinit $tcinit\nend";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared ahead of the Player and so destroyed after it: the host that collects the
        // prints is there for the Player's whole life.
        ScopedLibrary library;
        Player player;
        // The first false is the layout to write and the second the layout to read; the two have
        // to agree.
        auto abc = swftest::read_abc(player, swftest::assemble_abc(script(c.code, thrower), false), false);
        // The test keeps the environment itself, because that is where a pending exception is
        // looked up after the call.
        swfcore::ASEnvironment env(&player, 1000);
        swfcore::ASValue result;
        swfcore::call_method(result, swfcore::ASValue(abc->getEntryScript()), &env, swfcore::ASValue(), 0,
                             env.stackSize() - 1, "<Entry Script>");
        // The first call reports the pending exception, if there is one, and says whether it did.
        EXPECT_EQ(swfcore::report_uncaught_exception(&env, "<Entry Script>"), c.leftByTheEntryScript);
        // The second call must find nothing, which shows that reporting also clears the exception.
        EXPECT_FALSE(swfcore::report_uncaught_exception(&env, "<Entry Script>"));
        // Read after both calls, so a report written twice would appear here as two lines.
        EXPECT_EQ(swftest::take_prints(library.host).errors, c.report);
    }
}

// The Player's instruction budget ends a block that loops for ever, in the
// entry script or in a function it calls, with one log line; a budget the
// block stays within changes nothing.
TEST(Avm2Program, AnInstructionBudgetEndsALoopingBlock)
{
    // The loop sits in a function to show that a callee spends the same budget as its caller, and
    // that running out ends the caller too: "after" must not be printed. Each turn pops what it
    // pushed, so the operand stack does not grow and only the budget can stop the loop.
    const std::string callsALoop = script(
        "pushstring \"before\"\n TRACE\n pushstring \"f\"\n newfunction $loop\n newobject 1\n callpropvoid \"f\" 0\n "
        "pushstring \"after\"\n"
        "TRACE",
        "method $loop\nend\nbody $loop\n maxstack 2\n locals 1\ntop:\n pushbyte 1\n pop\n jump top\nend\n");
    const struct {
        const char* name;
        std::string source;
        // The looping rows use up whatever they get, so their 1000 could be any amount that
        // reaches the loop. The last row needs a value above what its few instructions cost, TRACE
        // included, because it must end with some budget left.
        int64_t budget;
        const char* trace;
        // An empty string marks a row that must stay within its budget; the final check relies on
        // this.
        const char* errors;
    } cases[] = {
        {"a loop in the entry script", script("pushstring \"before\"\n TRACE\ntop:\n jump top"), 1000, "before\n",
         "error: script instruction budget spent\n"},
        {"a loop in a called function", callsALoop, 1000, "before\n", "error: script instruction budget spent\n"},
        {"a block within its budget", script("pushstring \"done\"\n TRACE"), 20, "done\n", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLibrary library;
        Player player;
        auto abc = swftest::read_abc(player, swftest::assemble_abc(c.source, false), false);
        // Set before the run, since the budget counts down as instructions execute.
        player.setInstructionBudget(c.budget);
        swftest::run_entry_script(player, *abc);
        // Taken once into a local and then compared twice, so both checks look at the output of
        // the same run.
        const swftest::Printed printed = swftest::take_prints(library.host);
        EXPECT_EQ(printed.out, c.trace);
        EXPECT_EQ(printed.errors, c.errors);
        // Compares two truths: the budget is down to 0 exactly when the row expects an error. It
        // fails if a loop is stopped with budget left over, and also if the short block ends with
        // none.
        EXPECT_EQ(player.getInstructionBudget() == 0, *c.errors != 0);
    }
}

// A whole collection cycle run by a native while scripts are running, with
// its receiver and the class registry as the roots a movie would mark.
void collect_during_the_call(const swfcore::FunctionCall& call)
{
    // The receiver must be an object, as it is used without a check both to find the Player and as
    // a root.
    Player* player = call.thisObject->getPlayer();
    player->beginCollection();
    // Only the receiver and the class registry are marked here. Registers, operand stacks and
    // scope stacks of the running calls are left out on purpose: what they hold has to survive by
    // the player's own doing, and that is what the test checks.
    call.thisObject->markAlive();
    player->getClassRegistry().markAlive();
    do {
        // One call may do just a part of the cycle, even without a deadline, so it is repeated
        // until the collector is idle again. Stopping earlier could return to the script before
        // unreached objects are freed, and the test would then pass without proving anything.
        player->collectGarbage(Player::kNoDeadline);
    } while (player->getCollectionState() != Player::kIdle);
}

// Objects only a running call holds (in a register, on the operand stack,
// on the scope stack, in the frame of a caller) and what they hold outlive
// a collection that runs inside the call.
TEST(Avm2Program, ACollectionDuringACallKeepsWhatTheCallsHold)
{
    // Each held object keeps another in its member k, which holds the text.
    const auto nested = [](const char* text) {
        // newobject 1 takes a name and a value, so the first makes {k: text} and the second wraps
        // it as {k: {k: text}}. The inner object can be reached only through the outer one;
        // keeping just the outer one alive would not be enough.
        return std::string("pushstring \"k\"\n pushstring \"k\"\n pushstring \"") + text +
               "\"\n newobject 1\n newobject 1\n";
    };
    // Undoes nested(): the first getproperty yields the inner object, the second its text.
    const std::string read = "getproperty \"k\"\n getproperty \"k\"\n TRACE\n";
    // Three objects are placed before the call: one in register 1, one as scope 1 (scope 0 is the
    // this pushed by script()) and one left on the operand stack below the callee's receiver.
    // After the call the stack object is on top, so it is read first, then the register, then the
    // scope. $inner adds a frame between these objects and the collection, and its register 0 is
    // the entry script's this, not the object that holds "f", which is how it finds "collect".
    const std::string source =
        script(nested("register") + "setlocal1\n" + nested("scope") + "pushscope\n" + nested("stack") +
                   "pushstring \"f\"\n newfunction $inner\n newobject 1\n callpropvoid \"f\" 0\n" + read +
                   "getlocal1\n" + read + "getscopeobject 1\n" + read,
               "method $inner\nend\nbody $inner\n maxstack 2\n locals 1\n getlocal0\n callpropvoid \"collect\" 0\n"
               " returnvoid\nend\n");
    ScopedLibrary library;
    Player player;
    auto abc = swftest::read_abc(player, swftest::assemble_abc(source, false), false);
    swfcore::as_3_function* entry = abc->getEntryScript();
    // Stops the test here, as the call below needs a real function.
    ASSERT_NE(entry, nullptr);
    // The strong reference keeps the root alive from outside the script for the rest of the test;
    // the three objects under test have no such holder.
    swfcore::StrongRef<swfcore::ASObject> root(new (swfcore::swf_new(sizeof(swfcore::ASObject)))
                                                   swfcore::ASObject(&player));
    swfcore::ASValue collect;
    collect.setNativeFunction(collect_during_the_call);
    // Must be in place before the entry script runs, because $inner looks "collect" up by name on
    // this object.
    root->setMember(swfcore::String("collect"), collect);
    swfcore::ASEnvironment env(&player, 1000);
    swfcore::ASValue result;
    // The root is passed as this, so it becomes register 0 of the entry script and from there the
    // receiver of "collect".
    swfcore::call_method(result, swfcore::ASValue(entry), &env, swfcore::ASValue(root.get()), 0, env.stackSize() - 1,
                         "<Entry Script>");
    abc->releaseScriptInits();
    const swftest::Printed printed = swftest::take_prints(library.host);
    // If the collection had freed or emptied one of the objects, its text would be missing or
    // different here.
    EXPECT_EQ(printed.out, "stack\nregister\nscope\n");
    EXPECT_EQ(printed.errors, "");
}

// Class K with a method hi tracing `word`, and an entry script that makes
// a K and calls hi.
std::string k_block(const std::string& word)
{
    // `word` goes between quotes in the assembler text as it is, so it must not contain a quote or
    // a line break. The class is called K whatever the word, so two of these blocks in one Player
    // define the same name.
    return script("findpropstrict \"K\"\n constructprop \"K\" 0\n callpropvoid \"hi\" 0",
                  "method $kinit\nend\nmethod $kcinit\nend\nmethod $hi\nend\n"
                  "body $kinit\n returnvoid\nend\nbody $kcinit\n returnvoid\nend\n"
                  "body $hi\n maxstack 2\n locals 1\n pushstring \"" +
                      word +
                      "\"\n TRACE\n returnvoid\nend\n"
                      "class $K\n name \"K\"\n super \"Object\"\n iinit $kinit\n cinit $kcinit\n"
                      " itrait method \"hi\" method $hi\nend");
}

// The entry script of the second block makes a K, yet prints "first": the class loaded first keeps
// its name, and the second block gets that one in place of its own. The entry script of the first
// block is never run, so loading alone is enough to claim the name.
TEST(Avm2Program, ASecondBlockLeavesAClassItRedefinesAlone)
{
    for (const bool optimized : {false, true}) {
        SCOPED_TRACE(optimized ? "optimized" : "standard");
        ScopedLibrary library;
        Player player;
        // The order of the two loads decides the result; swapped, the expected line would be
        // "second".
        auto first = swftest::read_abc(player, swftest::assemble_abc(k_block("first"), optimized), optimized);
        auto second = swftest::read_abc(player, swftest::assemble_abc(k_block("second"), optimized), optimized);
        swftest::run_entry_script(player, *second);
        EXPECT_EQ(swftest::take_prints(library.host).out, "first\n");
    }
}

// Every row is the whole code of the entry script (one register, an empty
// scope stack): each must end its call with an error line.
TEST(Avm2Program, HostileCodeEndsTheCallWithALogLine)
{
    const struct {
        const char* name;
        // Raw bytes let a row stop in the middle of an operand or hold a jump to a place no label
        // marks. They replace the whole body, so the getlocal0, pushscope and returnvoid that
        // script() adds are gone too, and a row that needs a value on the stack has to push it
        // itself.
        std::vector<uint8_t> code;
    } cases[] = {
        {"register beyond the frame", {0x62, 0xC8, 0x01}},
        {"setlocal3 beyond the frame", {0x24, 0x01, 0xD7}},
        {"hasnext2 registers beyond the frame", {0x32, 0x50, 0x51}},
        {"pop from an empty stack", {0x29}},
        {"add with one operand", {0x24, 0x01, 0xA0}},
        {"returnvalue on an empty stack", {0x48}},
        {"call with more arguments than values", {0xD0, 0x46, 0x01, 0x05}},
        {"branch before the code", {0x10, 0xF0, 0xFF, 0xFF}},
        {"branch beyond the code", {0x10, 0x10, 0x00, 0x00}},
        {"branch operand cut", {0x26, 0x11, 0x01}},
        {"lookupswitch table cut", {0x24, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00}},
        {"lookupswitch target outside", {0x24, 0x00, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00}},
        {"u30 cut", {0x62, 0x80}},
        {"pushbyte cut", {0x24}},
        {"debug operands cut", {0xEF, 0x01}},
        {"string outside the pool", {0x2C, 0x63}},
        {"integer outside the pool", {0x2D, 0x63}},
        {"double outside the pool", {0x2F, 0x63}},
        {"multiname outside the pool", {0xD0, 0x66, 0x63}},
        {"multiname 0", {0xD0, 0x66, 0x00}},
        {"slot outside the object", {0xD0, 0x6C, 0x05}},
        {"popscope on an empty scope stack", {0x1D}},
        {"method outside the block", {0x40, 0x63}},
        {"class outside the block", {0x20, 0x58, 0x63}},
        {"construct with 2^31 arguments", {0xD0, 0x42, 0x80, 0x80, 0x80, 0x80, 0x08}},
        {"construct with 2^32 - 1 arguments", {0xD0, 0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}},
        {"callproperty with 2^31 arguments", {0xD0, 0x46, 0x01, 0x80, 0x80, 0x80, 0x80, 0x08}},
        {"newarray of 2^31 values", {0x56, 0x80, 0x80, 0x80, 0x80, 0x08}},
    };
    // Supplies the rest of the block around each row's bytes: the method, the script and the
    // constant pools. Its own two instructions matter for the name they put in the pool, not for
    // what they do.
    const std::string skeleton = script("findpropstrict \"trace\"\n pop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only asks for some error text, so the wording of a message can change without touching
        // the table. The call also has to return: a row that crashed or ran on for ever would fail
        // the test as well.
        EXPECT_NE(swftest::errors_of_raw_code(skeleton, c.code), "");
    }
}

}  // namespace
