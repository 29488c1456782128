/*
 * Feeds ABC blocks to AbcCheck::check and asserts that they pass, or that they are refused, mostly
 * with one exact message. Blocks come from assembler text through assembleFile, or from an AbcFile
 * filled by hand where the text would be huge. encodeFile turns them into bytes in the standard or
 * the optimized layout, and refusal reduces the verdict to one pointer. kBlock is the accepted
 * base, which tests cut short or extend with one bad record. Encoder and check must be given the
 * same layout flag.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "AbcEncoder.h"
#include "swfcore/script/AbcCheck.h"

namespace {

using abcasm::AbcFile;

// A small block with one class, its methods and bodies, a script, metadata.
const char* const kBlock = R"(
ns $pub package "p"
ns $priv private "C"
nsset $set $pub $priv
mn $C qname $pub "C"
mn $x qname $priv "x"
mn $y multiname "y" $set
metadata "M"
  item "k" "v"
end
method $iinit
end
method $cinit
end
method $f
  param "int"
  optional int 3
  paramname "a"
end
method $script
end
body $iinit
  maxstack 1
  locals 1
  getlocal0
  pushscope
L:
  returnvoid
  catch L L L "Error" $x
end
body $f
  maxstack 1
  locals 2
  returnvoid
end
class $C
  name $C
  super "Object"
  iinit $iinit
  cinit $cinit
  itrait slot $x id 1 type "int" value int 4
  itrait method $y method $f
  ctrait const "K" value double 0.5
end
script
  init $script
  trait class $C class $C
end
)";

// Text that does not assemble fails the test through EXPECT_TRUE, but the test runs on with
// whatever the assembler left in the file.
AbcFile assembleFile(const std::string& text)
{
    AbcFile file;
    std::string error;
    EXPECT_TRUE(abcasm::AbcAssembler::assemble(text, file, error)) << error;
    return file;
}

std::vector<uint8_t> encodeFile(const AbcFile& file, bool optimized, int skew = 0)
{
    return abcasm::AbcEncoder::encode(file, {optimized, skew});
}

// Gives null when the check accepts the bytes and the message when it refuses them. A refusal that
// sets no message comes back as "", so it cannot pass for an acceptance.
const char* refusal(const std::vector<uint8_t>& bytes, bool optimized)
{
    const char* error = nullptr;
    int32_t offset = 0;
    if (swfcore::AbcCheck::check(bytes.data(), int32_t(bytes.size()), optimized, error, offset)) {
        return nullptr;
    }
    // A refusal has to report an offset within the block. The size itself is allowed, because
    // reading can fail right at the end.
    EXPECT_GE(offset, 0);
    EXPECT_LE(offset, int32_t(bytes.size()));
    return error != nullptr ? error : "";
}

TEST(AbcCheck, SoundBlocksPassInBothLayouts)
{
    const AbcFile file = assembleFile(kBlock);
    for (bool optimized : {false, true}) {
        EXPECT_EQ(refusal(encodeFile(file, optimized), optimized), nullptr) << optimized;
    }
    // Empty text encodes to a block without records, which has to pass as well.
    EXPECT_EQ(refusal(encodeFile(assembleFile(""), false), false), nullptr);
}

TEST(AbcCheck, EveryTruncationIsRefused)
{
    const AbcFile file = assembleFile(kBlock);
    for (bool optimized : {false, true}) {
        const std::vector<uint8_t> whole = encodeFile(file, optimized);
        // Starts at zero bytes, where the vector is empty and data() may be null, and stops one
        // byte short of the whole block, which would pass.
        for (size_t n = 0; n < whole.size(); ++n) {
            const std::vector<uint8_t> part(whole.begin(), whole.begin() + long(n));
            EXPECT_NE(refusal(part, optimized), nullptr) << "optimized " << optimized << " cut at " << n;
        }
    }
}

TEST(AbcCheck, HostileBlocksAreRefused)
{
    // Each row adds one record to kBlock, so the expected message must come from that record. Raw
    // indices like #9 skip the labels: with $m added the block has five methods, 0 to 4, so 9
    // names none. A null error means the block must pass.
    const struct {
        const char* name;
        std::string text;  // appended to the sound block
        const char* error;
        bool optimizedOnly = false;
        int skew = 0;
    } cases[] = {
        {"string count above 24 bits", "count strings 16777216", "a count needs more than 24 bits"},
        {"method count above 24 bits", "count methods 16777216", "a count needs more than 24 bits"},
        {"class count beyond the bytes", "count classes 100000", "a count promises more records than bytes are left"},
        {"namespace name outside the strings", "ns $bad package #900", "an index names no entry of its pool"},
        {"multiname namespace outside the pool", "mn $bad qname #77 \"z\"", "an index names no entry of its pool"},
        {"set outside the pool", "mn $bad multinamel #5", "an index names no entry of its pool"},
        {"return type outside the multinames", "method $bad\nreturn #400\nend", "an index names no entry of its pool"},
        {"more options than parameters", "method $bad\noptional int 1\nend",
         "a method has more optional values than parameters"},
        {"a parameter count above 16 bits", "method $bad\nparamcount 65536\nend",
         "a count promises more records than bytes are left"},
        {"body of no method", "method $m\nend\nbody $m\nend\nscript\ninit #9\nend", "a method index names no method"},
        {"max stack of 65536", "method $m\nend\nbody $m\nmaxstack 65536\nend", "a frame size needs more than 16 bits"},
        {"locals of 70000", "method $m\nend\nbody $m\nlocals 70000\nend", "a frame size needs more than 16 bits"},
        {"max scope of 65536", "method $m\nend\nbody $m\nmaxscope 65536\nend", "a frame size needs more than 16 bits"},
        {"slot id 32767", "script\ntrait slot \"s\" id 32767\nend", "a slot id passes 32766"},
        {"slot id 65535", "script\ntrait const \"s\" id 65535\nend", "a slot id passes 32766"},
        {"class trait of no class", "script\ntrait class \"D\" class #5\nend", "a class index names no class"},
        {"slot value outside its pool", "script\ntrait slot \"s\" value raw 60 3\nend",
         "an index names no entry of its pool"},
        {"trait metadata of no entry", "script\ntrait slot \"s\" meta 4\nend", "a metadata index names no entry"},
        {"a sound extra method and body (control row)", "method $m\nend\nbody $m\nreturnvoid\nend\n",
         nullptr},  // sound: the control row
        {"lengths one too long", "", "a record length does not match its record", true, 1},
        {"lengths one too short", "", "a record length does not match its record", true, -1},
        {"lengths past the tag", "", "a record length runs past the end of its tag", true, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AbcFile file = assembleFile(std::string(kBlock) + "\n" + c.text);
        for (bool optimized : {false, true}) {
            // The skew rows falsify record lengths and are run in the optimized layout alone.
            if (c.optimizedOnly && !optimized) {
                continue;
            }
            const char* error = refusal(encodeFile(file, optimized, c.skew), optimized);
            if (c.error == nullptr) {
                EXPECT_EQ(error, nullptr);
            } else {
                // Stops the whole test when a bad block is accepted, since EXPECT_STREQ would have
                // no message to compare; later rows then do not run.
                ASSERT_NE(error, nullptr);
                EXPECT_STREQ(error, c.error) << "optimized " << optimized;
            }
        }
    }
}

TEST(AbcCheck, NamespaceIndicesAboveSixteenBitsAreRefused)
{
    // 65,537 namespaces: the last one's index needs 17 bits.
    AbcFile file;
    // The vector does not hold the pool's entry zero, so its 65,537 elements have the indices 1 to
    // 65537.
    file.namespaces.assign(65537, {0x16, 0});
    abcasm::Multiname m;
    m.kind = 0x07;
    m.ns = 65537;
    file.multinames.push_back(m);
    EXPECT_STREQ(refusal(encodeFile(file, false), false), "a namespace or set index needs more than 16 bits");
    // 65535 is the largest index that fits 16 bits. The pool still has its 65,537 entries, so the
    // limit applies to the index a multiname uses and not to the size of the pool.
    file.multinames[0].ns = 65535;
    EXPECT_EQ(refusal(encodeFile(file, false), false), nullptr);
}

TEST(AbcCheck, TraitListsAboveThirtyTwoThousandAreRefused)
{
    AbcFile file;
    // The script and its method traits refer to methods by index, so one method has to exist for
    // the shorter list to pass.
    file.methods.resize(1);
    file.scripts.resize(1);
    file.scripts[0].traits.resize(32768);
    for (auto& t : file.scripts[0].traits) {
        t.kind = 1;  // methods: no slot ids
    }
    EXPECT_STREQ(refusal(encodeFile(file, false), false), "a trait list holds more than 32767 traits");
    // Leaves 32767 traits, the longest list that is accepted.
    file.scripts[0].traits.pop_back();
    EXPECT_EQ(refusal(encodeFile(file, false), false), nullptr);
}

}  // namespace
