/*
 * Tests how a class object names itself, looks up static members and runs its constructor when
 * called. cls_make builds classes without a player or an instance factory, which is enough for
 * lookup and calls. The native constructor leaves what it saw in sClsSeen, which the calling test
 * resets first. Each test creates its ScopedLibrary before other objects, so it is destroyed after
 * them.
 */
#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/CallMethod.h"

namespace {

using swfcore::ASClass;
using swfcore::ASObject;
using swfcore::ASValue;
using swfcore::FunctionCall;
using swfcore::String;
using swftest::ScopedLibrary;

// File-wide because a native receives only the call and has no other way to report back to the
// test.
struct ClsSeen {
    int calls = 0;
    ASObject* thisObject = nullptr;
    double firstArg = 0;
    std::string name;
} sClsSeen;

void cls_constructor(const FunctionCall& call)
{
    ++sClsSeen.calls;
    sClsSeen.thisObject = call.thisObject;
    sClsSeen.firstArg = call.arg(0).toNumber();
    sClsSeen.name = call.name;
    // A number that appears nowhere else in the test, so a result of 42 must have come from here.
    call.result->setNumber(42);
}

// Without a constructor argument the class holds an undefined one, which suits the tests that only
// look up names.
swfcore::StrongRef<ASClass> cls_make(ASClass* base, const char* name, ASValue constructor = ASValue())
{
    return swftest::make_object<ASClass>(static_cast<swfcore::Player*>(nullptr), base, name,
                                         static_cast<ASClass::InstanceFactory>(nullptr), constructor);
}

TEST(ASClass, IdentityAndText)
{
    ScopedLibrary library;
    swfcore::StrongRef<ASClass> sprite(ASClass::createBuiltin(nullptr, "Sprite", nullptr, ASValue()));
    ASSERT_TRUE(sprite);
    // One object answers to several class ids at once: 45, 5 and 0 all hold, while 6 does not.
    EXPECT_TRUE(sprite->is(45) && sprite->is(5) && sprite->is(0) && !sprite->is(6));
    EXPECT_STREQ(sprite->toString(), "<class Sprite>");
    EXPECT_STREQ(sprite->typeOf(), "function");
    EXPECT_EQ(swfcore::as_class_cast(sprite.get()), sprite.get());
    EXPECT_EQ(swfcore::as_class_cast(swftest::make_plain_object().get()), nullptr);
    // Its own name answers the class; other names read as members.
    ASValue value;
    ASSERT_TRUE(sprite->getMember(String("Sprite"), value));
    EXPECT_EQ(value.toObject(), sprite.get());
    // No prototype was supplied, yet the class already has one.
    EXPECT_TRUE(sprite->getMemberByName(String("prototype"), value));
    EXPECT_NE(value.toObject(), nullptr);
    EXPECT_FALSE(sprite->getMember(String("missing"), value));
    String qualified;
    sprite->getQualifiedName(qualified);
    EXPECT_EQ(qualified, String("Sprite"));
}

TEST(ASClass, StaticsAnswerAfterOwnMembersAndBeforeThePrototype)
{
    ScopedLibrary library;
    auto base = cls_make(nullptr, "Base");
    auto derived = cls_make(base.get(), "Derived");
    base->addStatic(String("LIMIT"), ASValue(10));
    base->addStatic(String("shared"), ASValue(1));
    derived->addStatic(String("shared"), ASValue(2));
    // The second store replaces the first, so derived answers 3, which also hides the 1 in base.
    // LIMIT exists only in base and is found by walking up.
    derived->addStatic(String("shared"), ASValue(3));
    ASValue value;
    const struct {
        const char* name;
        bool found;
        double number;
    } statics[] = {{"LIMIT", true, 10}, {"shared", true, 3}, {"missing", false, 0}};
    for (const auto& c : statics) {
        SCOPED_TRACE(c.name);
        // Clears what the previous row left behind.
        value.setUndefined();
        EXPECT_EQ(derived->findStatic(String(c.name), value), c.found);
        if (c.found) {
            EXPECT_EQ(value.toNumber(), c.number);
        }
    }
    EXPECT_TRUE(derived->isSubclassOf(base.get()));
    // A class counts as a subclass of itself, but the relation does not run from base to derived.
    EXPECT_TRUE(derived->isSubclassOf(derived.get()));
    EXPECT_FALSE(base->isSubclassOf(derived.get()));

    auto instance = swftest::make_plain_object();
    auto prototype = swftest::make_plain_object();
    instance->setPrototype(prototype.get());
    // Each name sits where the order shows: "shared" is 7 on the instance against the static 3,
    // LIMIT is the static 10 against -1 here, and "fromPrototype" exists only on the prototype.
    prototype->setMember(String("LIMIT"), ASValue(-1));
    prototype->setMember(String("fromPrototype"), ASValue(5));
    instance->setMember(String("shared"), ASValue(7));
    instance->setClass(derived.get());
    EXPECT_EQ(instance->getClass(), derived.get());
    const struct {
        const char* name;
        double number;
    } reads[] = {{"shared", 7}, {"LIMIT", 10}, {"fromPrototype", 5}};
    for (const auto& c : reads) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(instance->getMemberByName(String(c.name), value));
        EXPECT_EQ(value.toNumber(), c.number);
    }
}

TEST(ASClass, CallingTheClassCallsItsConstructor)
{
    ScopedLibrary library;
    auto constructor = swftest::make_native(cls_constructor);
    auto point = cls_make(nullptr, "Point", ASValue(constructor.get()));
    EXPECT_EQ(point->getConstructor(), constructor.get());
    auto self = swftest::make_plain_object();
    swfcore::ASEnvironment env(nullptr, 2);
    env.push(ASValue(3));
    sClsSeen = {};
    ASValue result;
    // One value was pushed, so the argument count is 1 and the first argument is the top of the
    // stack. The call is named "p", yet the constructor must see the class name "Point".
    swfcore::call_method(result, ASValue(point.get()), &env, ASValue(self.get()), 1, env.stackSize() - 1, "p");
    EXPECT_EQ(sClsSeen.calls, 1);
    EXPECT_EQ(sClsSeen.thisObject, self.get());
    EXPECT_EQ(sClsSeen.firstArg, 3);
    EXPECT_EQ(sClsSeen.name, "Point");
    EXPECT_EQ(result.toNumber(), 42);

    // An object made by the class's constructor is an instance of the class.
    auto made = swftest::make_plain_object();
    made->setConstructor(ASValue(constructor.get()));
    // The match goes through the constructor function: made carries the one that point holds, self
    // was given none, and "Other" has none to compare.
    EXPECT_TRUE(made->instanceOf(point.get()));
    EXPECT_FALSE(self->instanceOf(point.get()));
    EXPECT_FALSE(made->instanceOf(cls_make(nullptr, "Other").get()));
}

}  // namespace
