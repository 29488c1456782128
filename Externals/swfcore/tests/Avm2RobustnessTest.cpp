#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Avm2TestSupport.h"
#include "swfcore/script/AbcCheck.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"

namespace avm2_robustness_test {

using swfcore::Player;
using swftest::ScopedLibrary;

// A block whose entry script pushes its this as scope and runs `code`;
// `extra` holds further methods, bodies and classes.
std::string script(const std::string& code, const std::string& extra = "")
{
    return swftest::expand_traces("method $main\nend\n" + extra + "\nbody $main\n  maxstack 8\n  locals 8\n" +
                                  "  maxscope 4\n  getlocal0\n  pushscope\n" + code + "\n  returnvoid\nend\n" +
                                  "script\n  init $main\nend\n");
}

// Runs the entry script of `source` in both layouts with an instruction
// budget (negative: none); what the standard layout printed.
swftest::Printed runProgram(const std::string& source, int64_t budget = -1)
{
    swftest::Printed first;
    for (const bool optimized : {false, true}) {
        const swftest::Printed printed = swftest::run_program(source, optimized, budget);
        if (!optimized) {
            first = printed;
        } else {
            EXPECT_EQ(printed.out, first.out) << "optimized";
            EXPECT_EQ(printed.errors, first.errors) << "optimized";
        }
    }
    return first;
}

// Writes a small block by hand, every variable-length number through one
// function, so that a test can choose how compilers spell them.
class HandBlock {
public:
    // 0: shortest; 1: five bytes; 2: five bytes with bits 4 to 6 of the last
    // set; 3: five bytes with bits 4 to 7 of the last set.
    explicit HandBlock(int spelling) : mSpelling(spelling) {}

    std::vector<uint8_t> build() const
    {
        std::vector<uint8_t> b = {16, 0, 46, 0};
        u30(b, 2), u30(b, 0xFFFFFFFF);  // ints: -1
        u30(b, 2), u30(b, 0xFFFFFFFF);  // uints: 4294967295
        u30(b, 0);                      // doubles
        u30(b, 4), str(b, ""), str(b, "trace"), str(b, "hi");
        u30(b, 2), b.push_back(0x16), u30(b, 1);  // the public namespace
        u30(b, 0);                                // sets
        u30(b, 2), b.push_back(0x07), u30(b, 1), u30(b, 2);
        u30(b, 1), u30(b, 0), u30(b, 0), u30(b, 0), b.push_back(0);  // one method
        u30(b, 0), u30(b, 0);                                        // metadata, classes
        u30(b, 1), u30(b, 0), u30(b, 0);                             // one script
        std::vector<uint8_t> code = {0xD0, 0x30, 0x5D};
        u30(code, 1), code.push_back(0x2C), u30(code, 3), code.push_back(0x4F), u30(code, 1), u30(code, 1);
        code.push_back(0x5D), u30(code, 1), code.push_back(0x2D), u30(code, 1), code.push_back(0x4F), u30(code, 1),
            u30(code, 1);
        code.push_back(0x47);
        u30(b, 1), u30(b, 0), u30(b, 3), u30(b, 2), u30(b, 0), u30(b, 2), u30(b, uint32_t(code.size()));
        b.insert(b.end(), code.begin(), code.end());
        u30(b, 0), u30(b, 0);
        return b;
    }

private:
    void u30(std::vector<uint8_t>& out, uint32_t v) const
    {
        if (mSpelling == 0) {
            for (; v >= 0x80; v >>= 7) {
                out.push_back(uint8_t(v | 0x80));
            }
            out.push_back(uint8_t(v));
            return;
        }
        for (int i = 0; i < 4; ++i) {
            out.push_back(uint8_t(((v >> (7 * i)) & 0x7F) | 0x80));
        }
        out.push_back(uint8_t((v >> 28) | (mSpelling == 2 ? 0x70 : mSpelling == 3 ? 0xF0 : 0)));
    }
    void str(std::vector<uint8_t>& out, const std::string& text) const
    {
        u30(out, uint32_t(text.size()));
        out.insert(out.end(), text.begin(), text.end());
    }
    int mSpelling;
};

const char* refusal(const std::vector<uint8_t>& bytes, bool optimized)
{
    const char* error = nullptr;
    int32_t offset = 0;
    return swfcore::AbcCheck::check(bytes.data(), int32_t(bytes.size()), optimized, error, offset) ? nullptr : error;
}

// A five-byte number keeps the low 32 bits whatever else its last byte
// carries, in the check, the reader and the interpreter's operands.
TEST(Avm2Robustness, FiveByteNumbersKeepTheirLowThirtyTwoBits)
{
    for (int spelling = 0; spelling < 4; ++spelling) {
        SCOPED_TRACE(spelling);
        const std::vector<uint8_t> bytes = HandBlock(spelling).build();
        EXPECT_EQ(refusal(bytes, false), nullptr);
        ScopedLibrary library;
        Player player;
        swfcore::StrongRef<swfcore::abc_def> abc(new (swfcore::swf_new(sizeof(swfcore::abc_def)))
                                                     swfcore::abc_def(&player, "hand"));
        ASSERT_TRUE(abc->readBlock(bytes.data(), int32_t(bytes.size()), false));
        ASSERT_EQ(abc->getUIntPool().size(), 2);
        EXPECT_EQ(abc->getUIntPool()[1], 0xFFFFFFFFu);
        EXPECT_EQ(abc->getIntPool()[1], -1);
        swftest::run_entry_script(player, *abc);
        const swftest::Printed printed = swftest::take_prints(library.host);
        EXPECT_EQ(printed.out, "hi\n-1\n");
        EXPECT_EQ(printed.errors, "");
    }
}

// Counts whose records are not all in the bytes: a pool's entry 0, and the
// metadata of the optimized layout, which keeps the count alone.
TEST(Avm2Robustness, CountsOfRecordsThatTakeNoBytesAreAccepted)
{
    abcasm::AbcFile file;
    std::string error;
    ASSERT_TRUE(abcasm::AbcAssembler::assemble("metadata \"M\"\nend\n", file, error)) << error;
    file.metadata.resize(5000, file.metadata[0]);
    const std::vector<uint8_t> optimized = abcasm::AbcEncoder::encode(file, {true, 0});
    ASSERT_LT(optimized.size(), 5000u);
    EXPECT_EQ(refusal(optimized, true), nullptr);
    // A standard block with a pool count of 1 as its last byte: entry 0
    // only, nothing follows.
    const std::vector<uint8_t> poolEnd = {16, 0, 46, 0, 1};
    EXPECT_STREQ(refusal(poolEnd, false), "the block runs past the end of its tag");
    const std::vector<uint8_t> twoPromised = {16, 0, 46, 0, 3, 1};
    EXPECT_STREQ(refusal(twoPromised, false), "a count promises more records than bytes are left");
    // A string longer than the bytes left is still refused, an empty one
    // at the end of its pool is not.
    const std::vector<uint8_t> tooLong = {16, 0, 46, 0, 0, 0, 0, 2, 9, 'a'};
    EXPECT_STREQ(refusal(tooLong, false), "a string runs past the end of its tag");
}

// Slot numbers as compilers write them: explicit ids kept, id 0 given the
// next free slot, a subclass's slots after its base's, statics on the class
// object, a catch scope's variable in slot 1, the global scope's slots.
TEST(Avm2Robustness, SlotsAreWhereTheBytecodeLooksForThem)
{
    const std::string classes = R"(
method $binit
end
method $bcinit
end
method $dinit
end
method $dcinit
end
body $binit
  maxstack 2
  locals 1
  getlocal0
  pushstring "b1"
  setslot 1
  returnvoid
end
body $bcinit
  returnvoid
end
body $dinit
  maxstack 2
  locals 1
  getlocal0
  constructsuper 0
  getlocal0
  pushstring "d3"
  setslot 3
  getlocal0
  getslot 1
  TRACE
  returnvoid
end
body $dcinit
  maxstack 2
  locals 1
  getlocal0
  pushbyte 9
  setslot 2
  returnvoid
end
class $B
  name "B"
  super "Object"
  iinit $binit
  cinit $bcinit
  itrait slot "first" id 1
  itrait slot "second" id 2 type "int" value int 2
end
class $D
  name "D"
  super "B"
  iinit $dinit
  cinit $dcinit
  itrait slot "third" id 3
  itrait slot "fourth"
  ctrait slot "one" id 1 type "int" value int 1
  ctrait slot "two" id 2
end
)";
    const swftest::Printed printed = runProgram(
        script("findpropstrict \"D\"\n constructprop \"D\" 0\n setlocal1\n getlocal1\n getslot 2\n TRACE\n"
               "getlocal1\n getproperty \"third\"\n TRACE\n getlocal1\n pushstring \"d4\"\n setslot 4\n"
               "getlocal1\n getproperty \"fourth\"\n TRACE\n getlex \"D\"\n getslot 2\n TRACE\n getlex \"D\"\n"
               "getproperty \"one\"\n TRACE\n getlocal1\n getslot 5\n TRACE",
               classes));
    EXPECT_EQ(printed.out, "b1\n2\nd3\nd4\n9\n1\n");
    // A slot beyond the object is still refused.
    EXPECT_EQ(printed.errors, "AVM2 : slot outside the object at offset 61\n");
}

TEST(Avm2Robustness, CatchAndGlobalScopesHaveSlots)
{
    const swftest::Printed printed = runProgram(
        script(
            "newactivation\n dup\n setlocal2\n pushscope\n getlocal2\n pushstring \"kept\"\n setslot 1\n"
            "from:\n pushstring \"boom\"\n throw\nto:\n returnvoid\nhandler:\n getlocal0\n pushscope\n"
            "newcatch 0\n dup\n setlocal3\n swap\n setslot 1\n getlocal3\n getslot 1\n TRACE\n getlocal3\n"
            "pushscope\n findpropstrict \"err\"\n getproperty \"err\"\n TRACE\n getlocal2\n getslot 1\n TRACE\n"
            "pushstring \"global\"\n setglobalslot 1\n getglobalslot 1\n TRACE\n getglobalscope\n getslot 1\n TRACE\n"
            "catch from to handler * \"err\"\n trait slot \"v\" id 1") +
        "script\n trait slot \"g\" id 1\nend\n");
    EXPECT_EQ(printed.out, "boom\nboom\nkept\nglobal\nglobal\n");
    EXPECT_EQ(printed.errors, "");
}

// Exceptions in loops end: a handler covers only the instructions of its
// range, and a record without a type catches any value.
TEST(Avm2Robustness, ExceptionsThrownInLoopsEnd)
{
    const std::string thrower =
        "method $thrower\nend\nbody $thrower\n maxstack 2\n locals 1\n pushstring \"boom\"\n"
        " throw\nend\n";
    const struct {
        const char* name;
        const char* code;
        const char* trace;
    } cases[] = {
        {"a throw in a try in a loop",
         "pushbyte 0\n setlocal1\ntop:\n getlocal1\n pushbyte 3\n ifge done\nfrom:\n pushstring \"e\"\n throw\nto:\n"
         "jump next\nhandler:\n pop\n getlocal0\n pushscope\n pushstring \"caught\"\n TRACE\nnext:\n inclocal_i 1\n"
         "jump top\ndone:\n pushstring \"end\"\n TRACE\n returnvoid\n catch from to handler * *",
         "caught\ncaught\ncaught\nend\n"},
        {"a call just before the range is not covered by it",
         "getlocal0\n newfunction $thrower\n setproperty \"f\"\n pushbyte 0\n setlocal1\ntop:\n inclocal_i 1\n"
         "getlocal1\n pushbyte 5\n ifgt done\n pushstring \"call\"\n TRACE\n getlocal0\n callpropvoid \"f\" 0\n"
         "from:\n nop\nto:\n returnvoid\nhandler:\n pop\n pushstring \"wrongly caught\"\n TRACE\n jump top\ndone:\n"
         "returnvoid\n catch from to handler * *",
         "call\n"},
        {"a handler right after its range rethrows outward",
         "from:\n pushstring \"first\"\n throw\nto:\nhandler:\n TRACE\n pushstring \"second\"\n throw\n"
         "catch from to handler * *",
         "first\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const swftest::Printed printed = runProgram(script(c.code, thrower));
        EXPECT_EQ(printed.out, c.trace);
    }
}

// The instruction budget ends a runaway script whatever shape its loop has,
// with one report.
TEST(Avm2Robustness, TheInstructionBudgetEndsEveryLoop)
{
    const std::string helpers =
        "method $twice\nend\nbody $twice\n maxstack 2\n locals 1\n getlocal0\n getlocal0\n callpropvoid \"r\" 0\n"
        " getlocal0\n getlocal0\n callpropvoid \"r\" 0\n returnvoid\nend\n"
        "method $thrower\nend\nbody $thrower\n maxstack 1\n locals 1\n pushstring \"x\"\n throw\nend\n";
    const struct {
        const char* name;
        const char* code;
    } cases[] = {
        {"a jump to itself", "top:\n jump top"},
        {"a backward jump", "pushbyte 0\n setlocal1\ntop:\n inclocal_i 1\n jump top"},
        {"an iftrue loop", "top:\n pushtrue\n iftrue top"},
        {"an iffalse loop", "top:\n pushfalse\n iffalse top"},
        {"a lookupswitch that loops", "top:\n pushbyte 0\n lookupswitch top top"},
        {"recursion that branches",
         "getlocal0\n newfunction $twice\n setproperty \"r\"\n getlocal0\n callpropvoid \"r\" 0"},
        {"a hasnext2 loop restarted for ever",
         "pushstring \"a\"\n pushbyte 1\n newobject 1\n setlocal1\ntop:\n pushbyte 0\n setlocal2\n hasnext2 1 2\n"
         "iftrue top"},
        {"a hasnext loop restarted for ever",
         "pushstring \"a\"\n pushbyte 1\n newobject 1\n setlocal1\ntop:\n getlocal1\n pushbyte 0\n hasnext\n"
         "iftrue top"},
        {"a throw caught and thrown again",
         "top:\nfrom:\n pushstring \"e\"\n throw\nto:\nhandler:\n pop\n jump top\n catch from to handler * *"},
        {"a callee's throw caught in a loop",
         "getlocal0\n newfunction $thrower\n setproperty \"f\"\ntop:\nfrom:\n getlocal0\n callpropvoid \"f\" 0\nto:\n"
         "jump top\nhandler:\n pop\n jump top\n catch from to handler * *"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const swftest::Printed printed = runProgram(script(c.code, helpers), 20000);
        // Deep recursion also meets the call depth limit on its way.
        const std::string report = "error: script instruction budget spent\n";
        const size_t at = printed.errors.find(report);
        EXPECT_NE(at, std::string::npos);
        EXPECT_EQ(printed.errors.find(report, at + 1), std::string::npos);
        EXPECT_EQ(printed.errors.find("TODO"), std::string::npos);
    }
}

// for-in with hasnext, as older compilers write it: the index is the name
// of the member visited last, 0 once the walk is over.
TEST(Avm2Robustness, HasnextWalksTheMembers)
{
    const swftest::Printed printed = runProgram(
        script("pushstring \"a\"\n pushbyte 1\n newobject 1\n setlocal1\n pushbyte 0\n setlocal2\ntop:\n getlocal1\n"
               "getlocal2\n hasnext\n dup\n setlocal2\n iffalse done\n getlocal1\n getlocal2\n nextname\n TRACE\n"
               "jump top\ndone:\n getlocal2\n TRACE\n newobject 0\n pushbyte 0\n hasnext\n TRACE"));
    EXPECT_EQ(printed.out, "a\n0\n0\n");
    EXPECT_EQ(printed.errors, "");
}

// A class, name or method this player lacks is told once per name on the
// log; the script goes on.
TEST(Avm2Robustness, AMissingClassIsReportedOnceAndTheScriptGoesOn)
{
    const std::string proxy =
        "ns $utils package \"flash.utils\"\nmn $Proxy qname $utils \"Proxy\"\nmethod $pinit\nend\n"
        "method $pcinit\nend\nbody $pinit\n returnvoid\nend\nbody $pcinit\n returnvoid\nend\n"
        "class $P\n name \"P\"\n super $Proxy\n iinit $pinit\n cinit $pcinit\nend\n";
    const swftest::Printed printed = runProgram(script(
        "getlex \"flash.utils::Dictionary2\"\n TRACE\n getlex \"flash.utils::Dictionary2\"\n pop\n"
        "findpropstrict \"flash.utils::Dictionary2\"\n constructprop \"flash.utils::Dictionary2\" 0\n TRACE\n"
        "findpropstrict \"P\"\n constructprop \"P\" 0\n setlocal1\n pushbyte 0\n setlocal2\n hasnext2 1 2\n TRACE\n"
        "getlex \"Math\"\n callproperty \"cbrt\" 0\n TRACE\n getlex \"Math\"\n callpropvoid \"cbrt\" 0\n"
        "pushstring \"still running\"\n TRACE",
        proxy));
    EXPECT_EQ(printed.out, "undefined\nundefined\nfalse\nundefined\nstill running\n");
    EXPECT_EQ(printed.errors,
              "warning: ActionScript 3 base class 'flash.utils::Proxy' is not available in this player; the movie "
              "goes on without it\n"
              "warning: ActionScript 3 class or name 'flash.utils::Dictionary2' is not available in this player; the "
              "movie goes on without it\n"
              "warning: ActionScript 3 method 'Math.cbrt' is not available in this player; the movie goes on "
              "without it\n");
}

}  // namespace avm2_robustness_test
