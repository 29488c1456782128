#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "AbcDecoder.h"
#include "AbcEncoder.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"

namespace {

using abcasm::AbcAssembler;
using abcasm::AbcEncoder;
using abcasm::AbcFile;

AbcFile assemble(const std::string& text)
{
    AbcFile file;
    std::string error;
    EXPECT_TRUE(AbcAssembler::assemble(text, file, error)) << error;
    return file;
}

std::vector<uint8_t> bytesOf(const std::string& text, bool optimized = false, int skew = 0)
{
    return AbcEncoder::encode(assemble(text), AbcEncoder::Options{optimized, skew});
}

// One class with a private member, a method with optional values and
// parameter names, a body with branches, a switch and an exception table.
const char* const kSample = R"(
ns $pub package ""
ns $privA private "A"
ns $privB private "A"        ; a second private namespace, never shared
nsset $set $pub $privA
mn $A qname $pub "A"
mn $x qname $privA "x"
mn $xb qname $privB "x"
mn $any multiname "y" $set
mn $vec typename "Vector" "int"
metadata "Meta"
  item "k" "v"
end
method $init
  name "A"
end
method $cinit
end
method $f
  name "f"
  return "int"
  param "int"
  param *
  optional int 5
  paramname "a"
  paramname "b"
end
method $script
end
body $f
  maxstack 2
  locals 3
  maxscope 1
start:
  getlocal0
  pushscope
  pushint 5
  pushint 5
  iftrue done
  lookupswitch done start done
  pushstring "A"
  pop
done:
  returnvoid
  catch start done done "Error" $x
end
class $A
  name $A
  super "Object"
  flag sealed
  protectedns $privA
  iinit $init
  cinit $cinit
  itrait slot $x id 0 type "int" value int 7
  itrait slot $xb id 3
  itrait method "f" method $f final
  ctrait const "K" value utf8 "k"
end
script
  init $script
  trait class $A class $A
end
)";

TEST(AbcAssembler, PoolsAreSharedAndPrivateNamespacesAreNot)
{
    const AbcFile f = assemble(kSample);
    // "A" is one string however often it is named; "int" is shared by the
    // QName shorthand, the type name and the pushint constant is an integer.
    int countA = 0;
    for (const std::string& s : f.strings) {
        countA += s == "A" ? 1 : 0;
    }
    EXPECT_EQ(countA, 1);
    ASSERT_EQ(f.ints, std::vector<int32_t>({5, 7}));
    ASSERT_EQ(f.namespaces.size(), 3u);
    EXPECT_EQ(f.namespaces[1], f.namespaces[2]);  // equal private namespaces stay two entries
    EXPECT_EQ(f.namespaces[1].first, 0x05);
    EXPECT_EQ(f.multinames[1].ns, 2u);
    EXPECT_EQ(f.multinames[2].ns, 3u);
    EXPECT_EQ(f.multinames[3].kind, 0x09);
    EXPECT_EQ(f.multinames[6].kind, 0x1D);  // after the QNames of "Vector" and "int"
    EXPECT_EQ(f.multinames[6].params.size(), 2u);
    ASSERT_EQ(f.methods.size(), 4u);
    EXPECT_EQ(f.methods[2].flags, 0x88);
    EXPECT_EQ(f.methods[2].paramCount, 2u);
    ASSERT_EQ(f.methods[2].options.size(), 1u);
    EXPECT_EQ(f.methods[2].options[0].second, 0x03);
    EXPECT_EQ(f.methods[0].flags, 0);
    ASSERT_EQ(f.instances.size(), 1u);
    EXPECT_EQ(f.instances[0].flags, 0x09);
    ASSERT_EQ(f.instances[0].traits.size(), 3u);
    EXPECT_EQ(f.instances[0].traits[1].id, 3u);
    EXPECT_EQ(f.instances[0].traits[2].kind, 0x11);
    EXPECT_EQ(f.classes[0].traits[0].valueKind, 0x01);
}

TEST(AbcAssembler, BranchesSwitchesAndExceptions)
{
    const AbcFile f = assemble(kSample);
    ASSERT_EQ(f.bodies.size(), 1u);
    const std::vector<uint8_t>& code = f.bodies[0].code;
    // getlocal0 pushscope pushint 1 pushint 1 | iftrue +N | lookupswitch ...
    const std::vector<uint8_t> expected = {0xD0, 0x30, 0x2D, 0x01, 0x2D, 0x01,
                                           0x11, 0x0E, 0x00, 0x00,              // iftrue: 10 + 14 = done
                                           0x1B, 0x0E, 0x00, 0x00, 0x01,        // default: 10 + 14
                                           0xF6, 0xFF, 0xFF, 0x0E, 0x00, 0x00,  // cases: start, done
                                           0x2C, 0x00, 0x29, 0x47};
    ASSERT_EQ(code.size(), expected.size());
    for (size_t i = 0; i < code.size(); ++i) {
        if (i == 22) {
            continue;  // the string index of "A"
        }
        EXPECT_EQ(code[i], expected[i]) << "byte " << i;
    }
    ASSERT_EQ(f.bodies[0].exceptions.size(), 1u);
    EXPECT_EQ(f.bodies[0].exceptions[0].from, 0u);
    EXPECT_EQ(f.bodies[0].exceptions[0].to, 24u);
    EXPECT_EQ(f.bodies[0].exceptions[0].name, 2u);
}

TEST(AbcAssembler, SmallestBlockBytes)
{
    // Versions, seven empty pools, no methods, metadata, classes, scripts or bodies.
    EXPECT_EQ(bytesOf(""), std::vector<uint8_t>({16, 0, 46, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    // A pool of one names entry 0 only; the count is what the file says.
    EXPECT_EQ(bytesOf("count ints 1\ncount methods 300"),
              std::vector<uint8_t>({16, 0, 46, 0, 1, 0, 0, 0, 0, 0, 0, 0xAC, 0x02, 0, 0, 0, 0}));
    EXPECT_EQ(bytesOf("double 0.5")[6], 2);
}

TEST(AbcAssembler, OptimizedLayoutRoundTrips)
{
    const std::vector<uint8_t> standard = bytesOf(kSample);
    const std::vector<uint8_t> optimized = bytesOf(kSample, true);
    EXPECT_NE(standard, optimized);
    // The converter reads the standard block back and writes the same optimized bytes.
    AbcFile decoded;
    std::string error;
    ASSERT_TRUE(abcasm::AbcDecoder::decode(standard, decoded, error)) << error;
    EXPECT_EQ(AbcEncoder::encode(decoded, {false, 0}), standard);
    EXPECT_EQ(AbcEncoder::encode(decoded, {true, 0}), optimized);
    // A skew changes every length by the same amount and nothing else.
    const std::vector<uint8_t> skewed = bytesOf(kSample, true, 1);
    ASSERT_EQ(skewed.size(), optimized.size());
    int differing = 0;
    for (size_t i = 0; i < skewed.size(); ++i) {
        differing += skewed[i] != optimized[i] ? 1 : 0;
    }
    EXPECT_EQ(differing, 4 + 1);  // four method infos and one body
    // Truncated standard blocks are refused by the converter.
    for (size_t n = 0; n < standard.size(); ++n) {
        AbcFile partial;
        EXPECT_FALSE(abcasm::AbcDecoder::decode(std::vector<uint8_t>(standard.begin(), standard.begin() + long(n)),
                                                partial, error))
            << n;
    }
}

TEST(AbcAssembler, MistakesAreReportedWithTheirLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"bogus", "line 1: unknown directive 'bogus'"},
        {"\nmn $a qname $nowhere \"x\"", "line 2: '$nowhere' does not name what is wanted here"},
        {"method $m\nparam *", "line 1: the block has no 'end'"},
        {"method $m\nend\nbody $m\n  jump nowhere\nend", "line 5: unknown label 'nowhere'"},
        {"method $m\nend\nbody $m\n  frobnicate\nend", "line 4: unknown instruction 'frobnicate'"},
        {"method $m\nend\nbody $m\n  returnvoid 3\nend", "line 4: too many operands for 'returnvoid'"},
        {"ns $a package \"x\"\nns $a package \"y\"", "line 2: '$a' is defined twice"},
        {"int 12x", "line 1: a number was expected, not '12x'"},
        {"string \"open", "line 1: unterminated string"},
    };
    for (const auto& c : cases) {
        AbcFile file;
        std::string error;
        EXPECT_FALSE(AbcAssembler::assemble(c.text, file, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(AbcAssembler, ProgramWritesTheSameBytesEveryRun)
{
    zktest::TempFolder folder("abcasm");
    folder.Write("sample.abcs", kSample);
    const std::string program = ABCASM_PROGRAM;
    ASSERT_EQ(zktest::RunProgram({program, "sample.abcs", "one.abc"}, folder.Path()), 0);
    ASSERT_EQ(zktest::RunProgram({program, "sample.abcs", "two.abc"}, folder.Path()), 0);
    ASSERT_EQ(zktest::RunProgram({program, "--optimized", "sample.abcs", "opt.abc"}, folder.Path()), 0);
    ASSERT_EQ(zktest::RunProgram({program, "--convert", "one.abc", "converted.abc"}, folder.Path()), 0);
    const std::string one = readAll(folder / "one.abc");
    EXPECT_EQ(one, readAll(folder / "two.abc"));
    const std::vector<uint8_t> standard = bytesOf(kSample);
    EXPECT_EQ(one, std::string(standard.begin(), standard.end()));
    EXPECT_EQ(readAll(folder / "opt.abc"), readAll(folder / "converted.abc"));
    // Bad text and bad blocks fail with a status.
    folder.Write("bad.abcs", "bogus\n");
    EXPECT_EQ(zktest::RunProgram({program, "bad.abcs", "bad.abc"}, folder.Path()), 1);
    EXPECT_EQ(zktest::RunProgram({program, "--convert", "sample.abcs", "bad.abc"}, folder.Path()), 1);
    EXPECT_EQ(zktest::RunProgram({program, "only-one-path"}, folder.Path()), 2);
}

}  // namespace
