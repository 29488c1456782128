/*
 * Checks how classes from bytecode become live: slot layout, method tables, initialisation,
 * overrides, subclass tests, native calls, instance pools and garbage collection. Most tests write
 * a class file in assembler text, which sc_load() assembles, encodes and reads into a Player; from
 * then on the class registry finds the classes by package and name. Indexes in the checks follow
 * the order of declaration in the text, so moving a method or class there changes what the checks
 * mean. The native-call tests share one global record that is reset before each call.
 */
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "AbcEncoder.h"
#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/InstanceInfo.h"
#include "swfcore/script/MethodClosure.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/script/ScriptScope.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace {

using swfcore::abc_def;
using swfcore::as_3_function;
using swfcore::ASClass;
using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::FunctionCall;
using swfcore::Player;
using swfcore::String;
using swfcore::StrongRef;
using swftest::ScopedLibrary;

// Turns assembler text into bytes and reads them into the player, which makes the classes known to
// its registry. The checks are EXPECT and not ASSERT because ASSERT can only return from a void
// function; after a failure the file is therefore returned anyway. Callers keep the reference to
// look up methods and classes by index.
StrongRef<abc_def> sc_load(Player& player, const std::string& text)
{
    abcasm::AbcFile file;
    std::string error;
    EXPECT_TRUE(abcasm::AbcAssembler::assemble(text, file, error)) << error;
    const std::vector<uint8_t> bytes = abcasm::AbcEncoder::encode(file, {false, 0});
    StrongRef<abc_def> abc(new (swfcore::swf_new(sizeof(abc_def))) abc_def(&player, "classes"));
    EXPECT_TRUE(abc->readBlock(bytes.data(), int32_t(bytes.size()), false));
    return abc;
}

// Records every class whose static initialiser ran, in order.
class InitRecordingRenderFX : public swfcore::RenderFX {
public:
    void onScriptInitialized(ASObject* scriptClass) override { initialised.push_back(scriptClass); }
    std::vector<ASObject*> initialised;
};

// The named member of an object through its traits.
ASValue sc_member(ASObject* object, const char* name)
{
    ASValue result;
    const String text(name);
    object->getMemberAt(object->getNameId(text), text, result);
    return result;
}

// Gives the id of a public name. A private member of the same text has a different id, which only
// the object's getNameId() finds.
int32_t sc_name_id(Player& player, const char* name)
{
    return player.getClassRegistry().internName(String(name), true);
}

// Base B (slot x, slot y with an explicit id, method f, accessor g) and its
// subclass D (slot z, an override of f and of g's setter), defined after
// it; D's class info has a constant, a typed static and a static method.
const char* const kFamily = R"(
ns $pub package "p"
mn $B qname $pub "B"
mn $D qname $pub "D"
method $binit
end
method $bcinit
end
method $bf
end
method $bget
end
method $bset
end
method $dinit
end
method $dcinit
end
method $df
end
method $dset
end
method $dstatic
end
class $B
  name $B
  super "Object"
  iinit $binit
  cinit $bcinit
  itrait slot "x" type "int"
  itrait slot "y" id 5 type "int"
  itrait method "f" method $bf
  itrait getter "g" method $bget
  itrait setter "g" method $bset
end
class $D
  name $D
  super $B
  iinit $dinit
  cinit $dcinit
  itrait slot "z" type "Number"
  itrait method "f" method $df
  itrait setter "g" method $dset
  ctrait const "LIMIT" id 1 type "int" value int 12
  ctrait slot "count" type "int"
  ctrait method "make" method $dstatic
end
)";

TEST(ScriptClass, SlotsStartAtTheirValueOrTheirTypesDefault)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = sc_load(player, R"(
ns $pub package "p"
mn $C qname $pub "C"
method $init
end
method $cinit
end
class $C
  name $C
  super "Object"
  iinit $init
  cinit $cinit
  itrait slot "anInt" type "int"
  itrait slot "aNumber" type "Number"
  itrait slot "aFlag" type "Boolean"
  itrait slot "anObject" type $C
  itrait slot "untyped"
  itrait slot "seven" type "int" value int 7
  itrait const "text" value utf8 "hi"
  itrait slot "yes" value true
  itrait slot "none" type "int" value null
  itrait slot "half" type "Number" value double 0.5
  itrait slot "nothing" type "int" value raw 1 0
end
)");
    StrongRef<ASObject> object(player.getClassRegistry().createInstance(String("p"), String("C")));
    ASSERT_TRUE(object);
    // Without a value the type decides: 0 for int and Number, false for Boolean, null for a class,
    // undefined for no type. A given value is stored as it is, so null in an int slot stays null
    // and does not become 0.
    const struct {
        const char* name;
        ASValue::Tag tag;
        double number;
        const char* text;
    } cases[] = {
        {"anInt", ASValue::kNumber, 0, nullptr},      {"aNumber", ASValue::kNumber, 0, nullptr},
        {"aFlag", ASValue::kBoolean, 0, nullptr},     {"anObject", ASValue::kObject, 0, nullptr},
        {"untyped", ASValue::kUndefined, 0, nullptr}, {"seven", ASValue::kNumber, 7, nullptr},
        {"text", ASValue::kSharedString, 0, "hi"},    {"yes", ASValue::kBoolean, 1, nullptr},
        {"none", ASValue::kObject, 0, nullptr},       {"half", ASValue::kNumber, 0.5, nullptr},
        {"nothing", ASValue::kUndefined, 0, nullptr},
    };
    // Each trait takes one slot, the const one too, so the number of rows is the number of slots.
    EXPECT_EQ(object->getSlotCount(), int32_t(std::size(cases)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ASValue value = sc_member(object.get(), c.name);
        // Text rows end here: isString() accepts whatever form the string is stored in, and the
        // tag in the table is not compared.
        if (c.text != nullptr) {
            ASSERT_TRUE(value.isString());
            EXPECT_STREQ(value.toCString(), c.text);
            continue;
        }
        ASSERT_EQ(value.tag(), c.tag);
        if (c.tag == ASValue::kObject) {
            EXPECT_TRUE(value.isNull());
        } else if (c.tag != ASValue::kUndefined) {
            EXPECT_EQ(value.toNumber(), c.number);
        }
    }
}

TEST(ScriptClass, InstanceSlotsFollowTheBasesAndKeepExplicitIds)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = sc_load(player, kFamily);
    StrongRef<ASObject> object(player.getClassRegistry().createInstance(String("p"), String("D")));
    ASSERT_TRUE(object);
    // Classes are numbered from 0 in the order of the text: B, then D. Methods are too: 0 to 4 are
    // B's constructor, static initialiser, f, getter and setter; 5 to 9 are D's constructor,
    // static initialiser, f, setter and static method.
    ASClass* b = abc->getClass(0);
    ASClass* d = abc->getClass(1);
    EXPECT_EQ(object->getClass(), d);
    EXPECT_EQ(object->getTraits(), d->getInstanceInfo());
    const struct {
        const char* name;
        int32_t slotInB;
        int32_t slotInD;
    } cases[] = {
        {"y", 5, 5},    // an explicit id is the slot the code names
        {"x", 6, 6},    // id 0: the next slot after the highest given
        {"z", -1, 7},   // a subclass's slots follow its base's
        {"f", -1, -1},  // methods live in the method table
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(b->getInstanceInfo()->findSlot(sc_name_id(player, c.name)), c.slotInB);
        EXPECT_EQ(d->getInstanceInfo()->findSlot(sc_name_id(player, c.name)), c.slotInD);
    }
    // The count is the highest slot number. Slots 1 to 4 belong to no trait here but are there,
    // because y asked for 5 and the rest follow it.
    EXPECT_EQ(object->getSlotCount(), 7);
    // The member with an explicit id lives in its slot, not among the
    // ordinary members.
    EXPECT_EQ(sc_member(object.get(), "y").toNumber(), 0);
    // A negative index means not found, hence the test for >= 0 being false.
    EXPECT_FALSE(object->members().find(&*player.internString(String("y"))) >= 0);
    ASValue held;
    EXPECT_TRUE(object->getSlot(5, held));
    EXPECT_EQ(held.toNumber(), 0);
    // Both f's share one method index; the subclass's function is installed
    // last and wins.
    const swfcore::InstanceInfo* info = d->getInstanceInfo();
    // One entry for f and one for g. Getter and setter share theirs as a pair, so D's setter alone
    // does not add an entry.
    EXPECT_EQ(info->methodCount, 2);
    EXPECT_EQ(sc_member(object.get(), "f").toObject(), abc->getMethod(7));
    ASSERT_EQ(info->methods[info->findMethodIndex(sc_name_id(player, "g"))].tag(), ASValue::kPair);
    // A number outside the slot array reads undefined and stores nothing.
    ASValue value(1.0);
    // value starts as 1 to show that a failed read overwrites it with undefined. There are 7
    // slots, so 8 is just past the end; numbering starts at 1, so 0 is outside as well.
    EXPECT_FALSE(object->getSlot(8, value));
    EXPECT_TRUE(value.isUndefined());
    EXPECT_FALSE(object->getSlot(0, value));
    // A far number must be refused, not answered by growing the slot array.
    EXPECT_FALSE(object->setSlot(32766, ASValue(3.0)));
}

TEST(ScriptClass, MembersResolveThroughSlotsThenTheSharedMethodTable)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = sc_load(player, R"(
ns $pub package "p"
ns $own private "C"
mn $C qname $pub "C"
mn $secret qname $own "secret"
method $init
end
method $cinit
end
method $m
end
class $C
  name $C
  super "Object"
  iinit $init
  cinit $cinit
  itrait slot $secret type "int" value int 3
  itrait slot "open" type "int"
  itrait method "m" method $m
end
)");
    swfcore::ClassRegistry& registry = player.getClassRegistry();
    StrongRef<ASObject> one(registry.createInstance(String("p"), String("C")));
    StrongRef<ASObject> two(registry.createInstance(String("p"), String("C")));
    ASSERT_TRUE(one && two);
    // A private name has an id of its own, found through its slot's text.
    const int32_t secret = one->getNameId(String("secret"));
    EXPECT_GE(secret, 0);
    EXPECT_NE(secret, sc_name_id(player, "secret"));
    EXPECT_EQ(one->getNameId(String("unknown")), -1);
    EXPECT_EQ(sc_member(one.get(), "secret").toNumber(), 3);

    // Writes go through the first instance and are read back through both. The second still has
    // its own 0 and 3 in the slots, but sees 7 for m, because a write to a method changes the
    // table that all instances of the class use.
    const struct {
        const char* name;
        double written;
        double seenByTheOther;  // slots are per instance, methods shared
    } cases[] = {
        {"open", 5, 0},
        {"secret", 6, 3},
        {"m", 7, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const String name(c.name);
        EXPECT_TRUE(one->setMemberAt(one->getNameId(name), name, ASValue(c.written)));
        EXPECT_EQ(sc_member(one.get(), c.name).toNumber(), c.written);
        EXPECT_EQ(sc_member(two.get(), c.name).toNumber(), c.seenByTheOther);
    }
    // Nothing of it went into the ordinary members.
    EXPECT_EQ(one->members().count(), 0);
    // An object without traits resolves names as ordinary members.
    StrongRef<ASObject> plain = swftest::make_plain_object(&player);
    EXPECT_EQ(plain->getNameId(String("open")), -1);
}

TEST(ScriptClass, FirstUseInitialisesTheBaseFirstAndEachClassOnce)
{
    ScopedLibrary library;
    Player player;
    InitRecordingRenderFX host;
    player.setRenderFX(&host);
    StrongRef<abc_def> abc = sc_load(player, kFamily);
    swfcore::ClassRegistry& registry = player.getClassRegistry();
    ASClass* b = abc->getClass(0);
    ASClass* d = abc->getClass(1);
    ASSERT_NE(d, nullptr);
    // With false the lookup finds the class and runs nothing: the record stays empty and D's
    // static initialiser, method 6, is still there.
    EXPECT_EQ(registry.lookupClass(String("p"), String("D"), false), d);
    EXPECT_TRUE(host.initialised.empty());
    EXPECT_NE(abc->getMethod(6), nullptr);

    // Repeated lookups of D and a later one of B must not add entries. B is already initialised by
    // then, because using D had to initialise its base first.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(registry.lookupClass(String("p"), String("D"), true), d);
    }
    registry.lookupClass(String("p"), String("B"), true);
    ASSERT_EQ(host.initialised.size(), 2u);
    EXPECT_EQ(host.initialised[0], b);
    EXPECT_EQ(host.initialised[1], d);
    // Each class initialiser ran and was let go of.
    EXPECT_EQ(abc->getMethod(1), nullptr);
    EXPECT_EQ(abc->getMethod(6), nullptr);
    // D, B and Object, starting with the class itself.
    ASSERT_EQ(d->getChain().size(), 3);
    EXPECT_EQ(d->getChain()[0], d);
    EXPECT_EQ(d->getChain()[1], b);

    // The class object carries its statics in slots of its own.
    EXPECT_EQ(d->getClass(), d);
    EXPECT_EQ(sc_member(d, "LIMIT").toNumber(), 12);
    EXPECT_EQ(sc_member(d, "count").toNumber(), 0);
    EXPECT_EQ(sc_member(d, "make").toObject(), abc->getMethod(9));
    EXPECT_EQ(d->getTraits()->findSlot(sc_name_id(player, "LIMIT")), 1);
    // LIMIT asked for slot 1, and count, without an id, gets the next one.
    EXPECT_EQ(d->getTraits()->findSlot(sc_name_id(player, "count")), 2);
}

TEST(ScriptClass, OverridesFindTheBasesMethodOfTheSameNameAndKind)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = sc_load(player, kFamily);
    // Initialises D, and B with it, before the links between methods are read.
    ASSERT_NE(player.getClassRegistry().lookupClass(String("p"), String("D"), true), nullptr);
    // Rows pair a method's index with that of the method it overrides. The setter is the telling
    // one: g has a getter (3) and a setter (4) in B, and D's setter (8) must link to 4, though
    // both have the same name.
    const struct {
        int32_t method;
        int32_t super;  // -1: none
    } cases[] = {
        {5, 0},   // D's constructor calls B's
        {7, 2},   // f
        {8, 4},   // the setter of g: the setter, not the getter
        {2, -1},  // B's f overrides Object's nothing
        {9, -1},  // a static method overrides nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method);
        as_3_function* f = abc->getMethod(c.method);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->getSuperFunction(), c.super < 0 ? nullptr : abc->getMethod(c.super));
    }
    EXPECT_EQ(abc->getClass(1)->getConstructor(), abc->getMethod(5));
}

TEST(ScriptClass, InterfacesCountAsBasesInTheSubclassTest)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = sc_load(player, R"(
ns $pub package "p"
nsset $set $pub
mn $I qname $pub "I"
mn $J qname $pub "J"
mn $C qname $pub "C"
mn $anyI multiname "I" $set
method $m0
end
method $m1
end
method $m2
end
method $m3
end
method $m4
end
method $m5
end
class $I
  name $I
  flag interface
  iinit $m0
  cinit $m1
end
class $J
  name $J
  flag interface
  interface $anyI
  iinit $m2
  cinit $m3
end
class $C
  name $C
  super "Object"
  interface $J
  iinit $m4
  cinit $m5
end
)");
    ASClass* i = abc->getClass(0);
    ASClass* j = abc->getClass(1);
    ASClass* c = abc->getClass(2);
    ASClass* object = player.getClassRegistry().lookupClass(String(""), String("Object"), false);
    const struct {
        ASClass* from;
        ASClass* to;
        bool expected;
    } cases[] = {
        {c, c, true}, {c, object, true}, {c, j, true}, {c, i, true}, {j, i, true}, {i, c, false}, {object, c, false},
    };
    for (const auto& k : cases) {
        EXPECT_EQ(k.from->isSubclassOf(k.to), k.expected)
            << k.from->getName().c_str() << " " << k.to->getName().c_str();
    }
}

// What the last native call received. Tests assign a fresh ScSeen before a call, so fields left
// over from an earlier case cannot pass for new ones.
struct ScSeen {
    int calls = 0;
    ASObject* thisObject = nullptr;
    int32_t nargs = 0;
    double firstArg = 0;
} sScSeen;

// The native function under the calls. Its result of 99 lets a test tell a call that ran from one
// that left the result undefined.
void sc_record(const FunctionCall& call)
{
    ++sScSeen.calls;
    sScSeen.thisObject = call.thisObject;
    sScSeen.nargs = call.nargs;
    // Read even when nargs is 0; the tests compare firstArg only where an argument was passed.
    sScSeen.firstArg = call.arg(0).toNumber();
    call.result->setNumber(99);
}

TEST(ScriptClass, TheCallMethodRunsTheFunctionOnlyWithAThisArgument)
{
    ScopedLibrary library;
    Player player;
    // Made without a class file, so there is no bytecode behind it and the native override does
    // the work.
    StrongRef<as_3_function> f = swftest::make_object<as_3_function>(static_cast<abc_def*>(nullptr), 0, &player);
    f->setNativeOverride(swftest::make_native(sc_record).get());
    StrongRef<ASObject> self = swftest::make_plain_object(&player);
    StrongRef<ASObject> other = swftest::make_plain_object(&player);
    StrongRef<swfcore::MethodClosure> closure =
        swftest::make_object<swfcore::MethodClosure>(&player, f.get(), self.get());
    const struct {
        const char* label;
        ASObject* target;  // whose "call" member is invoked
        std::vector<ASValue> args;
        int calls;
        ASObject* seenThis;
        int32_t seenArgs;
    } cases[] = {
        {"no argument", f.get(), {}, 0, nullptr, 0},
        {"this only", f.get(), {ASValue(other.get())}, 1, other.get(), 0},
        {"this and one", f.get(), {ASValue(other.get()), ASValue(4.0)}, 1, other.get(), 1},
        {"this not an object", f.get(), {ASValue(3.0), ASValue(4.0)}, 1, nullptr, 1},
        {"a closure keeps its object", closure.get(), {ASValue(other.get()), ASValue(4.0)}, 1, self.get(), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        sScSeen = ScSeen();
        ASValue callMember;
        ASSERT_TRUE(c.target->getMember(String("call"), callMember));
        swfcore::ASEnvironment env(&player, 4);
        // Pushes the last argument first, so the first ends on top of the stack, at stackSize() -
        // 1, which is the index passed to call_method(). For two arguments 4.0 lands at 0 and the
        // this object at 1. The loop tests k before lowering it, so an empty list pushes nothing.
        for (size_t k = c.args.size(); k-- > 0;) {
            env.push(c.args[k]);
        }
        ASValue result;
        swfcore::call_method(result, callMember, &env, ASValue(c.target), int32_t(c.args.size()), env.stackSize() - 1,
                             "call");
        EXPECT_EQ(sScSeen.calls, c.calls);
        if (c.calls == 0) {
            EXPECT_TRUE(result.isUndefined());
            continue;
        }
        EXPECT_EQ(sScSeen.thisObject, c.seenThis);
        EXPECT_EQ(sScSeen.nargs, c.seenArgs);
        EXPECT_EQ(result.toNumber(), 99);
        if (c.seenArgs > 0) {
            EXPECT_EQ(sScSeen.firstArg, 4);
        }
    }
    EXPECT_NE(std::string(closure->toString()).find(" (binding)"), std::string::npos);
}

int sScMade = 0;

// Factory handed to createBuiltin(). Counting here shows whether an instance was made or taken
// from the pool, which the address alone would not prove.
ASObject* sc_make_counted(Player* player)
{
    ++sScMade;
    void* block = swfcore::swf_new(sizeof(ASObject));
    return new (block) ASObject(player);
}

TEST(ScriptClass, APooledInstanceHeldElsewhereIsNotReused)
{
    ScopedLibrary library;
    Player player;
    sScMade = 0;
    // The last argument turns reuse on; the second class below leaves it out.
    StrongRef<ASClass> pooled(ASClass::createBuiltin(&player, "Point", sc_make_counted, ASValue(), true));
    StrongRef<ASObject> first(pooled->createInstance(&player));
    StrongRef<ASObject> second(pooled->createInstance(&player));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(sScMade, 2);
    // Pooled instances belong to the class's pool and are not on the player's heap.
    EXPECT_FALSE(player.isHeapObject(first.get()));
    // Kept as a bare address, because a second reference would count as a holder and stop the pool
    // from handing the object out.
    ASObject* firstAddress = first.get();
    first = nullptr;
    // Only the pool holds the first one now: it comes back, without a new
    // object being made.
    StrongRef<ASObject> third(pooled->createInstance(&player));
    EXPECT_EQ(third.get(), firstAddress);
    EXPECT_EQ(sScMade, 2);
    EXPECT_EQ(pooled->getPoolSize(), 2);
    // A class without reuse makes a new object every time.
    StrongRef<ASClass> plain(ASClass::createBuiltin(&player, "Plain", sc_make_counted, ASValue()));
    StrongRef<ASObject> a(plain->createInstance(&player));
    // Released before the next instance is made, which would allow reuse if the class had it. The
    // total goes from 2 to 4, so both were made anew.
    a = nullptr;
    StrongRef<ASObject> b(plain->createInstance(&player));
    EXPECT_EQ(sScMade, 4);
    EXPECT_EQ(plain->getPoolSize(), 0);
}

TEST(ScriptClass, ANativeMethodReplacesAStaticMethodOnceTheClassIsInitialised)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = sc_load(player, kFamily);
    ASClass* d = abc->getClass(1);
    // Refused while D is not initialised. An unknown name and a null class are refused too, each
    // by returning false and not by failing.
    EXPECT_FALSE(ASClass::setNativeMethod(d, "make", sc_record, 7));
    ASSERT_NE(player.getClassRegistry().lookupClass(String("p"), String("D"), true), nullptr);
    EXPECT_FALSE(ASClass::setNativeMethod(d, "missing", sc_record, 7));
    EXPECT_FALSE(ASClass::setNativeMethod(nullptr, "make", sc_record, 7));
    ASSERT_TRUE(ASClass::setNativeMethod(d, "make", sc_record, 7));
    sScSeen = ScSeen();
    swfcore::ASEnvironment env(&player, 1);
    env.push(ASValue(5.0));
    // One argument is on the stack, so its index, stackSize() - 1, is 0.
    ASValue result;
    swfcore::call_method(result, sc_member(d, "make"), &env, ASValue(static_cast<ASObject*>(d)), 1, env.stackSize() - 1,
                         "make");
    EXPECT_EQ(sScSeen.calls, 1);
    EXPECT_EQ(sScSeen.firstArg, 5);
    EXPECT_EQ(result.toNumber(), 99);

    swfcore::Array<int32_t> names;
    d->collectStaticTraitNames(names, false);
    // LIMIT, count and make.
    EXPECT_EQ(names.size(), 3);
    // reserve(0) does not empty the array, so the next call appends to the three names already
    // there. The five added are x, y, z, f and g: with true the base's names are included, and f
    // and g count once although both classes declare them.
    names.reserve(0);
    d->collectInstanceTraitNames(names, true);
    EXPECT_EQ(names.size(), 3 + 5);
}

TEST(ScriptClass, AClassTraitOnAScriptScopeAlsoFillsItsSlot)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = sc_load(player, kFamily);
    // A script's traits built by hand: one trait that puts the class D into slot 1. The kind sits
    // in the top byte of the word and the name's index in the low bits.
    swfcore::TraitsInfo scope;
    scope.abc = abc.get();
    scope.kind = swfcore::TraitsInfo::kScript;
    swfcore::Trait trait;
    trait.word = (uint32_t(swfcore::Trait::kClass) << 24) | 2;  // multiname 2 is "D"
    trait.id = 1;
    scope.traits.push_back(trait);
    // The slots are laid out before the object takes the traits, and the object has them before
    // the values are installed, since installing writes into those slots.
    abc->layoutStaticSlots(scope);
    StrongRef<swfcore::ScriptScope> object = swftest::make_object<swfcore::ScriptScope>(&player);
    object->setTraits(&scope);
    abc->installTraits(object.get(), scope);
    ASValue slot;
    ASSERT_TRUE(object->getSlot(1, slot));
    // Multinames count from 1 and classes from 0, so name 2 and class 1 are both D. The class must
    // be reachable by slot number and by name alike.
    EXPECT_EQ(slot.toObject(), abc->getClass(1));
    EXPECT_EQ(sc_member(object.get(), "D").toObject(), abc->getClass(1));
    EXPECT_STREQ(object->toString(), "[object ScriptScope]");
    // scope is a local of this test, so the object gives up its pointer to it before the test
    // ends.
    object->setTraits(nullptr);
}

TEST(ScriptClass, ValuesHeldByClassesSurviveACollection)
{
    ScopedLibrary library;
    Player player;
    StrongRef<abc_def> abc = sc_load(player, kFamily);
    swfcore::ClassRegistry& registry = player.getClassRegistry();
    ASClass* d = registry.lookupClass(String("p"), String("D"), true);
    ASSERT_NE(d, nullptr);
    // Each value is held only where its row says.
    ASObject* instance = registry.createInstance(String("p"), String("D"));
    ASObject* inStatic = swftest::make_plain_object(&player).get();
    ASObject* inInstance = swftest::make_plain_object(&player).get();
    ASObject* overMethod = swftest::make_plain_object(&player).get();
    ASObject* unreachable = swftest::make_plain_object(&player).get();
    // From here the class reaches the instance through a static slot, and the instance reaches the
    // values in its slots. The declared types int and Number do not convert the objects stored
    // there.
    d->setMemberAt(sc_name_id(player, "count"), String("count"), ASValue(instance));
    instance->setMemberAt(sc_name_id(player, "z"), String("z"), ASValue(inInstance));
    instance->setMemberAt(sc_name_id(player, "x"), String("x"), ASValue(inStatic));
    // A write to f goes to D's method table, not into the instance, so this object is reached
    // through the class.
    instance->setMemberAt(sc_name_id(player, "f"), String("f"), ASValue(overMethod));

    // The registry's classes are the roots and must be marked after the collection begins and
    // before anything is swept. After the two calls without a deadline the collector is idle, so
    // the cycle is complete.
    player.beginCollection();
    registry.markAlive();
    player.collectGarbage(Player::kNoDeadline);
    player.collectGarbage(Player::kNoDeadline);
    EXPECT_EQ(player.getCollectionState(), Player::kIdle);
    // Asked by address only: the object is gone and must not be read.
    EXPECT_FALSE(player.isHeapObject(unreachable));
    const struct {
        const char* label;
        ASObject* object;
    } cases[] = {
        {"the instance in a static slot", instance},
        {"a value in an instance slot", inInstance},
        {"another one", inStatic},
        {"a value written over a method", overMethod},
        {"the class itself", d},
        {"the base class", abc->getClass(0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(player.isHeapObject(c.object));
    }
    EXPECT_EQ(sc_member(instance, "z").toObject(), inInstance);
    EXPECT_EQ(d->getClass(), d);
    EXPECT_EQ(d->getChain().size(), 3);
}

TEST(ScriptClass, AClassNestedTooDeepIsLeftOutWithALogLine)
{
    ScopedLibrary library;
    Player player;
    // C0 extends Object, each next class the one before: C62 is the deepest
    // allowed (Object, then 63 classes).
    std::string text = "ns $pub package \"p\"\n";
    // All methods come first, two for each class, because the class blocks below refer to them by
    // label.
    for (int i = 0; i < 64; ++i) {
        const std::string n = std::to_string(i);
        text += "method $i" + n + "\nend\nmethod $c" + n + "\nend\n";
    }
    for (int i = 0; i < 64; ++i) {
        const std::string n = std::to_string(i);
        text += "mn $C" + n + " qname $pub \"C" + n + "\"\nclass $K" + n + "\n  name $C" + n + "\n  super " +
                (i == 0 ? std::string("\"Object\"") : "$C" + std::to_string(i - 1)) + "\n  iinit $i" + n +
                "\n  cinit $c" + n + "\n  itrait slot \"s" + n + "\" type \"int\"\nend\n";
    }
    // Touches the registry first and then clears the log, so that the single line expected below
    // can only come from loading the 64 classes.
    player.getClassRegistry().findPackage(String(""), false);
    library.host.prints.clear();
    StrongRef<abc_def> abc = sc_load(player, text);
    ASSERT_EQ(library.host.prints.size(), 1u);
    EXPECT_NE(library.host.prints[0].second.find("'C63'"), std::string::npos);
    // The class left out still has its index, which answers null; the 63 before it are unaffected.
    EXPECT_EQ(abc->getClass(63), nullptr);
    ASClass* deepest = abc->getClass(62);
    ASSERT_NE(deepest, nullptr);
    EXPECT_EQ(deepest->getDepth(), ASClass::kMaxDepth);
    StrongRef<ASObject> object(player.getClassRegistry().createInstance(String("p"), String("C62")));
    ASSERT_TRUE(object);
    EXPECT_EQ(deepest->getChain().size(), ASClass::kMaxDepth);
    // One slot for each of C0 to C62; Object adds none.
    EXPECT_EQ(object->getSlotCount(), 63);
}

TEST(ScriptClass, TheClassLibraryPackagesExistWithTheReusableEventsOfTheirClasses)
{
    ScopedLibrary library;
    Player player;
    // The packages are looked up in a fresh player, before any class file has been loaded, so they
    // have to come from the registry itself.
    swfcore::ClassRegistry& registry = player.getClassRegistry();
    for (const char* name : {"flash.events", "flash.display", "flash.text", "flash.utils", "flash.net", "flash.geom",
                             "flash.filters", "flash.media", "flash.xml", "zkuic.extensions"}) {
        SCOPED_TRACE(name);
        swfcore::ASPackage* package = registry.findPackage(String(name), false);
        ASSERT_NE(package, nullptr);
        EXPECT_STREQ(package->getName().c_str(), name);
    }
    // Reusable events are found by class and type name; whether one bubbles is already set when it
    // is handed out.
    swfcore::ASEvent* click = registry.getReusableEvent(swfcore::ClassRegistry::kMouseEvent, "click");
    ASSERT_NE(click, nullptr);
    EXPECT_TRUE(click->bubbles);
    // The extensions' event is an Event that does not bubble.
    swfcore::ASEvent* timelineEnd = registry.getReusableEvent(swfcore::ClassRegistry::kModel3DEvent, "timeline_end");
    ASSERT_NE(timelineEnd, nullptr);
    EXPECT_TRUE(timelineEnd->is(69));
    EXPECT_FALSE(timelineEnd->bubbles);
    const ASClass* top = registry.lookupClass(String(""), String("Number"), false);
    ASSERT_NE(top, nullptr);
    EXPECT_TRUE(top->isPrimitive());
    EXPECT_FALSE(registry.lookupClass(String(""), String("Object"), false)->isPrimitive());
}

}  // namespace
