#include <gtest/gtest.h>

#include <string>

#include "Avm2TestSupport.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::Player;
using swftest::ScopedLibrary;

// Replaces every "TRACE" line by the code that traces the value on top.
std::string expand_traces(std::string code)
{
    const std::string call = "findpropstrict \"trace\"\n  swap\n  callpropvoid \"trace\" 1";
    for (size_t at = code.find("TRACE"); at != std::string::npos; at = code.find("TRACE", at + call.size())) {
        code.replace(at, 5, call);
    }
    return code;
}

// A block whose entry script pushes its this as scope and runs `code`;
// `extra` holds further methods, bodies and classes.
std::string script(const std::string& code, const std::string& extra = "")
{
    return expand_traces("method $main\nend\n" + extra + "\nbody $main\n  maxstack 8\n  locals 8\n  maxscope 4\n" +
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

struct ProgramCase {
    const char* name;
    std::string source;
    const char* trace;
};

TEST(Avm2Program, PrintsItsTraceInBothLayouts)
{
    const std::string family = expand_traces(kFamily);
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
        {"newcatch without an activation", script("newcatch 0\n TRACE"), "null\n"},
        {"newobject: the first of two equal names wins",
         script("pushstring \"k\"\n pushbyte 1\n pushstring \"k\"\n pushbyte 2\n newobject 2\n getproperty \"k\"\n"
                "TRACE"),
         "1\n"},
        {"an activation's slots grow when written",
         script("newactivation\n dup\n pushbyte 7\n setslot 40\n getslot 40\n TRACE\n newactivation\n"
                "getslot 50\n TRACE"),
         "7\nundefined\n"},
        {"for-in over an object without members",
         script("newobject 0\n setlocal1\n pushbyte 0\n setlocal2\n hasnext2 1 2\n TRACE\n getlocal2\n TRACE"),
         "false\n0\n"},
        {"for-in visits the members, then holds the empty string",
         script("pushstring \"a\"\n pushbyte 1\n newobject 1\n setlocal1\n pushbyte 0\n setlocal2\n"
                "top:\n hasnext2 1 2\n iffalse done\n getlocal1\n getlocal2\n nextname\n pushstring \"=\"\n add\n"
                "getlocal1\n getlocal2\n nextvalue\n add\n TRACE\n jump top\ndone:\n pushstring \"[\"\n getlocal2\n"
                "add\n pushstring \"]\"\n add\n TRACE"),
         "a=1\n[]\n"},
        {"a method with an unimplemented instruction returns undefined",
         script("getlocal0\n newfunction $f\n setproperty \"f\"\n getlocal0\n callproperty \"f\" 0\n TRACE",
                "method $f\nend\nbody $f\n maxstack 2\n locals 1\n pushstring \"before\"\n TRACE\n pushbyte 1\n"
                " pushbyte 2\n bitxor\n returnvalue\nend"),
         "before\nTODO opcode 0xAA\nundefined\n"},
    };
    for (const ProgramCase& c : cases) {
        for (const bool optimized : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (optimized ? " (optimized)" : ""));
            ScopedLibrary library;
            Player player;
            auto abc = swftest::read_abc(player, swftest::assemble_abc(c.source, optimized), optimized);
            swftest::run_entry_script(player, *abc);
            const swftest::Printed printed = swftest::take_prints(library.host);
            EXPECT_EQ(printed.out, c.trace);
            EXPECT_EQ(printed.errors, "");
        }
    }
}

}  // namespace
