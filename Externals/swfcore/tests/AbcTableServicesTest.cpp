/*
 * Feeds hand-made byte rows and assembled modules to the abc reader and checks what ends up in its
 * records. The number and trait rows end in a byte that must stay unread; the other tests mostly
 * assemble text with assemble_abc, read it into a Player with read_abc and query the resulting
 * abc_def. The Player's class registry is shared by the modules read into it, so order matters: a
 * class registered by an earlier read or by add_class decides how later reads and lookups turn
 * out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Avm2TestSupport.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/VarU32.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ClassRegistry.h"

namespace abc_table_services_test {

using swfcore::abc_def;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;
using swfcore::StrongRef;
using swftest::assemble_abc;
using swftest::read_abc;
using swftest::ScopedLibrary;

// The spare byte at the end of bytes lets a decoder that reads one byte too many show up in the
// count instead of running off the vector.
struct VarU32Case {
    std::vector<uint8_t> bytes;
    uint32_t value;
    int32_t used;
};

// Seven bits per byte, lowest group first: 0x80 0x01 is 0 + (1 << 7) = 128. The fifth byte is
// shifted by 28, so only its low four bits fit: 0x81 contributes 0x10000000 and 0x10 contributes
// nothing.
const VarU32Case kVarU32Cases[] = {
    {{0x05, 0xEE}, 5, 1},
    {{0x80, 0x01, 0xEE}, 128, 2},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0xEE}, 0xFFFFFFFFu, 5},
    // The fifth byte ends the number even with bit 7 set; what lies above
    // bit 31 falls off.
    {{0x80, 0x80, 0x80, 0x80, 0x81, 0x01}, 0x10000000u, 5},
    {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}, 0xFFFFFFFFu, 5},
    {{0x80, 0x80, 0x80, 0x80, 0x10, 0x01}, 0u, 5},
};

TEST(AbcTableServices, ReadVu32UsesOneToFiveBytesLikeTheStreamDecoder)
{
    for (const VarU32Case& c : kVarU32Cases) {
        SCOPED_TRACE(c.value);
        // No row expects 12345, so a decoder that leaves its output unwritten fails the
        // comparison.
        uint32_t value = 12345;
        EXPECT_EQ(swfcore::read_vu32(value, c.bytes.data()), c.used);
        EXPECT_EQ(value, c.value);
        size_t at = 0;
        // The lambda hands out one byte per call, which makes `at` the number of bytes
        // decode_var_u32 asked for. It must agree with the count read_vu32 returns.
        EXPECT_EQ(swfcore::decode_var_u32([&] { return uint32_t(c.bytes[at++]); }), c.value);
        EXPECT_EQ(at, size_t(c.used));
    }
}

// One trait record and the byte after it, read through the input stream.
struct TraitCase {
    const char* name;
    std::vector<uint8_t> bytes;
    // Length of the record without the trailing 0x77.
    int32_t used;
    int32_t kind;
    int32_t id;
    int32_t index;
    int32_t valueIndex;
    // 255 is expected where no value was read: the value index is 0, or the kind has no value
    // fields.
    uint8_t valueKind;
};

// "const with metadata" reads as name 1, kind byte 0x46, id 2, index 3, value index 4, value kind
// 3, then a count of 2 and the indices 7 and 8: nine bytes. "method with metadata" takes seven
// because its name, 0x81 0x01, is a two-byte number.
const TraitCase kTraitCases[] = {
    // A Const without a value reads no kind byte.
    {"const without value", {0x01, 0x06, 0x02, 0x03, 0x00, 0x77}, 5, 6, 2, 3, 0, 255},
    {"slot with value", {0x01, 0x00, 0x02, 0x03, 0x04, 0x03, 0x77}, 6, 0, 2, 3, 4, 3},
    // 0x46: Const with metadata; two indices follow the value fields.
    {"const with metadata", {0x01, 0x46, 0x02, 0x03, 0x04, 0x03, 0x02, 0x07, 0x08, 0x77}, 9, 6, 2, 3, 4, 3},
    {"method with metadata", {0x81, 0x01, 0x41, 0x02, 0x05, 0x01, 0x00, 0x77}, 7, 1, 2, 5, 0, 255},
    {"kind 7 has no body", {0x01, 0x07, 0x77}, 2, 7, 0, 0, 0, 255},
};

TEST(AbcTableServices, TraitRecordsReadTheirFieldsByKind)
{
    ScopedLibrary library;
    Player player;
    // The records come from the byte rows, so an empty module is enough as the abc_def that read
    // takes.
    StrongRef<abc_def> abc = read_abc(player, assemble_abc("", false), false);
    for (const TraitCase& c : kTraitCases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = c.bytes;
        swfcore::FileStream memory = swfcore::create_memory_stream(int32_t(bytes.size()), bytes.data());
        swfcore::Stream stream(&memory, 0);
        swfcore::traits_info trait;
        trait.read(stream, *abc);
        // A record read too short or too long leaves the stream off the 0x77. In a table of
        // records that would misread everything behind it.
        EXPECT_EQ(stream.getPosition(), c.used);
        EXPECT_EQ(stream.readU8(), 0x77);
        EXPECT_EQ(trait.kind(), c.kind);
        EXPECT_EQ(trait.id, c.id);
        EXPECT_EQ(trait.index, c.index);
        EXPECT_EQ(trait.valueIndex, c.valueIndex);
        EXPECT_EQ(trait.valueKind, c.valueKind);
        memory.close();
    }
    // Five variable-length numbers fill from, to, target, type and name in that order. The last
    // takes two bytes, 0x85 0x01 = 5 + 128 = 133, so a reader of single bytes would get the name
    // wrong.
    uint8_t record[] = {0x01, 0x02, 0x03, 0x04, 0x85, 0x01};
    swfcore::FileStream memory = swfcore::create_memory_stream(int32_t(sizeof record), record);
    swfcore::Stream stream(&memory, 0);
    swfcore::except_info handler;
    handler.read(stream, *abc);
    EXPECT_EQ(handler.from, 1);
    EXPECT_EQ(handler.to, 2);
    EXPECT_EQ(handler.target, 3);
    EXPECT_EQ(handler.type, 4);
    EXPECT_EQ(handler.name, 133);
    memory.close();
}

// The block reader goes through the same record reader: a Const with
// metadata between two traits leaves the next one intact.
TEST(AbcTableServices, ABlockKeepsTheTraitsAroundOneWithMetadata)
{
    ScopedLibrary library;
    Player player;
    const char* const text = R"(
metadata "Meta"
  item "k" "v"
end
method $main
end
body $main
  returnvoid
end
script
  init $main
  trait const "none"
  trait const "tagged" value int 9 meta 0
  trait slot "after" id 7
end
)";
    StrongRef<abc_def> abc = read_abc(player, assemble_abc(text, false), false);
    ASSERT_EQ(abc->getScriptCount(), 1);
    const auto& traits = abc->getScriptTraits(0).traits;
    // A wrong count ends the test here, because the indexing below needs three traits.
    ASSERT_EQ(traits.size(), 3);
    EXPECT_EQ(traits[0].valueKind, 255);
    // The top byte of word keeps the flag bits that kind() leaves out: 0x46 is kind 6 plus the
    // 0x40 that announces metadata.
    EXPECT_EQ(traits[1].word >> 24, 0x46u);
    EXPECT_EQ(traits[1].valueKind, abc_def::kInt);
    ASValue value;
    abc->getDefaultValue(traits[1].valueKind, traits[1].valueIndex, value);
    EXPECT_EQ(value.toNumber(), 9);
    EXPECT_EQ(traits[2].id, 7);
    // Two steps lead from a trait to its text: name() indexes the multiname pool, and that entry's
    // name() indexes the strings. A metadata list of the wrong length would have shifted this last
    // trait.
    EXPECT_STREQ(abc->getString(abc->getMultinamePool()[traits[2].name()].name()).c_str(), "after");
}

TEST(AbcTableServices, DefaultValuesOfOptionalParameters)
{
    ScopedLibrary library;
    Player player;
    const char* const text = R"(
method $f
  param "uint"
  param "int"
  param "String"
  optional uint 4294967295
  optional int -3
  optional utf8 "x"
end
)";
    StrongRef<abc_def> abc = read_abc(player, assemble_abc(text, false), false);
    swfcore::as_3_function* f = abc->getMethod(0);
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(f->optionalValues.size(), 3);
    ASValue value;
    abc->getDefaultValue(f->optionalValues[0].kind, int32_t(f->optionalValues[0].index), value);
    // The largest uint shows that the number does not pass through a signed int, which would turn
    // it into -1.
    EXPECT_EQ(value.toNumber(), 4294967295.0);
    abc->getDefaultValue(f->optionalValues[1].kind, int32_t(f->optionalValues[1].index), value);
    EXPECT_EQ(value.toNumber(), -3.0);
    abc->getDefaultValue(f->optionalValues[2].kind, int32_t(f->optionalValues[2].index), value);
    String scratch;
    EXPECT_STREQ(value.toString(scratch).c_str(), "x");
    // Negative indices and other kinds.
    abc->getDefaultValue(abc_def::kUtf8, -1, value);
    // `value` still held "x" before this call, so the empty text proves that a negative index
    // writes a result rather than leaving the old one.
    EXPECT_STREQ(value.toString(scratch).c_str(), "");
    abc->getDefaultValue(abc_def::kUInt, -1, value);
    EXPECT_EQ(value.toNumber(), 0.0);
    abc->getDefaultValue(abc_def::kNull, 0, value);
    EXPECT_TRUE(value.isNull());
    abc->getDefaultValue(abc_def::kNamespace, 1, value);
    // The call before left null in `value`, so undefined was written for this kind and is not a
    // leftover.
    EXPECT_TRUE(value.isUndefined());
}

// The true argument lets findPackage supply a package the registry does not have yet, as with "pa"
// on a fresh Player, so the chained addClass has a target.
void add_class(Player& player, const char* package, const char* name)
{
    player.getClassRegistry()
        .findPackage(String(package), true)
        ->addClass(swfcore::ASClass::createBuiltin(&player, name, nullptr, ASValue()));
}

// The first Multiname of the pool.
int32_t first_multiname(const abc_def& abc)
{
    // Entry 0 of an abc pool is reserved, so the scan starts at 1. Finding nothing gives -1, which
    // the caller's ASSERT_GT rejects before using it as an index.
    const auto& pool = abc.getMultinamePool();
    for (int32_t i = 1; i < pool.size(); ++i) {
        if (pool[i].kind() == abc_def::kMultiname) {
            return i;
        }
    }
    return -1;
}

TEST(AbcTableServices, AMultinameResolvesToTheFirstPackageHoldingTheClassAndKeepsIt)
{
    ScopedLibrary library;
    Player player;
    add_class(player, "pa", "K");
    add_class(player, "pb", "K");
    // "pc" exists without the class, so the search has to go on past a package that is found but
    // does not hold "K".
    player.getClassRegistry().findPackage(String("pc"), true);
    const char* const text = R"(
ns $c package "pc"
ns $a package "pa"
ns $b package "pb"
nsset $s $c $a $b
mn $m multiname "K" $s
mn $none multiname "Nothing" $s
)";
    StrongRef<abc_def> abc = read_abc(player, assemble_abc(text, false), false);
    const int32_t m = first_multiname(*abc);
    ASSERT_GT(m, 0);
    // Before resolution a Multiname names its set's first namespace.
    const int32_t first = abc->getNamespaceSetPool()[abc->getMultinamePool()[m].set][0];
    // The set lists $c, $a, $b: position 0 is "pc" and position 1 is "pa", the first one whose
    // package holds "K".
    const int32_t second = abc->getNamespaceSetPool()[abc->getMultinamePool()[m].set][1];
    EXPECT_EQ(abc->getMultinameNamespace(m), first);
    EXPECT_STREQ(abc->resolveMultinamePackage(m).c_str(), "pa");
    // Resolving writes the winning namespace into the pool entry, and getMultinameNamespace then
    // answers with it instead of the head of the set.
    EXPECT_EQ(abc->getMultinamePool()[m].ns, second);
    EXPECT_EQ(abc->getMultinameNamespace(m), second);
    // Once cached the set is not walked again: a class that "pc" gains
    // later does not change the answer.
    add_class(player, "pc", "K");
    EXPECT_STREQ(abc->resolveMultinamePackage(m).c_str(), "pa");
    // No package of the set holds the class: the empty name, nothing cached.
    EXPECT_STREQ(abc->resolveMultinamePackage(m + 1).c_str(), "");
    // m + 1 is "Nothing", declared right after "K". Its ns stays 0, so the failed search leaves no
    // answer behind.
    EXPECT_EQ(abc->getMultinamePool()[m + 1].ns, 0);
}

// A class with instance and class traits.
const char* const kHeldClass = R"(
ns $pub package "held"
ns $priv private "H"
mn $H qname $pub "H"
mn $secret qname $priv "secret"
mn $hidden qname $priv "hidden"
method $iinit
end
method $cinit
end
method $f
end
method $script
end
body $iinit
  returnvoid
end
body $cinit
  returnvoid
end
body $f
  returnvoid
end
class $H
  name $H
  super "Object"
  iinit $iinit
  cinit $cinit
  itrait slot $secret id 1 type "int"
  itrait method "f" method $f
  itrait method $hidden method $f
  ctrait const "LIMIT" value int 3
end
script
  init $script
  trait class $H class $H
end
)";

// Reads the same module twice into one Player. The first read registers H in "held"; the second
// finds it there and keeps neither the class, its traits nor its two initialisers, while its entry
// script survives.
TEST(AbcTableServices, AClassItsPackageHoldsLeavesNoTraitsAndNoInitialisers)
{
    for (const bool optimized : {false, true}) {
        SCOPED_TRACE(optimized ? "optimized" : "standard");
        ScopedLibrary library;
        // A new Player for each pass, because the first read must meet a registry without H.
        Player player;
        StrongRef<abc_def> first = read_abc(player, assemble_abc(kHeldClass, optimized), optimized);
        EXPECT_EQ(first->getInstanceInfo(0).traits.size(), 3);
        EXPECT_EQ(first->getClassInfo(0).traits.size(), 1);
        StrongRef<abc_def> second = read_abc(player, assemble_abc(kHeldClass, optimized), optimized);
        EXPECT_EQ(second->getClass(0), nullptr);
        EXPECT_EQ(second->getInstanceInfo(0).traits.size(), 0);
        EXPECT_EQ(second->getClassInfo(0).traits.size(), 0);
        EXPECT_EQ(second->getMethod(second->getInstanceInfo(0).iinit), nullptr);
        EXPECT_EQ(second->getMethod(second->getClassInfo(0).init), nullptr);
        EXPECT_EQ(second->findTraitName(second->getInstanceInfo(0), String("f")), -1);
        EXPECT_NE(second->getEntryScript(), nullptr);
    }
}

TEST(AbcTableServices, DroppingSkippedClassesMarksBothInitialisers)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = read_abc(player, assemble_abc(kHeldClass, false), false);
    swfcore::Array<uint8_t> skip;
    // skip has one entry per class and marks one per method; the module has the single class H,
    // which is marked for dropping.
    skip.resize(1);
    skip[0] = 1;
    swfcore::Array<uint8_t> marks;
    marks.resize(abc->getMethodCount());
    abc->dropSkippedClassTraits(skip, marks);
    EXPECT_EQ(marks[abc->getInstanceInfo(0).iinit], abc_def::kSkipped);
    EXPECT_EQ(marks[abc->getClassInfo(0).init], abc_def::kSkipped);
    // Index 2 is $f, the third method in the text after $iinit and $cinit. It is no initialiser,
    // so it keeps the normal mark.
    EXPECT_EQ(marks[2], abc_def::kNormal);
    EXPECT_EQ(abc->getInstanceInfo(0).traits.size(), 0);
    EXPECT_EQ(abc->getClassInfo(0).traits.size(), 0);
    // Dropping the traits only marks the initialisers; the function objects remain until
    // dropSkippedClassInitialisers releases them.
    EXPECT_NE(abc->getMethod(abc->getInstanceInfo(0).iinit), nullptr);
    abc->dropSkippedClassInitialisers(skip);
    EXPECT_EQ(abc->getMethod(abc->getInstanceInfo(0).iinit), nullptr);
    // A second release finds nothing left.
    abc->dropSkippedClassInitialisers(skip);
}

TEST(AbcTableServices, FindTraitNameMatchesTheTextExactly)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = read_abc(player, assemble_abc(kHeldClass, false), false);
    const swfcore::InstanceInfo& info = abc->getInstanceInfo(0);
    const swfcore::ClassRegistry& registry = player.getClassRegistry();
    const int32_t f = abc->findTraitName(info, String("f"));
    ASSERT_GE(f, 0);
    EXPECT_STREQ(registry.getName(f).c_str(), "f");
    // The interned text itself matches too.
    EXPECT_EQ(abc->findTraitName(info, registry.getName(f)), f);
    // A private name answers with its own id.
    const int32_t secret = abc->findTraitName(info, String("secret"));
    ASSERT_GE(secret, 0);
    // The same text has different ids as a private and as a public name, so a search that went
    // through the public name would miss this trait.
    EXPECT_NE(secret, abc->findPublicName(String("secret")));
    EXPECT_STREQ(registry.getName(secret).c_str(), "secret");
    EXPECT_EQ(abc->findTraitName(info, String("F")), -1);
    // "LIMIT" is a class trait, and only the instance record is searched here.
    EXPECT_EQ(abc->findTraitName(info, String("LIMIT")), -1);
    EXPECT_EQ(abc->findTraitName(info, String("")), -1);
}

// Lookup by name from outside the scripts reaches a private method, which
// has no slot, through the instance record's trait names.
TEST(AbcTableServices, APrivateMethodIsFoundByItsName)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = read_abc(player, assemble_abc(kHeldClass, false), false);
    // Creating the object by name relies on the read above having registered H in "held".
    StrongRef<swfcore::ASObject> object(player.getClassRegistry().createInstance(String("held"), String("H")));
    ASSERT_TRUE(object);
    const int32_t id = object->getNameId(String("hidden"));
    ASSERT_GE(id, 0);
    EXPECT_EQ(id, abc->findTraitName(abc->getInstanceInfo(0), String("hidden")));
    ASValue method;
    EXPECT_TRUE(object->getMemberAt(id, String("hidden"), method));
    // $f, at index 2, backs both "f" and "hidden", so the private name must lead to that same
    // function object.
    EXPECT_EQ(method.toObject(), abc->getMethod(2));
}

}  // namespace abc_table_services_test
