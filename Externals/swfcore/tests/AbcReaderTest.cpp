/*
 * Reads assembled ABC blocks into an abc_def and checks what ends up in it, in the Player's
 * ClassRegistry and on the heap. assembleBlock turns text into bytes, and readInto builds a
 * definition and reads them. Tests then look up classes, methods, names and traits by their index
 * in the block or through the registry. Each case makes a new ScopedLibrary and then a Player, so
 * no names, classes or heap counts carry over. Tests that cover both layouts expect the same
 * results from each.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "AbcEncoder.h"
#include "SwfTestSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace {

using swfcore::abc_def;
using swfcore::ASClass;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;
using swfcore::StrongRef;
using swftest::ScopedLibrary;

// The layout chosen here must also be passed to readInto, since tests hand the bytes over without
// any mark of their layout. A nonzero skew falsifies the record lengths, for blocks that should be
// refused.
std::vector<uint8_t> assembleBlock(const std::string& text, bool optimized = false, int skew = 0)
{
    abcasm::AbcFile file;
    std::string error;
    EXPECT_TRUE(abcasm::AbcAssembler::assemble(text, file, error)) << error;
    return abcasm::AbcEncoder::encode(file, {optimized, skew});
}

// Without ok, a failed read fails the test. With ok, the result goes to the caller, who can then
// expect a refusal. The definition is returned in both cases, and it lives only as long as a
// reference to it is held.
StrongRef<abc_def> readInto(Player& player, const std::vector<uint8_t>& bytes, bool optimized, bool* ok = nullptr)
{
    StrongRef<abc_def> abc(new (swfcore::swf_new(sizeof(abc_def))) abc_def(&player, "test"));
    const bool read = abc->readBlock(bytes.data(), int32_t(bytes.size()), optimized);
    if (ok != nullptr) {
        *ok = read;
    } else {
        EXPECT_TRUE(read);
    }
    return abc;
}

// A class C in package "p" with a private member x, a public method f and
// a class constant, then a subclass D.
const char* const kClasses = R"(
ns $pub package "p"
ns $priv private "C"
mn $C qname $pub "C"
mn $D qname $pub "D"
mn $x qname $priv "x"
method $iinit
end
method $cinit
end
method $f
  param "int"
end
method $dinit
end
method $dcinit
end
method $script
end
body $iinit
  maxstack 1
  locals 1
  returnvoid
end
body $f
  maxstack 2
  locals 2
  maxscope 1
  returnvoid
end
body $cinit
  returnvoid
end
class $C
  name $C
  super "Object"
  iinit $iinit
  cinit $cinit
  itrait slot $x id 1 type "int"
  itrait method "f" method $f
end
class $D
  name $D
  super $C
  iinit $dinit
  cinit $dcinit
end
script
  init $script
  trait class $C class $C
  trait class $D class $D
end
)";

TEST(AbcReader, PoolsKeepEntryZeroOnlyWhenCounted)
{
    ScopedLibrary library;
    Player player;
    // The sizes count entry zero. No count gives an empty pool, a count of 1 gives entry zero
    // alone, and a single value gives 2: entry zero and the value at index 1.
    const struct {
        const char* text;
        int32_t ints;
        int32_t doubles;
    } cases[] = {{"", 0, 0}, {"count ints 1\ncount doubles 1", 1, 1}, {"int 5\ndouble 2.5", 2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StrongRef<abc_def> abc = readInto(player, assembleBlock(c.text), false);
        EXPECT_EQ(abc->getIntPool().size(), c.ints);
        // ASSERT, because the lines below index the pool and must not run when its size is wrong.
        ASSERT_EQ(abc->getDoublePool().size(), c.doubles);
        if (c.doubles > 0) {
            EXPECT_EQ(abc->getDoublePool()[0], 0.0);  // never NaN
            ASValue value;
            abc->getConstant(abc_def::kDouble, 0, value);
            EXPECT_EQ(value.toNumber(), 0.0);
        }
    }
}

TEST(AbcReader, PublicNamesShareIdsAndPrivateOnesDoNot)
{
    ScopedLibrary library;
    Player player;
    const char* const text = R"(
ns $pub package ""
ns $a private "A"
ns $b private "B"
mn $pa qname $pub "name"
mn $xa qname $a "secret"
mn $xb qname $b "secret"
mn $xa2 qnamea $a "secret"
)";
    // The same text is read twice into one player, so equal indices in both definitions stand for
    // the same record, and only the sharing of ids differs.
    StrongRef<abc_def> one = readInto(player, assembleBlock(text), false);
    StrongRef<abc_def> two = readInto(player, assembleBlock(text), false);
    const auto& ids1 = one->getNameIds();
    const auto& ids2 = two->getNameIds();
    // Entry zero plus the four mn lines in order: 1 is $pa, 2 is $xa, 3 is $xb and 4 is $xa2.
    ASSERT_EQ(ids1.size(), 5);
    // Equal strings of two blocks share an id, and so do public names.
    EXPECT_EQ(one->getStringId(1), two->getStringId(1));
    EXPECT_EQ(ids1[1], ids2[1]);
    // Private names: one id per namespace, shared inside it, never across
    // classes or blocks.
    EXPECT_NE(ids1[2], ids1[3]);
    // $xa and $xa2 are records of different kinds, but they have the same namespace and string, so
    // they get one id.
    EXPECT_EQ(ids1[2], ids1[4]);
    EXPECT_NE(ids1[2], ids2[2]);
    EXPECT_NE(ids1[2], ids1[1]);
    // A private id still gives back the plain string, without its namespace.
    EXPECT_STREQ(player.getClassRegistry().getName(ids1[3]).c_str(), "secret");
}

TEST(AbcReader, ClassesJoinTheirPackagesInBlockOrder)
{
    ScopedLibrary library;
    Player player;
    // Methods are numbered in text order: $iinit 0, $cinit 1, $f 2, $dinit 3, $dcinit 4 and
    // $script 5. The indices below and in the redefinition test rely on this, so a method added to
    // kClasses before the end shifts them.
    StrongRef<abc_def> abc = readInto(player, assembleBlock(kClasses), false);
    ASSERT_EQ(abc->getClassCount(), 2);
    ASClass* c = player.getClassRegistry().lookupClass(String("p"), String("C"), false);
    ASClass* d = player.getClassRegistry().lookupClass(String("p"), String("D"), false);
    ASSERT_NE(c, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(abc->getClass(0), c);
    // D finds its base because C comes before it in the block and is already registered when D is
    // read.
    EXPECT_EQ(d->getBase(), c);
    // Reading a block does not run the static initializer; it stays pending.
    EXPECT_TRUE(c->isStaticInitPending());
    // C inherits Object's factory, and D C's.
    EXPECT_NE(c->getInstanceFactory(), nullptr);
    EXPECT_EQ(d->getInstanceFactory(), c->getInstanceFactory());
    EXPECT_NE(abc->createInstance(String("p"), String("D")), nullptr);
    swfcore::as_3_function* f = abc->getMethod(2);
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->hasBody);
    EXPECT_EQ(f->maxStack, 2);
    EXPECT_EQ(f->paramCount, 1);
    // The block has one script, so its init, method 5, is the entry script.
    EXPECT_EQ(abc->getEntryScript(), abc->getMethod(5));
    // Gives up the script init, after which its slot in the method table is null. Anything that
    // needs the entry script has to fetch it before this call.
    abc->releaseScriptInits();
    EXPECT_EQ(abc->getMethod(5), nullptr);
}

TEST(AbcReader, ABaseLaterInTheBlockLeavesTheSubclassWithoutAFactory)
{
    ScopedLibrary library;
    Player player;
    const char* const text = R"(
ns $pub package "q"
mn $A qname $pub "A"
mn $B qname $pub "B"
method $m
end
class $A
  name $A
  super $B
  iinit $m
  cinit $m
end
class $B
  name $B
  super "Object"
  iinit $m
  cinit $m
end
)";
    // The returned reference is dropped at the end of this statement. The lookups below therefore
    // also show that the classes stay in the registry without their definition.
    readInto(player, assembleBlock(text), false);
    ASClass* a = player.getClassRegistry().lookupClass(String("q"), String("A"), false);
    // A is registered even though its base was not found. It has neither base nor factory, so
    // creating an instance gives null, while B, whose base is Object, works.
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->getBase(), nullptr);
    EXPECT_EQ(a->getInstanceFactory(), nullptr);
    EXPECT_EQ(player.getClassRegistry().createInstance(String("q"), String("A")), nullptr);
    EXPECT_NE(player.getClassRegistry().createInstance(String("q"), String("B")), nullptr);
}

TEST(AbcReader, ARedefinedClassKeepsTheFirstAndDropsTheNewCode)
{
    for (bool optimized : {false, true}) {
        SCOPED_TRACE(optimized);
        ScopedLibrary library;
        Player player;
        StrongRef<abc_def> first = readInto(player, assembleBlock(kClasses, optimized), optimized);
        ASClass* c = player.getClassRegistry().lookupClass(String("p"), String("C"), false);
        // Taken after the first read, so the difference at the end comes from the second read
        // alone.
        const int32_t heap = player.getHeapObjectCount();
        StrongRef<abc_def> second = readInto(player, assembleBlock(kClasses, optimized), optimized);
        EXPECT_EQ(player.getClassRegistry().lookupClass(String("p"), String("C"), false), c);
        // The second definition does not point to the class that was kept; its own entry is null,
        // so callers of getClass have to expect null.
        EXPECT_EQ(second->getClass(0), nullptr);
        // iinit, cinit and the method of both classes are gone; the script
        // init stays.
        for (int32_t m = 0; m < 5; ++m) {
            EXPECT_EQ(second->getMethod(m), nullptr) << m;
        }
        EXPECT_NE(second->getMethod(5), nullptr);
        // The instance traits of the dropped class go too, so nothing is left that refers to its
        // removed methods.
        EXPECT_EQ(second->getInstanceInfo(0).traits.size(), 0);
        // Only the script init's function joined the heap.
        EXPECT_EQ(player.getHeapObjectCount(), heap + 1);
    }
}

TEST(AbcReader, RecordsKeepWhatTheRuntimeNeeds)
{
    ScopedLibrary library;
    Player player;
    const char* const text = R"(
ns $pub package ""
mn $vec typename "Vector" "int"
metadata "Meta"
  item "k" "v"
end
method $plain
  param "int"
  param "int"
end
method $opt
  param "int"
  optional int 7
  paramname "a"
end
)";
    StrongRef<abc_def> abc = readInto(player, assembleBlock(text), false);
    // The type name keeps its kind alone.
    const auto& names = abc->getMultinamePool();
    // The typename is the last record of the pool. The name it is built from and its type argument
    // are not kept, which is why name() is 0.
    const abc_def::Multiname& vec = names[names.size() - 1];
    EXPECT_EQ(vec.kind(), abc_def::kTypeName);
    EXPECT_EQ(vec.name(), 0);
    EXPECT_EQ(abc->getMetadataCount(), 1);
    // $plain declares neither defaults nor parameter names, so both lists stay empty rather than
    // being filled up to its two parameters.
    EXPECT_EQ(abc->getMethod(0)->optionalValues.size(), 0);
    EXPECT_EQ(abc->getMethod(0)->paramNames.size(), 0);
    ASSERT_EQ(abc->getMethod(1)->optionalValues.size(), 1);
    ASValue value;
    // An optional value is stored as a constant kind and an index into the pool of that kind, and
    // getConstant turns the pair into a value, here the int 7.
    abc->getConstant(abc->getMethod(1)->optionalValues[0].kind, int32_t(abc->getMethod(1)->optionalValues[0].index),
                     value);
    EXPECT_EQ(value.toNumber(), 7);
    EXPECT_STREQ(abc->getString(abc->getMethod(1)->paramNames[0]).c_str(), "a");
}

// Scripts and method bodies keep their trait lists, slots laid out with
// explicit ids first; a body without traits has no activation list.
TEST(AbcReader, ScriptAndActivationTraitListsAreKept)
{
    const char* const text = R"(
method $main
end
method $plain
end
body $main
  returnvoid
  trait slot "local" id 2 type "int"
  trait slot "other"
end
body $plain
  returnvoid
end
script
  init $main
  trait slot "g" id 3
  trait const "h"
end
)";
    for (const bool optimized : {false, true}) {
        SCOPED_TRACE(optimized ? "optimized" : "standard");
        ScopedLibrary library;
        Player player;
        StrongRef<abc_def> abc = readInto(player, assembleBlock(text, optimized), optimized);
        // Finds a slot the way a public name is resolved: the string is interned, mapped to its
        // public name id and looked up in the list.
        const auto slotOf = [&](const swfcore::TraitsInfo& list, const char* name) {
            return list.findSlot(abc->findPublicName(*player.internString(String(name))));
        };
        ASSERT_EQ(abc->getScriptCount(), 1);
        const swfcore::TraitsInfo& script = abc->getScriptTraits(0);
        EXPECT_EQ(script.kind, swfcore::TraitsInfo::kScript);
        EXPECT_EQ(script.traits.size(), 2);
        // "g" asks for slot 3, and "h", which asks for none, gets the next one, 4. In the
        // activation list "local" has 2, so "other" gets 3.
        EXPECT_EQ(slotOf(script, "g"), 3);
        EXPECT_EQ(slotOf(script, "h"), 4);
        // A method holds an index to its activation list, not the list itself. An index of -1
        // means that its body declares no traits, and getActivationTraits answers it with null.
        const swfcore::TraitsInfo* activation = abc->getActivationTraits(abc->getMethod(0)->activationTraits);
        ASSERT_NE(activation, nullptr);
        EXPECT_EQ(activation->kind, swfcore::TraitsInfo::kActivation);
        EXPECT_EQ(slotOf(*activation, "local"), 2);
        EXPECT_EQ(slotOf(*activation, "other"), 3);
        EXPECT_EQ(abc->getMethod(1)->activationTraits, -1);
        EXPECT_EQ(abc->getActivationTraits(-1), nullptr);
    }
}

TEST(AbcReader, BothLayoutsGiveTheSameRegistry)
{
    // One list of strings per layout: the registry's names in id order, then a line per method,
    // then the package count. Comparing the lists thus also compares the order in which ids were
    // given out.
    std::vector<std::string> seen[2];
    for (int optimized = 0; optimized < 2; ++optimized) {
        // A new player for each layout, as a second read into the same one would be a redefinition
        // and drop the methods.
        ScopedLibrary library;
        Player player;
        StrongRef<abc_def> abc = readInto(player, assembleBlock(kClasses, optimized != 0), optimized != 0);
        swfcore::ClassRegistry& registry = player.getClassRegistry();
        for (int32_t id = 0; id < registry.getNameCount(); ++id) {
            seen[optimized].push_back(registry.getName(id).c_str());
        }
        for (int32_t m = 0; m < abc->getMethodCount(); ++m) {
            swfcore::as_3_function* f = abc->getMethod(m);
            seen[optimized].push_back(
                f == nullptr ? "-" : std::to_string(f->maxStack) + "/" + std::to_string(f->code.size()));
        }
        seen[optimized].push_back(std::to_string(registry.getPackageCount()));
    }
    EXPECT_EQ(seen[0], seen[1]);
}

TEST(AbcReader, RefusedBlocksLogOneLineAndLeaveTheRegistryAsItWas)
{
    const struct {
        const char* name;
        std::string text;
        bool optimized;
        int skew;
        int cut;  // bytes cut from the end
    } cases[] = {
        {"truncated", kClasses, false, 0, 3},
        {"truncated optimized", kClasses, true, 0, 1},
        {"count above 24 bits", std::string(kClasses) + "count strings 16777216", false, 0, 0},
        {"index outside its pool", std::string(kClasses) + "ns $bad package #999", false, 0, 0},
        {"frame size 65536", std::string(kClasses) + "method $m\nend\nbody $m\nmaxstack 65536\nend", false, 0, 0},
        {"slot id 32767", std::string(kClasses) + "script\ntrait slot \"s\" id 32767\nend", false, 0, 0},
        {"wrong length", kClasses, true, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedLibrary library;
        Player player;
        swfcore::ClassRegistry& registry = player.getClassRegistry();
        // Looks up the unnamed package before the counts are taken, so whatever this lookup adds
        // is part of the baseline.
        registry.findPackage(String(""), false);
        const int32_t names = registry.getNameCount();
        const int32_t packages = registry.getPackageCount();
        const int32_t heap = player.getHeapObjectCount();
        std::vector<uint8_t> bytes = assembleBlock(c.text, c.optimized, c.skew);
        // A cut of 0 leaves the block whole; such rows are refused for their contents or their
        // lengths.
        bytes.resize(bytes.size() - size_t(c.cut));
        // Forgets what was printed while setting up, so the single line expected below has to come
        // from the read.
        library.host.prints.clear();
        bool ok = true;
        // Passing ok keeps readInto from failing the test on the expected refusal. The returned
        // definition is dropped here, before the heap is counted.
        readInto(player, bytes, c.optimized, &ok);
        EXPECT_FALSE(ok);
        ASSERT_EQ(library.host.prints.size(), 1u);
        EXPECT_EQ(library.host.prints[0].first, 1);
        EXPECT_NE(library.host.prints[0].second.find("refused"), std::string::npos);
        EXPECT_EQ(registry.getNameCount(), names);
        EXPECT_EQ(registry.getPackageCount(), packages);
        EXPECT_EQ(player.getHeapObjectCount(), heap);
    }
}

TEST(AbcReader, TheRegistryMarksTheMethodsOfLiveDefinitions)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = readInto(player, assembleBlock(kClasses), false);
    // The order matters: beginCollection starts the pass, markAlive marks from the registry, and
    // drainMarkStack works off what was queued. Only then can a method's mark be compared with the
    // mark of this collection.
    player.beginCollection();
    player.getClassRegistry().markAlive();
    player.drainMarkStack();
    for (int32_t m = 0; m < abc->getMethodCount(); ++m) {
        ASSERT_NE(abc->getMethod(m), nullptr);
        EXPECT_EQ(abc->getMethod(m)->getMark(), player.getCollectionMark()) << m;
    }
    // A definition that is gone is passed over.
    abc = nullptr;
    player.beginCollection();
    player.getClassRegistry().markAlive();
    player.drainMarkStack();
}

TEST(AbcReader, ReadsTheBlockOfATagThroughTheInputStream)
{
    ScopedLibrary library;
    Player player;
    const std::vector<uint8_t> block = assembleBlock(kClasses, true);
    // A tag 300 body: flags word, name, block; then one more byte after the tag.
    std::vector<uint8_t> file = {0x3F, 0x4B, 0, 0, 0, 0, 1, 0, 0, 0, 'm', 0};
    file.insert(file.end(), block.begin(), block.end());
    // The length leaves out the 2 header bytes and the 4 length bytes. Only its two low bytes are
    // written, so the tag body has to stay below 65536 bytes.
    const uint32_t length = uint32_t(file.size() - 6);
    file[2] = uint8_t(length);
    file[3] = uint8_t(length >> 8);
    // Added after the length was computed, so it lies outside the tag.
    file.push_back(0x77);
    swfcore::FileStream memory = swfcore::create_memory_stream(int32_t(file.size()), file.data());
    swfcore::Stream stream(&memory, 0);
    ASSERT_EQ(stream.openTag(), 300);
    // The flags and the name have to be read first, in this order, because readOptimized starts
    // where the stream stands.
    EXPECT_EQ(stream.readU32(), 1u);
    String name;
    stream.readString(name);
    StrongRef<abc_def> abc(new (swfcore::swf_new(sizeof(abc_def))) abc_def(&player, name.c_str()));
    EXPECT_TRUE(abc->readOptimized(stream));
    stream.closeTag();
    // Reading the extra byte shows that closeTag left the stream exactly at the end of the tag.
    EXPECT_EQ(stream.readU8(), 0x77);
    EXPECT_STREQ(abc->getName().c_str(), "m");
    EXPECT_EQ(abc->getClassCount(), 2);
    memory.close();
}

}  // namespace
