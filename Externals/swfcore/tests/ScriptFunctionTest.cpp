/*
 * Calls script functions while a recording body runner takes the place of bytecode execution, so
 * what is tested is how a call sets up and removes its activation. The recorder writes the locals
 * and registers it finds into sSeen as text, with objects named through sNames, and the tests
 * compare those texts. Both are shared by the tests, which fill sNames after creating their
 * objects, reset sSeen before a call whose run count matters and clear both at the end. The last
 * test leaves calls aside and checks that copies of an action buffer share one block of data.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASScriptFunction.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::ActionBuffer;
using swfcore::ASEnvironment;
using swfcore::ASObject;
using swfcore::ASScriptFunction;
using swfcore::ASValue;
using swfcore::Player;
using swfcore::String;
using swftest::ScopedLibrary;

// What a body saw of its activation, values described by name.
struct Activation {
    std::map<std::string, std::string> locals;
    std::vector<std::string> registers;  // register 0 first
    // Calls since the last reset. The recorder also returns it as the function's result, so a
    // first call yields 1.
    int32_t runs = 0;
};

Activation sSeen;
// The keys are bare addresses that keep nothing alive. A name left behind could be given to a
// later object at the same address, hence the clear() at the end of the tests.
std::map<const ASObject*, std::string> sNames;

// Turns a value into text that can be compared. Names from sNames win over contents; an unnamed
// object with a "length" member is written out as a list, element by element through this same
// function, so an arguments object of 7 and 8 becomes "[7,8]".
std::string describe(const ASValue& value)
{
    if (value.tag() == ASValue::kObject) {
        if (value.toObject() == nullptr) {
            return "null";
        }
        const auto found = sNames.find(value.toObject());
        if (found != sNames.end()) {
            return found->second;
        }
        ASValue length;
        if (value.toObject()->getMemberByName(String("length"), length)) {
            std::string text = "[";
            for (int32_t i = 0; i < length.toInt(); ++i) {
                ASValue element;
                value.toObject()->getMemberByName(String(std::to_string(i).c_str()), element);
                text += (i > 0 ? "," : "") + describe(element);
            }
            return text + "]";
        }
        return "object";
    }
    // Must live until the return value is built, because the characters from c_str() are copied
    // into the std::string only then.
    String scratch;
    return value.isUndefined() ? "undefined" : value.toString(scratch).c_str();
}

void recording_body(ASScriptFunction& function, ASEnvironment& env, ASValue* result)
{
    ++sSeen.runs;
    sSeen.locals.clear();
    // Goes from the newest local down to the first entry with an empty name, which bounds the
    // locals of the current call. If a name occurs twice, emplace keeps the newer one.
    for (int32_t i = env.getLocalCount() - 1; i >= 0 && env.localAt(i).name.length() > 0; --i) {
        sSeen.locals.emplace(env.localAt(i).name.c_str(), describe(env.localAt(i).value));
    }
    sSeen.registers.clear();
    if (function.isFunction2()) {
        const int32_t top = env.localRegisters().size() - 1;
        for (int32_t r = 0; r <= top; ++r) {
            // Register 0 is the last element of the array, so register r is at top - r. With five
            // elements, r = 0 reads index 4 and r = 4 reads index 0, the caller's register.
            sSeen.registers.push_back(describe(env.localRegisters()[top - r]));
        }
    }
    // Whatever the body leaves on the stack is dropped by the call.
    env.push(ASValue(99));
    result->setNumber(sSeen.runs);
}

// The runner is a static setting shared by all script functions, so it must be in place before the
// first call and be put back when the test ends.
struct ScopedBodyRunner {
    ScopedBodyRunner() { previous = ASScriptFunction::setBodyRunner(recording_body); }
    ~ScopedBodyRunner() { ASScriptFunction::setBodyRunner(previous); }
    ASScriptFunction::BodyRunner previous;
};

TEST(ScriptFunction, CallsBindTheirActivation)
{
    ScopedLibrary library;
    ScopedBodyRunner runner;
    Player player;
    auto proto = swftest::make_plain_object(&player);
    auto self = swftest::make_plain_object(&player);
    self->setPrototype(proto.get());
    sNames = {{self.get(), "self"}, {proto.get(), "proto"}};
    using Map = std::map<std::string, std::string>;
    using Registers = std::vector<std::string>;
    const struct Case {
        const char* name;
        bool function2;
        // The highest declared register. Register 0 comes on top of it, so a count of 3 gives four
        // registers, 0 to 3, and the caller's one makes five entries.
        uint8_t registerCount;
        // Preloaded values fill registers from 1 upwards: this in 1 and arguments in 2 in the
        // third case. Without the matching suppress flag the value is bound as a local too, so
        // both also appear among the locals there.
        uint16_t flags;
        // Register number and name of each parameter. Register 0 means a named local: with {3,
        // "x"}, {0, "y"} and the arguments 7 and 8, register 3 gets 7 and the local y gets 8.
        std::vector<std::pair<int32_t, const char*>> params;
        std::vector<int32_t> args;
        bool withThis;
        Map locals;
        Registers registers;  // those of the caller first stay below
    } cases[] = {
        {"missing parameters stay unbound",
         false,
         0,
         0,
         {{0, "a"}, {0, "b"}, {0, "c"}},
         {1, 2},
         true,
         Map{{"a", "1"}, {"b", "2"}, {"this", "self"}, {"super", "proto"}},
         {}},
        {"no this object: null this, no super",
         false,
         0,
         0,
         {{0, "a"}},
         {1},
         false,
         Map{{"a", "1"}, {"this", "null"}},
         {}},
        {"registers 1 to 3 with preloads",
         true,
         3,
         ASScriptFunction::kPreloadThis | ASScriptFunction::kPreloadArguments | ASScriptFunction::kSuppressSuper,
         {{3, "x"}, {0, "y"}},
         {7, 8},
         true,
         Map{{"y", "8"}, {"this", "self"}, {"arguments", "[7,8]"}},
         Registers{"undefined", "self", "[7,8]", "7", "caller"}},
        {"suppressed locals and an unset register",
         true,
         2,
         ASScriptFunction::kSuppressThis | ASScriptFunction::kSuppressArguments | ASScriptFunction::kPreloadSuper,
         {{2, "x"}},
         {},
         true,
         Map{{"super", "proto"}},
         Registers{"undefined", "proto", "undefined", "caller"}},
        {"a parameter register above the declared count",
         true,
         0,
         ASScriptFunction::kSuppressArguments,
         {{4, "far"}},
         {5},
         false,
         Map{{"this", "null"}},
         Registers{"undefined", "undefined", "undefined", "undefined", "5", "caller"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto function = swftest::make_object<ASScriptFunction>(&player, ActionBuffer(), 0,
                                                               swfcore::Array<swfcore::WithStackEntry>());
        function->setFunction2(c.function2);
        function->setLocalRegisterCount(c.registerCount);
        function->setFlags(c.flags);
        for (const auto& param : c.params) {
            function->addArg(param.first, String(param.second));
        }
        ASEnvironment env(&player, 16);
        // Stands for a register of the calling function; the call must add its own above it and
        // remove only those.
        env.localRegisters().push_back(ASValue("caller"));
        // Arguments are pushed last first, so the first one ends up on top, at the index
        // stackSize() - 1 handed to call_method.
        for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) {
            env.push(ASValue(*it));
        }
        // Taken with the arguments already pushed: call_method leaves them for its caller to drop,
        // but removes what the body pushed.
        const int32_t stackSize = env.stackSize();
        sSeen = Activation();
        ASValue result;
        // Without a this object an undefined value is passed, which the body sees as a null this.
        swfcore::call_method(result, ASValue(function.get()), &env, c.withThis ? ASValue(self.get()) : ASValue(),
                             int32_t(c.args.size()), env.stackSize() - 1, "f");
        EXPECT_EQ(sSeen.runs, 1);
        EXPECT_EQ(result.toNumber(), 1);
        EXPECT_EQ(sSeen.locals, c.locals);
        if (c.function2) {
            Registers expected = c.registers;
            EXPECT_EQ(sSeen.registers, expected);
        }
        // The activation is gone again.
        EXPECT_EQ(env.getLocalCount(), 0);
        EXPECT_EQ(env.stackSize(), stackSize);
        ASSERT_EQ(env.localRegisters().size(), 1);
        EXPECT_STREQ(env.localRegisters()[0].toCString(), "caller");
    }
    sNames.clear();
    sSeen = Activation();
}

TEST(ScriptFunction, SuperSkipsThePrototypesHoldingTheFunction)
{
    ScopedLibrary library;
    ScopedBodyRunner runner;
    Player player;
    auto grand = swftest::make_plain_object(&player);
    auto parent = swftest::make_plain_object(&player);
    auto self = swftest::make_plain_object(&player);
    parent->setPrototype(grand.get());
    self->setPrototype(parent.get());
    sNames = {{grand.get(), "grand"}, {parent.get(), "parent"}};
    auto function =
        swftest::make_object<ASScriptFunction>(&player, ActionBuffer(), 0, swfcore::Array<swfcore::WithStackEntry>());
    function->setFunction2(true);
    function->setFlags(ASScriptFunction::kPreloadSuper | ASScriptFunction::kSuppressThis |
                       ASScriptFunction::kSuppressArguments | ASScriptFunction::kSuppressSuper);
    // The chain is self, parent, grand, and the function is a member of parent. Its super
    // therefore has to be grand, since parent would lead back to the same function.
    parent->setMemberByName(String("m"), ASValue(function.get()));
    ASEnvironment env(&player, 0);
    ASValue result;
    // The second round shows that the depth is worked out for each call and stays 1 instead of
    // adding up.
    for (int i = 0; i < 2; ++i) {
        swfcore::call_method(result, ASValue(function.get()), &env, ASValue(self.get()), 0, 0, "m");
        // No register count was set, yet the preload of super makes room for register 1, so the
        // body sees registers 0 and 1.
        ASSERT_EQ(sSeen.registers.size(), 2u);
        EXPECT_EQ(sSeen.registers[1], "grand");
        EXPECT_EQ(function->getSuperDepth(), 1);
    }
    sNames.clear();
    sSeen = Activation();
}

TEST(ScriptFunction, TheCallMemberTakesTheThisObjectFirst)
{
    ScopedLibrary library;
    ScopedBodyRunner runner;
    Player player;
    auto self = swftest::make_plain_object(&player);
    sNames = {{self.get(), "self"}};
    auto function =
        swftest::make_object<ASScriptFunction>(&player, ActionBuffer(), 0, swfcore::Array<swfcore::WithStackEntry>());
    function->addArg(0, String("a"));
    function->addArg(0, String("b"));
    const ASValue call = ASValue(function.get()).getMemberValue(String("call"));
    // The first argument becomes this and the others move up to a and b. A number in first place
    // gives a null this, and with no arguments at all the function does not run. The plain self
    // object has no prototype, so super is bound but null.
    const struct {
        std::vector<ASValue> args;
        int32_t runs;
        std::map<std::string, std::string> locals;
    } cases[] = {
        {{ASValue(self.get()), ASValue(1), ASValue(2)},
         1,
         {{"a", "1"}, {"b", "2"}, {"this", "self"}, {"super", "null"}}},
        {{ASValue(3)}, 1, {{"this", "null"}}},
        {{}, 0, {}},
    };
    for (const auto& c : cases) {
        ASEnvironment env(&player, 8);
        for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) {
            env.push(*it);
        }
        sSeen = Activation();
        ASValue result;
        // The function to run is passed as the this object of its own "call" member.
        swfcore::call_method(result, call, &env, ASValue(function.get()), int32_t(c.args.size()), env.stackSize() - 1,
                             "call");
        EXPECT_EQ(sSeen.runs, c.runs);
        EXPECT_EQ(sSeen.locals, c.locals);
    }
    sNames.clear();
    sSeen = Activation();
}

TEST(ScriptFunction, MethodsAreCalledByNameWithAnArgumentArray)
{
    ScopedLibrary library;
    ScopedBodyRunner runner;
    Player player;
    // The results below have to hold with profiling switched on too.
    player.setScriptProfiling(true);
    auto self = swftest::make_plain_object(&player);
    sNames = {{self.get(), "self"}};
    auto function =
        swftest::make_object<ASScriptFunction>(&player, ActionBuffer(), 0, swfcore::Array<swfcore::WithStackEntry>());
    function->addArg(0, String("a"));
    function->addArg(0, String("b"));
    self->setMemberByName(String("onPress"), ASValue(function.get()));
    ASEnvironment env(&player, 4);
    // Lies below whatever the call puts on the stack and must be all that is left afterwards.
    env.push(ASValue("kept"));
    // The array is in natural order, first argument first, unlike the reversed pushes that
    // call_method needs.
    const ASValue arguments[] = {ASValue(1), ASValue(2)};
    sSeen = Activation();
    ASValue result;
    swfcore::call_method_by_name(result, &env, self.get(), "onPress", arguments, 2);
    EXPECT_EQ(sSeen.runs, 1);
    EXPECT_EQ(sSeen.locals,
              (std::map<std::string, std::string>{{"a", "1"}, {"b", "2"}, {"this", "self"}, {"super", "null"}}));
    ASSERT_EQ(env.stackSize(), 1);
    EXPECT_STREQ(env.stack()[0].toCString(), "kept");
    // A missing method is logged and leaves undefined.
    swfcore::call_method_by_name(result, &env, self.get(), "onRelease", arguments, 2);
    // The result still held 1 from the first call, so the failed lookup must have overwritten it.
    EXPECT_TRUE(result.isUndefined());
    EXPECT_EQ(env.stackSize(), 1);
    sNames.clear();
    sSeen = Activation();
}

TEST(ScriptFunction, BuffersShareTheirData)
{
    ScopedLibrary library;
    ActionBuffer buffer;
    buffer.bytes().push_back(0);
    buffer.setFilePosition(40);
    {
        ActionBuffer copy;
        copy = buffer;
        // Assignment adds a holder to the same data, and the file position travels with it. The
        // end of the inner scope gives that share back, which the count of 1 below confirms.
        EXPECT_EQ(buffer.getShareCount(), 2);
        EXPECT_EQ(copy.bytes().size(), 1);
        EXPECT_EQ(copy.getFilePosition(), 40);
        EXPECT_EQ(copy.getProcessedAt(), -1);
    }
    EXPECT_EQ(buffer.getShareCount(), 1);
}

}  // namespace
