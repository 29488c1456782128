/*
 * Tests script objects: member lookup through prototypes and registered natives, store attributes,
 * enumeration, target paths, constructors and instanceOf, collector marks, dumping and numbered
 * slots. Most tests build small graphs of plain objects, then read them back through number_of and
 * set_number. The doubles supply what a plain object lacks, a parent for ".." and a script
 * function's class id. Tests that need a root object or a collection mark create a Player before
 * the objects bound to it, so it is destroyed after them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/StandardMembers.h"

namespace {

using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::FunctionCall;
using swfcore::String;
using swfcore::StrongRef;
using swftest::make_native;
using swftest::make_plain_object;
using swftest::ScopedLibrary;

// A missing member reads as -1, so a test that relies on this must not store -1 itself.
double number_of(ASObject& object, const char* name)
{
    ASValue value;
    return object.getMemberByName(String(name), value) ? value.toNumber() : -1;
}

// The flags travel inside the value, so a store with the default 0 also says "no attributes".
void set_number(ASObject& object, const char* name, double number, uint8_t flags = 0)
{
    ASValue value(number);
    value.setFlags(flags);
    object.setMemberByName(String(name), value);
}

// A display object stand-in: it answers ".." with its parent.
class ClipDouble : public ASObject {
public:
    explicit ClipDouble(ASObject* parent) : ASObject(nullptr), mParent(parent) {}
    // Adds the character id to the ids ASObject already answers, so lookups that test for a
    // display object accept this double.
    bool is(int32_t classId) const override { return classId == kCharacterId || ASObject::is(classId); }
    bool getStandardMember(int32_t index, ASValue& result) override
    {
        // Other indexes return false and leave result alone. For a double without a parent, 37
        // still answers true, with a null object.
        if (index != 37) {
            return false;
        }
        result.setObject(mParent);
        return true;
    }

private:
    // Not counted: whoever creates the double must keep the parent alive.
    ASObject* mParent;
};

// An ActionScript 2 function stand-in (class id 7).
class ScriptFunctionDouble : public swfcore::ASFunction {
public:
    ScriptFunctionDouble() : ASFunction(nullptr) {}
    bool is(int32_t classId) const override { return classId == kScriptFunctionId || ASFunction::is(classId); }
    // Does nothing because the tests use these functions only for identity, as constructors to
    // compare.
    void call(FunctionCall&) override {}
};

// Lets the test see which object the getter ran on.
ASObject* sChainGetterThis = nullptr;

void getter_answering_this(const FunctionCall& call)
{
    sChainGetterThis = call.thisObject;
    call.result->setNumber(42);
}

TEST(ASObject, MembersResolveThroughThePrototypeChain)
{
    ScopedLibrary library;
    auto grand = make_plain_object();
    auto parent = make_plain_object();
    auto child = make_plain_object();
    parent->setPrototype(grand.get());
    child->setPrototype(parent.get());
    set_number(*grand, "deep", 3);
    // The value sits two prototypes up and was stored in lower case, so this covers both the walk
    // and the case-insensitive match.
    EXPECT_EQ(number_of(*child, "DEEP"), 3);
    ASValue missing;
    EXPECT_FALSE(child->getMemberByName(String("nowhere"), missing));
    EXPECT_TRUE(missing.isUndefined());

    auto getter = make_native(getter_answering_this);
    ASValue property;
    // A property with a getter and an undefined setter.
    property.makeProperty(ASValue(getter.get()), ASValue());
    grand->setMemberByName(String("prop"), property);
    sChainGetterThis = nullptr;
    EXPECT_EQ(number_of(*child, "prop"), 42);
    // The getter was found on grand but runs with child as this, the object the read started from.
    EXPECT_EQ(sChainGetterThis, child.get());
}

TEST(ASObject, RegisteredNativesShadowOwnMembers)
{
    ScopedLibrary library;
    auto object = make_plain_object();
    // An own member of the same name, stored first, which the registered native must hide.
    set_number(*object, "PlaySound", 1);
    swfcore::register_native_function("playSound", swfcore::as_do_nothing);
    // Registering a name again replaces the earlier callback; the loop below expects this one for
    // each spelling.
    swfcore::register_native_function("playSound", swfcore::as_global_boolean);
    for (const char* name : {"playSound", "PLAYSOUND", "playsound"}) {
        SCOPED_TRACE(name);
        ASValue value;
        ASSERT_TRUE(object->getMemberByName(String(name), value));
        auto* native = swfcore::as_cpp_function_cast(value.toObject());
        ASSERT_NE(native, nullptr);
        EXPECT_EQ(native->getCallback(), swfcore::as_global_boolean);
    }
    // Any object answers it, an empty one too.
    EXPECT_TRUE(ASValue(make_plain_object().get()).getMemberValue(String("playsound")).isFunction());
}

TEST(ASObject, AttributesOfStores)
{
    ScopedLibrary library;
    auto object = make_plain_object();
    set_number(*object, "fixed", 1, ASValue::kReadOnly);
    // The store is ignored without an error, so the value stays 1.
    set_number(*object, "fixed", 2);
    EXPECT_EQ(number_of(*object, "fixed"), 1);
    set_number(*object, "hidden", 1, ASValue::kDontEnumerate);
    set_number(*object, "hidden", 2);
    EXPECT_EQ(number_of(*object, "hidden"), 2);
    swfcore::Array<ASValue> names;
    object->enumerate(names);
    // Both names are listed: the second store to "hidden" had no flags and so removed
    // kDontEnumerate along with the old value.
    ASSERT_EQ(names.size(), 2);

    EXPECT_FALSE(object->deleteMember(String("missing")));
    // Read-only blocks stores, not deletion, and the name matches in another case.
    EXPECT_TRUE(object->deleteMember(String("FIXED")));
    EXPECT_EQ(number_of(*object, "fixed"), -1);
}

TEST(ASObject, EnumerateSkipsHiddenMembersInSlotOrder)
{
    ScopedLibrary library;
    auto object = make_plain_object();
    const char* names[] = {"alpha", "beta", "gamma", "delta", "epsilon"};
    for (const char* name : names) {
        // Only "gamma" starts with g, so it is the one hidden member.
        set_number(*object, name, 1, name[0] == 'g' ? ASValue::kDontEnumerate : 0);
    }
    // The expected order is taken from the member table itself, since slot order need not be the
    // order of insertion.
    std::vector<std::string> expected;
    for (const auto& entry : object->members()) {
        if (entry.value.flags() == 0) {
            expected.push_back(entry.key->c_str());
        }
    }
    swfcore::Array<ASValue> listed;
    object->enumerate(listed);
    std::vector<std::string> got;
    for (const ASValue& name : listed) {
        // The listed names share the key strings instead of owning copies.
        EXPECT_EQ(name.tag(), ASValue::kSharedString);
        got.push_back(name.toCString());
    }
    EXPECT_EQ(got, expected);
    // Five names less "gamma". The fixed count catches a mistake that would change both lists
    // alike.
    EXPECT_EQ(got.size(), 4u);
}

TEST(ASObject, FindTargetFollowsPaths)
{
    ScopedLibrary library;
    swfcore::Player player;
    auto root = swftest::make_object<ClipDouble>(static_cast<ASObject*>(nullptr));
    auto a = swftest::make_object<ClipDouble>(root.get());
    auto b = make_plain_object();
    auto ab = make_plain_object();
    player.setRootObject(root.get());
    auto start = make_plain_object(&player);
    start->setMemberByName(String("a"), ASValue(a.get()));
    // A single member whose name contains two dots. "a..b" must reach it as a whole name instead
    // of being split at the dots.
    start->setMemberByName(String("a..b"), ASValue(ab.get()));
    a->setMemberByName(String("b"), ASValue(b.get()));
    root->setMemberByName(String("a"), ASValue(a.get()));
    // An empty path is the start object and a leading slash begins at the player's root. Slash and
    // dot both separate steps, ".." goes to the parent, and a step that finds nothing makes the
    // whole path null.
    const struct {
        const char* path;
        ASObject* expected;
    } cases[] = {{"", start.get()},  {"/", root.get()},    {"/a/b", b.get()},      {"a/b", b.get()}, {"a.b", b.get()},
                 {"a..b", ab.get()}, {"a/..", root.get()}, {"missing/b", nullptr}, {"a/c", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(start->findTarget(c.path), c.expected);
    }
    EXPECT_EQ(a->findTarget(".."), root.get());
    EXPECT_EQ(start->findTargetByValue(ASValue("a")), a.get());
    // Text is taken as a path; a number names no target.
    EXPECT_EQ(start->findTargetByValue(ASValue(1)), nullptr);
}

TEST(ASObject, AttachConstructorKeepsOwnValues)
{
    ScopedLibrary library;
    auto constructor = make_native(swfcore::as_do_nothing);
    auto classPrototype = make_plain_object();
    set_number(*classPrototype, "shared", 1);
    // "own" is on both the prototype and the object, so the reads below show whether attaching
    // overwrites the object's 2 with 1.
    set_number(*classPrototype, "own", 1);
    constructor->setMemberByName(String("prototype"), ASValue(classPrototype.get()));
    auto object = make_plain_object();
    set_number(*object, "own", 2);
    ASObject* prototype = object->attachConstructor(ASValue(constructor.get()));
    ASSERT_NE(prototype, nullptr);
    // The returned object is the one now installed as the object's prototype.
    EXPECT_EQ(object->getProto(), prototype);
    EXPECT_EQ(number_of(*object, "shared"), 1);
    EXPECT_EQ(number_of(*object, "own"), 2);
    EXPECT_EQ(object->getConstructorFunction(), constructor.get());
    EXPECT_TRUE(ASValue(object.get()).instanceOf(constructor.get()));
}

TEST(ASObject, InstanceOfWalk)
{
    ScopedLibrary library;
    auto scriptClass = swftest::make_object<ScriptFunctionDouble>();
    auto otherClass = swftest::make_object<ScriptFunctionDouble>();
    auto objectConstructor = make_native(swfcore::as_global_object);
    auto plain = make_plain_object();
    auto instance = make_plain_object();
    instance->setConstructor(ASValue(scriptClass.get()));
    auto derived = make_plain_object();
    // derived gets no constructor of its own, so it can match scriptClass only through its
    // prototype.
    derived->setPrototype(instance.get());
    // plain matches the native Object constructor although no constructor was ever set on it, and
    // a function counts as an instance of itself. A null constructor matches nothing.
    const struct {
        const char* name;
        ASObject* object;
        ASObject* constructor;
        bool expected;
    } cases[] = {
        {"plain of Object", plain.get(), objectConstructor.get(), true},
        {"plain of a class", plain.get(), scriptClass.get(), false},
        {"instance of its class", instance.get(), scriptClass.get(), true},
        {"instance of another class", instance.get(), otherClass.get(), false},
        {"through the prototype", derived.get(), scriptClass.get(), true},
        {"a function of itself", scriptClass.get(), scriptClass.get(), true},
        {"null constructor", plain.get(), nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->instanceOf(c.constructor), c.expected);
    }
}

TEST(ASObject, CollectorMarksAndClears)
{
    ScopedLibrary library;
    auto lonely = make_plain_object();
    // Without a player there is no current mark to take, so a fixed one is used.
    lonely->markAlive();
    EXPECT_EQ(lonely->getMark(), ASObject::kUnownedMark);

    swfcore::Player player;
    auto survivor = make_plain_object(&player);
    auto dead = make_plain_object(&player);
    auto alive = make_plain_object(&player);
    survivor->setMemberByName(String("dead"), ASValue(dead.get()));
    survivor->setMemberByName(String("alive"), ASValue(alive.get()));
    player.setCollectionMark(5);
    alive->markAlive();
    EXPECT_EQ(alive->getMark(), 5);
    // Drops the members whose object does not carry mark 5. Only alive was marked, so "dead"
    // becomes undefined and "alive" stays.
    survivor->clearRefs(5);
    EXPECT_TRUE(ASValue(survivor.get()).getMemberValue(String("dead")).isUndefined());
    EXPECT_EQ(ASValue(survivor.get()).getMemberValue(String("alive")).toObject(), alive.get());
    // The local references still hold all three objects; clearing a member does not destroy an
    // object held elsewhere.
    EXPECT_EQ(player.getHeapObjectCount(), 3);
}

TEST(ASObject, DumpPrintsEachAddressWithOnePrefix)
{
    ScopedLibrary library;
    auto object = make_plain_object();
    set_number(*object, "n", 1);
    object->setMemberByName(String("f"), ASValue(make_native(swfcore::as_do_nothing).get()));
    object->setMemberByName(String("o"), ASValue(make_plain_object().get()));
    testing::internal::CaptureStdout();
    object->dump();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("*** object 0x"), std::string::npos);
    EXPECT_NE(printed.find("f: <ASCppFunction 0x"), std::string::npos);
    EXPECT_NE(printed.find("o: <ASObject 0x"), std::string::npos);
    // Some platforms print "0x" with a pointer themselves, so a literal prefix added to that would
    // show up twice.
    EXPECT_EQ(printed.find("0x0x"), std::string::npos);
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // output begins with the indented header.
    EXPECT_EQ(printed.rfind("  *** object", 0), 0u);
}

}  // namespace

namespace {

// Slot numbers come from bytecode (slot ids 1 to 32766): one outside the
// slot array reads undefined and stores nothing, instead of reaching memory
// beside the array.
TEST(ASObject, SlotNumbersOutsideTheSlotArrayReadUndefinedAndStoreNothing)
{
    ScopedLibrary library;
    auto object = make_plain_object();
    // Slots are numbered from 1, so 1 and 2 are valid while 0 and 3 lie just outside on either
    // side.
    object->setSlotCount(2);
    ASValue seven;
    seven.setNumber(7);
    EXPECT_TRUE(object->setSlot(1, seven));
    for (int32_t slot : {-1, 0, 3, 32766, 40000}) {
        SCOPED_TRACE(slot);
        EXPECT_FALSE(object->setSlot(slot, seven));
        ASValue result;
        // Preset so that the undefined seen below must have been written by getSlot.
        result.setNumber(1);
        EXPECT_FALSE(object->getSlot(slot, result));
        EXPECT_TRUE(result.isUndefined());
    }
    ASValue result;
    // The refused stores must not have disturbed slot 1.
    EXPECT_TRUE(object->getSlot(1, result));
    EXPECT_EQ(result.toNumber(), 7);
}

}  // namespace
