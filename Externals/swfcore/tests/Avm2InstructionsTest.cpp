/*
 * Assembles small bytecode programs, runs them and checks what they print. A shared builder wraps
 * a fragment of instructions in a complete program, with optional method and class text beside it.
 * The first test compares traces row by row, the next two also read how much of a Player's
 * instruction budget is left, and the last feeds raw bytes that are cut or out of range and
 * expects an error. Tests that make their own Player open a ScopedLibrary first, then load the
 * block, set the budget, run the entry script, and only then collect the prints from the library's
 * host.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Avm2TestSupport.h"
#include "swfcore/script/Player.h"

// The instructions compilers other than the game's own write: integer
// arithmetic, type tests, typeof, in, the conversions, the remaining call
// forms, global slots and the older iteration instruction. Each row is a
// whole program whose traces are compared, in both block layouts.
namespace avm2_instructions_test {

using swfcore::Player;
using swftest::ScopedLibrary;

// Builds a whole program around a fragment. The fragment runs in $main with its this already
// pushed as the bottom scope, so names can be looked up at once. Register 0 holds that this, which
// leaves registers 1 to 7 free. The text in extra goes between the method and the body of $main,
// so it must consist of complete definitions such as methods, bodies or classes. A returnvoid
// follows the fragment, so a row need not end itself, but it must stay within 8 stack values and 4
// scopes.
std::string script(const std::string& code, const std::string& extra = "")
{
    // The expansion covers the joined text, so a TRACE inside extra is expanded as well as one in
    // the fragment. The line breaks around both pieces keep their first and last instructions
    // apart from the fixed text, which is why a fragment may end without one.
    return swftest::expand_traces(
        "method $main\nend\n" + extra + "\nbody $main\n  maxstack 8\n  locals 8\n  maxscope 4\n" +
        "  getlocal0\n  pushscope\n" + code + "\n  returnvoid\nend\nscript\n  init $main\nend\n");
}

// A class A, B extends A, and C whose method "self" returns its this; their
// constructors do nothing.
const char* const kClasses = R"(
method $init
end
method $cinit
end
method $self
end
body $init
  returnvoid
end
body $cinit
  returnvoid
end
body $self
  maxstack 1
  locals 1
  getlocal0
  returnvalue
end
class $A
  name "A"
  super "Object"
  iinit $init
  cinit $cinit
end
class $B
  name "B"
  super "A"
  iinit $init
  cinit $cinit
end
class $C
  name "C"
  super "Object"
  iinit $init
  cinit $cinit
  itrait method "self" method $self
end
)";

// Pushes a new B into register 1.
const char* const kNewB = "findpropstrict \"B\"\n constructprop \"B\" 0\n setlocal1\n";

// One row of the table. The source is an owned string because it is put together at run time,
// while name and trace point at literals. The trace is the entire expected output in order, with a
// line break after each value, so a missing or an additional line fails the row.
struct Case {
    const char* name;
    std::string source;
    const char* trace;
};

// The integer rows expect results reduced to 32 bits. For example, 123456789 times 1000 is
// 123456789000; taking off 28 times 4294967296 leaves 3197704712, which as a signed value is
// -1097262584. A shift count is reduced to its low five bits, so 16 shifted by 33 is shifted by 1
// and gives 8. With coerce_i, 3000000000 less 4294967296 gives -1294967296.
TEST(Avm2Instructions, TraceWhatThePublishedMachineComputes)
{
    // A std::string copy, because a row that adds its own method appends to it with +, which two
    // plain character pointers do not allow.
    const std::string classes = kClasses;
    // Several rows rely on registers that were never set: inclocal on register 6 starts from
    // undefined and gives NaN, while declocal_i on register 7 takes undefined as 0 and gives -1. A
    // type name that nothing defines is expected to act differently in two rows: istype "Nope"
    // gives false, but astype "Nope" keeps the 4. The global slot row builds its program without
    // script(), because its first read must happen while no scope is pushed; the activation pushed
    // afterwards becomes the bottom scope that holds slot 3.
    const Case cases[] = {
        {"add_i wraps, truncates and reads NaN and nothing as 0",
         script("pushint 2147483647\n pushbyte 1\n add_i\n TRACE\n pushdouble 2.9\n pushdouble 1.9\n add_i\n TRACE\n"
                "pushstring \"3\"\n pushstring \"4\"\n add_i\n TRACE\n pushnan\n pushbyte 1\n add_i\n TRACE\n"
                "pushundefined\n pushnull\n add_i\n TRACE\n pushdouble 4294967298\n pushbyte 0\n add_i\n TRACE"),
         "-2147483648\n3\n7\n1\n0\n2\n"},
        {"subtract_i and multiply_i wrap",
         script("pushint -2147483648\n pushbyte 1\n subtract_i\n TRACE\n pushint 65536\n pushint 65536\n"
                "multiply_i\n TRACE\n pushint 123456789\n pushshort 1000\n multiply_i\n TRACE\n pushbyte -3\n"
                "pushdouble 2.5\n multiply_i\n TRACE\n pushnan\n pushbyte 5\n subtract_i\n TRACE"),
         "2147483647\n0\n-1097262584\n-6\n-5\n"},
        {"negate_i, increment_i and decrement_i wrap",
         script("pushint -2147483648\n negate_i\n TRACE\n pushdouble 5.7\n negate_i\n TRACE\n pushnan\n negate_i\n"
                "TRACE\n pushint 2147483647\n increment_i\n TRACE\n pushundefined\n decrement_i\n TRACE\n"
                "pushint -2147483648\n decrement_i\n TRACE\n pushstring \"x\"\n increment_i\n TRACE"),
         "-2147483648\n-5\n0\n-2147483648\n-1\n2147483647\n1\n"},
        {"inclocal and declocal: the _i forms wrap, the others count in numbers",
         script("pushint 2147483647\n setlocal 5\n inclocal_i 5\n getlocal 5\n TRACE\n declocal_i 5\n getlocal 5\n"
                "TRACE\n inclocal 5\n getlocal 5\n TRACE\n pushdouble 2.5\n setlocal 5\n declocal 5\n getlocal 5\n"
                "TRACE\n inclocal 6\n getlocal 6\n TRACE\n declocal_i 7\n getlocal 7\n TRACE"),
         "-2147483648\n2147483647\n2147483648\n1.5\nNaN\n-1\n"},
        {"urshift gives an unsigned result",
         script("pushbyte -1\n pushbyte 0\n urshift\n TRACE\n pushbyte -8\n pushbyte 1\n urshift\n TRACE\n"
                "pushbyte 16\n pushbyte 33\n urshift\n TRACE\n pushnan\n pushbyte 0\n urshift\n TRACE\n"
                "pushdouble 4294967296\n pushbyte 0\n urshift\n TRACE"),
         "4294967295\n2147483644\n8\n0\n0\n"},
        {"bitxor",
         script("pushbyte 5\n pushbyte 3\n bitxor\n TRACE\n pushbyte -1\n pushbyte 0\n bitxor\n TRACE\n pushnull\n"
                "pushbyte 1\n bitxor\n TRACE\n pushnan\n pushbyte 6\n bitxor\n TRACE\n pushdouble 4294967297\n"
                "pushbyte 0\n bitxor\n TRACE"),
         "6\n-1\n1\n6\n1\n"},
        {"typeof",
         script("pushundefined\n typeof\n TRACE\n pushnull\n typeof\n TRACE\n pushtrue\n typeof\n TRACE\n"
                "pushbyte 1\n typeof\n TRACE\n pushstring \"s\"\n typeof\n TRACE\n newobject 0\n typeof\n TRACE\n"
                "newarray 0\n typeof\n TRACE\n newfunction $f\n typeof\n TRACE\n getlex \"A\"\n typeof\n TRACE",
                classes + "method $f\nend\nbody $f\n returnvoid\nend\n"),
         "undefined\nobject\nboolean\nnumber\nstring\nobject\nobject\nfunction\nobject\n"},
        {"istype",
         script(std::string(kNewB) +
                    "getlocal1\n istype \"A\"\n TRACE\n getlocal1\n istype \"C\"\n TRACE\n pushbyte 1\n istype \"A\"\n"
                    "TRACE\n pushnull\n istype \"Object\"\n TRACE\n pushbyte 3\n istype \"int\"\n TRACE\n"
                    "pushdouble 3.5\n istype \"int\"\n TRACE\n pushstring \"3\"\n istype \"int\"\n TRACE\n"
                    "pushbyte -1\n istype \"uint\"\n TRACE\n pushuint 4294967295\n istype \"uint\"\n TRACE\n"
                    "pushdouble 3.5\n istype \"Number\"\n TRACE\n pushstring \"x\"\n istype \"String\"\n TRACE\n"
                    "pushbyte 1\n istype \"Nope\"\n TRACE",
                classes),
         "true\nfalse\nfalse\nfalse\ntrue\nfalse\nfalse\nfalse\ntrue\ntrue\ntrue\nfalse\n"},
        {"astype keeps a value of the type, else null",
         script(
             std::string(kNewB) +
                 "getlocal1\n astype \"A\"\n getlocal1\n strictequals\n TRACE\n getlocal1\n astype \"C\"\n TRACE\n"
                 "pushbyte 1\n astype \"A\"\n TRACE\n pushnull\n astype \"String\"\n TRACE\n pushstring \"s\"\n"
                 "astype \"String\"\n TRACE\n pushdouble 2.5\n astype \"int\"\n TRACE\n pushbyte 2\n astype \"int\"\n"
                 "TRACE\n pushbyte 4\n astype \"Nope\"\n TRACE",
             classes),
         "true\nnull\nnull\nnull\ns\nnull\n2\n4\n"},
        {"istypelate and astypelate take int and uint as whole numbers",
         script("pushdouble 3.5\n getlex \"int\"\n istypelate\n TRACE\n pushbyte 3\n getlex \"int\"\n istypelate\n"
                "TRACE\n pushdouble 3.5\n getlex \"uint\"\n astypelate\n TRACE"),
         "false\ntrue\nnull\n"},
        {"instanceof walks the class chain",
         script(std::string(kNewB) +
                    "getlocal1\n getlex \"A\"\n instanceof\n TRACE\n getlocal1\n getlex \"C\"\n instanceof\n TRACE\n"
                    "pushbyte 1\n getlex \"A\"\n instanceof\n TRACE\n pushnull\n getlex \"A\"\n instanceof\n TRACE\n"
                    "newobject 0\n getlex \"Object\"\n instanceof\n TRACE\n getlocal1\n pushnull\n instanceof\n TRACE",
                classes),
         "true\nfalse\nfalse\nfalse\ntrue\nfalse\n"},
        {"in",
         script("pushstring \"a\"\n pushstring \"a\"\n pushbyte 1\n newobject 1\n in\n TRACE\n pushstring \"b\"\n"
                "pushstring \"a\"\n pushbyte 1\n newobject 1\n in\n TRACE\n pushstring \"a\"\n pushnull\n in\n TRACE\n"
                "pushbyte 1\n pushbyte 10\n pushbyte 20\n newarray 2\n in\n TRACE\n pushbyte 5\n pushbyte 10\n"
                "newarray 1\n in\n TRACE\n pushstring \"a\"\n pushundefined\n in\n TRACE"),
         "true\nfalse\nfalse\ntrue\nfalse\nfalse\n"},
        {"convert_s names null and undefined",
         script("pushnull\n convert_s\n pushbyte 1\n add\n TRACE\n pushundefined\n convert_s\n pushbyte 1\n add\n"
                "TRACE\n pushbyte 2\n convert_s\n pushbyte 1\n add\n TRACE\n pushtrue\n convert_s\n typeof\n TRACE\n"
                "pushdouble 1.5\n convert_s\n TRACE"),
         "null1\nundefined1\n21\nstring\n1.5\n"},
        {"convert_o and checkfilter leave the operand",
         script("pushbyte 4\n convert_o\n TRACE\n pushstring \"x\"\n checkfilter\n TRACE\n pushnull\n convert_o\n"
                "TRACE"),
         "4\nx\nnull\n"},
        {"the coerce forms convert",
         script("pushstring \"\"\n coerce_b\n TRACE\n pushstring \"7.9\"\n coerce_i\n TRACE\n pushstring \"2.5\"\n"
                "coerce_d\n TRACE\n pushbyte -1\n coerce_u\n TRACE\n pushundefined\n coerce_o\n TRACE\n pushbyte 3\n"
                "coerce_o\n TRACE\n pushdouble 3000000000\n coerce_i\n TRACE"),
         "false\n7\n2.5\n4294967295\nnull\n3\n-1294967296\n"},
        {"pushuint", script("pushuint 4294967295\n TRACE\n pushuint 0\n TRACE"), "4294967295\n0\n"},
        {"call calls a function value with the arguments; a non-function gives undefined",
         script("newfunction $twice\n pushnull\n pushbyte 21\n call 1\n TRACE\n pushbyte 3\n pushnull\n call 0\n"
                "TRACE",
                "method $twice\n param *\nend\nbody $twice\n maxstack 2\n locals 2\n getlocal1\n pushbyte 2\n"
                " multiply\n returnvalue\nend\n"),
         "42\nundefined\n"},
        {"callstatic calls a method of the block with the receiver as this",
         script("getlocal0\n pushstring \"root\"\n setproperty \"tag\"\n getlocal0\n pushstring \"!\"\n"
                "callstatic $f 1\n TRACE",
                "method $f\n param *\nend\nbody $f\n maxstack 2\n locals 2\n getlocal0\n getproperty \"tag\"\n"
                " getlocal1\n add\n returnvalue\nend\n"),
         "root!\n"},
        {"callproplex calls with a null this",
         script("findpropstrict \"C\"\n constructprop \"C\" 0\n setlocal1\n getlocal1\n callproperty \"self\" 0\n"
                "getlocal1\n strictequals\n TRACE\n getlocal1\n callproplex \"self\" 0\n TRACE\n"
                "findpropstrict \"String\"\n pushbyte 5\n callproplex \"String\" 1\n typeof\n TRACE",
                classes),
         "true\nnull\nstring\n"},
        {"applytype stands for its base type",
         script("getlex \"A\"\n getlex \"int\"\n applytype 1\n getlex \"A\"\n strictequals\n TRACE\n pushstring "
                "\"after\"\n"
                "TRACE",
                classes),
         "true\nafter\n"},
        {"finddef finds a definition of the block and a top-level function",
         script("finddef \"A\"\n getlex \"A\"\n strictequals\n TRACE\n finddef \"trace\"\n pushstring \"via finddef\"\n"
                "callpropvoid \"trace\" 1",
                classes),
         "true\nvia finddef\n"},
        {"getglobalslot and setglobalslot use the bottom scope",
         swftest::expand_traces("method $main\nend\nbody $main\n maxstack 4\n locals 1\n maxscope 2\n"
                                "getglobalslot 1\n TRACE\n newactivation\n pushscope\n pushbyte 7\n setglobalslot 3\n"
                                "getglobalslot 3\n TRACE\n getscopeobject 0\n getslot 3\n TRACE\n returnvoid\nend\n"
                                "script\n init $main\nend\n"),
         "undefined\n7\n7\n"},
        {"pushwith makes an object's members names in scope",
         script("pushstring \"k\"\n pushbyte 5\n newobject 1\n pushwith\n findpropstrict \"k\"\n getproperty \"k\"\n"
                "TRACE\n popscope"),
         "5\n"},
        {"hasnext walks the members by name and ends with 0",
         script("pushstring \"a\"\n pushbyte 1\n newobject 1\n setlocal1\n pushbyte 0\n setlocal2\ntop:\n"
                "getlocal1\n getlocal2\n hasnext\n dup\n setlocal2\n iffalse done\n getlocal1\n getlocal2\n nextname\n"
                "pushstring \"=\"\n add\n getlocal1\n getlocal2\n nextvalue\n add\n TRACE\n jump top\ndone:\n"
                "getlocal2\n TRACE\n pushnull\n pushbyte 0\n hasnext\n TRACE"),
         "a=1\n0\n0\n"},
        {"setPropertyIsEnumerable hides a member from enumeration and shows it again",
         script("pushstring \"a\"\n pushbyte 1\n newobject 1\n setlocal1\n getlocal1\n pushstring \"a\"\n"
                "callproperty \"propertyIsEnumerable\" 1\n TRACE\n getlocal1\n pushstring \"a\"\n pushfalse\n"
                "callpropvoid \"setPropertyIsEnumerable\" 2\n getlocal1\n pushstring \"a\"\n"
                "callproperty \"propertyIsEnumerable\" 1\n TRACE\n pushbyte 0\n setlocal2\n hasnext2 1 2\n TRACE\n"
                "getlocal1\n getproperty \"a\"\n TRACE\n getlocal1\n pushstring \"a\"\n"
                "callpropvoid \"setPropertyIsEnumerable\" 1\n pushbyte 0\n setlocal2\n hasnext2 1 2\n TRACE\n"
                "getlocal1\n pushstring \"b\"\n callproperty \"propertyIsEnumerable\" 1\n TRACE"),
         "true\nfalse\nfalse\n1\ntrue\nfalse\n"},
    };
    for (const Case& c : cases) {
        for (const bool optimized : {false, true}) {
            // Names the row and its layout in a failure message, since the checks below are shared
            // by the whole table.
            SCOPED_TRACE(std::string(c.name) + (optimized ? " (optimized)" : ""));
            const swftest::Printed printed = swftest::run_program(c.source, optimized);
            EXPECT_EQ(printed.out, c.trace);
            // Needed beside the trace check: a program that printed everything expected and then
            // failed would otherwise pass.
            EXPECT_EQ(printed.errors, "");
        }
    }
}

// Each instruction counts toward the Player's instruction budget: a loop of
// them alone is ended by it.
TEST(Avm2Instructions, CountTowardTheInstructionBudget)
{
    // Declared before the Player, so that it is destroyed after it; its host is also where the
    // prints are collected from.
    ScopedLibrary library;
    Player player;
    // The jump has no condition, so the program cannot reach its returnvoid and only the budget
    // can stop it. Each pass pops all that it pushes, so the stack stays level and the loop does
    // not end early through a full stack.
    auto abc = swftest::read_abc(
        player,
        swftest::assemble_abc(script("pushbyte 0\n setlocal1\ntop:\n inclocal_i 1\n getlocal1\n pushbyte 1\n add_i\n"
                                     "typeof\n pop\n jump top"),
                              false),
        false);
    // The budget must be in place before the script starts, as nothing else ends the loop.
    player.setInstructionBudget(500);
    swftest::run_entry_script(player, *abc);
    // The comparison is with the whole error text, so the message must appear exactly once and
    // with no other error.
    EXPECT_EQ(swftest::take_prints(library.host).errors, "error: script instruction budget spent\n");
    // The counter must stop at exactly zero and not run below it.
    EXPECT_EQ(player.getInstructionBudget(), 0);
}

// Loops over numbers take a shorter path than other values. A register
// that holds an object, in the middle of such a loop, sends each of its
// instructions back to the general rules: the results, the instructions
// counted and the end of the budget are the same either way.
TEST(Avm2Instructions, NumberLoopsCountAndComputeAsTheGeneralRules)
{
    // Builds a loop that sums 0 to 9 in register 1, with the counter in register 2. The counter is
    // added before it is incremented, and the loop repeats while it is below 10, so the sum is 45.
    // The third argument is the instruction whose value goes to register 3; each pass loads and
    // drops that value, which brings an object into the loop without changing the sum. The last
    // trace appends "!" to show that the sum also joins with a string correctly.
    const auto loop = [](const char* third) {
        return script(std::string(third) +
                      "\n setlocal3\n pushbyte 0\n setlocal1\n pushbyte 0\n setlocal2\ntop:\n getlocal3\n pop\n"
                      " getlocal1\n getlocal2\n add\n setlocal1\n inclocal_i 2\n getlocal2\n pushbyte 10\n"
                      " iflt top\n getlocal1\n TRACE\n getlocal1\n pushstring \"!\"\n add\n TRACE");
    };
    // An empty trace marks the row whose budget runs out. Counting one per instruction, 8 come
    // before the loop and each pass takes 10, so a budget of 40 is spent in the fourth pass,
    // before the first TRACE. The whole loop takes 108, far below 10000.
    const struct {
        const char* name;
        int64_t budget;
        const char* trace;
    } cases[] = {
        {"no budget", -1, "45\n45!\n"},
        {"a budget the loop stays within", 10000, "45\n45!\n"},
        {"a budget spent in the loop", 40, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The budget left after each variant: index 0 for the number in register 3, index 1 for
        // the object.
        int64_t left[2] = {0, 0};
        // Each variant is a single instruction, so both programs have the same length and their
        // counts can be compared directly.
        const char* thirds[2] = {"pushbyte 7", "newobject 0"};
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(thirds[i]);
            // Library and Player are made anew for each variant, so prints and budget of one run
            // cannot reach the other.
            ScopedLibrary library;
            Player player;
            auto abc = swftest::read_abc(player, swftest::assemble_abc(loop(thirds[i]), false), false);
            player.setInstructionBudget(c.budget);
            swftest::run_entry_script(player, *abc);
            const swftest::Printed printed = swftest::take_prints(library.host);
            EXPECT_EQ(printed.out, c.trace);
            // The expected error follows from the row: none if it has a trace, the budget message
            // if its trace is empty.
            EXPECT_EQ(printed.errors, *c.trace == 0 ? "error: script instruction budget spent\n" : "");
            left[i] = player.getInstructionBudget();
        }
        // Equal remainders mean that both variants were charged the same number of instructions,
        // even where the printed results alone would not show a difference.
        EXPECT_EQ(left[0], left[1]);
        // Ties the remainder to the row's purpose: it is zero exactly when the budget was meant to
        // run out. Together with the check above, this holds for the object variant too.
        EXPECT_EQ(left[0] == 0, *c.trace == 0);
    }
}

// Code cut or out of bounds in the new instructions ends the call with an
// error line, never reads past the code or the pools.
TEST(Avm2Instructions, HostileOperandsEndTheCallWithALogLine)
{
    // The code is given as bytes because these sequences are deliberately malformed, with operands
    // missing or pointing outside their tables. The rows named "after numbers" put a number on the
    // stack first, so that the bad instruction is met following number instructions as well as at
    // the start of a body.
    const struct {
        const char* name;
        std::vector<uint8_t> code;
    } cases[] = {
        {"add_i with one operand", {0x24, 0x01, 0xC5}},
        {"negate_i on an empty stack", {0xC4}},
        {"inclocal_i beyond the frame", {0xC2, 0x09}},
        {"declocal operand cut", {0x94}},
        {"pushuint outside the pool", {0x2E, 0x63}},
        {"astype operand cut", {0x20, 0x86}},
        {"istype multiname outside the pool", {0x20, 0xB2, 0x63}},
        {"call with more arguments than values", {0xD0, 0xD0, 0x41, 0x05}},
        {"call with 2^31 arguments", {0xD0, 0xD0, 0x41, 0x80, 0x80, 0x80, 0x80, 0x08}},
        {"callstatic method outside the block", {0xD0, 0x44, 0x63, 0x00}},
        {"callstatic count cut", {0xD0, 0x44, 0x00}},
        {"applytype with more parameters than values", {0x20, 0x53, 0x05}},
        {"getglobalslot operand cut", {0x6E}},
        {"getglobalslot outside the scope object", {0xD0, 0x30, 0x6E, 0x05}},
        {"hasnext with one operand", {0x24, 0x00, 0x1F}},
        {"in on an empty stack", {0xB4}},
        {"finddef multiname 0", {0x5F, 0x00}},
        {"iflt past the code after numbers", {0x24, 0x01, 0x24, 0x02, 0x15, 0x7F, 0x00, 0x00}},
        {"jump operand cut", {0x24, 0x01, 0x29, 0x10, 0x01}},
        {"getlocal beyond the frame after numbers", {0x24, 0x01, 0x29, 0x62, 0x09}},
        {"pushint outside the pool", {0x24, 0x01, 0x29, 0x2D, 0x63}},
        {"add with one number", {0x24, 0x01, 0xA0}},
    };
    // A well-formed program that the raw code is tried with. It leaves nothing on the stack and
    // prints nothing itself, and its use of "trace" gives the block a name to refer to. It is
    // built once because the rows differ only in their bytes.
    const std::string skeleton = script("findpropstrict \"trace\"\n pop");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the presence of an error is required, not its wording, so messages can change
        // without touching the table. A row that ends silently fails.
        EXPECT_NE(swftest::errors_of_raw_code(skeleton, c.code), "");
    }
}

}  // namespace avm2_instructions_test
