/*
 * Drives native callbacks through the script call machinery: directly on function objects, through
 * call_method, through event handlers and through built-in object members. The callbacks have no
 * return path to the test, so they write what they were given into file-level variables, which
 * tests clear before a call where a count matters and read after it. Arguments travel on the stack
 * of an ASEnvironment, pushed last first, with firstArgIndex naming the top slot, where the first
 * argument lies. Each test opens with a ScopedLibrary, and its host also collects the printed
 * messages that some checks compare.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/NativeListenerFunction.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::ASEvent;
using swfcore::ASValue;
using swfcore::FunctionCall;
using swfcore::NativeEventCall;
using swftest::ScopedLibrary;

// Written by stopping_listener. The test sets the count back to 0 itself; type and data keep the
// values of the last call.
int sListenerCalls = 0;
std::string sListenerType;
uintptr_t sListenerData = 0;

// Copies the type into a std::string, so the check after the call does not depend on the lifetime
// of the call data. It then stops propagation, which the test sees on the event object itself:
// bubbles turns false and stoppedImmediately true.
void stopping_listener(NativeEventCall& call)
{
    ++sListenerCalls;
    sListenerType = call.type.c_str();
    sListenerData = call.userData;
    NativeEventCall::stopImmediatePropagation(call);
}

uintptr_t sNativeData = 0;

void noting_user_data(const FunctionCall& call)
{
    sNativeData = call.userData;
}

TEST(NativeFunctions, CallbacksGetTheirUserData)
{
    ScopedLibrary library;
    auto native = swftest::make_native(noting_user_data, 77);
    // One object answers to several type ids: 6, 5 and 0 here, but not 7. The listener in the next
    // test keeps 6 and 5 and adds 11.
    EXPECT_TRUE(native->is(6) && native->is(5) && native->is(0) && !native->is(7));
    ASValue result;
    // userData is left unset here, so the 77 seen by the callback comes from the function object,
    // not from the caller.
    FunctionCall call;
    call.result = &result;
    native->call(call);
    EXPECT_EQ(sNativeData, 77u);
    // Without a callback nothing happens.
    auto empty = swftest::make_native(nullptr);
    // A preset 3 tells a result left alone from one that was overwritten with undefined or 0.
    result.setNumber(3);
    empty->call(call);
    EXPECT_EQ(result.toNumber(), 3);
}

TEST(NativeFunctions, ListenersReceiveEventsAndMayStopThem)
{
    ScopedLibrary library;
    // Listener and event are both made without a player; the stored 5 has to come back as
    // userData.
    auto listener = swftest::make_object<swfcore::NativeListenerFunction>(static_cast<swfcore::Player*>(nullptr),
                                                                          stopping_listener, uintptr_t(5));
    EXPECT_TRUE(listener->is(11) && listener->is(6) && listener->is(5));
    auto event = swftest::make_object<ASEvent>(static_cast<swfcore::Player*>(nullptr), "enterFrame");
    // Raised by hand, so that the false expected after the call can come from the stop.
    event->bubbles = true;
    swfcore::ASEnvironment env(nullptr, 2);
    ASValue result;
    FunctionCall call;
    call.result = &result;
    call.env = &env;

    // Not an event: the callback does not run.
    sListenerCalls = 0;
    env.push(ASValue(1));
    call.nargs = 1;
    // The index of the value just pushed, which with nargs 1 is the whole argument list.
    call.firstArgIndex = env.stackSize() - 1;
    listener->call(call);
    EXPECT_EQ(sListenerCalls, 0);

    // The number stays on the stack below the event. Moving firstArgIndex to the new top, with
    // nargs still 1, makes the event the sole argument.
    env.push(ASValue(event.get()));
    call.firstArgIndex = env.stackSize() - 1;
    listener->call(call);
    EXPECT_EQ(sListenerCalls, 1);
    EXPECT_EQ(sListenerType, "enterFrame");
    EXPECT_EQ(sListenerData, 5u);
    EXPECT_FALSE(event->bubbles);
    EXPECT_TRUE(event->stoppedImmediately);
    // Resetting replaces the type and also clears the stop, so an event object can be used again
    // without the old stop sticking to it.
    event->reset("click");
    EXPECT_FALSE(event->stoppedImmediately);
    EXPECT_EQ(event->getType(), swfcore::String("click"));
}

// What the last call of `cm_recording` saw.
struct CmSeen {
    int calls = 0;
    // Not owning: it is compared for identity while the test still holds the object.
    swfcore::ASObject* thisObject = nullptr;
    std::vector<std::string> args;
    std::string name;
} sCmSeen;

// Records the call and returns the argument count as its result, so a result of 2 shows both that
// the callback ran and how many arguments reached it. The count of calls grows until a test
// assigns an empty CmSeen; the other fields describe the latest call.
void cm_recording(const FunctionCall& call)
{
    ++sCmSeen.calls;
    sCmSeen.thisObject = call.thisObject;
    sCmSeen.args.clear();
    for (int32_t i = 0; i < call.nargs; ++i) {
        swfcore::String scratch;
        // The text is copied while scratch is still alive, since toString may have put it there.
        sCmSeen.args.push_back(call.arg(i).toString(scratch).c_str());
    }
    sCmSeen.name = call.name;
    call.result->setNumber(call.nargs);
}

TEST(CallMethod, CallsFunctionsAndLogsTheRest)
{
    ScopedLibrary library;
    auto native = swftest::make_native(cm_recording);
    auto self = swftest::make_plain_object();
    swfcore::ASEnvironment env(nullptr, 4);
    // Last argument first: after both pushes the top holds 1, so arg(0) reads "1" and arg(1) reads
    // "second".
    env.push(ASValue("second"));
    env.push(ASValue(1));
    ASValue result(5);
    sCmSeen = {};
    swfcore::call_method(result, ASValue(native.get()), &env, ASValue(self.get()), 2, env.stackSize() - 1, "f");
    EXPECT_EQ(result.toNumber(), 2);
    EXPECT_EQ(sCmSeen.thisObject, self.get());
    EXPECT_EQ(sCmSeen.args, (std::vector<std::string>{"1", "second"}));
    EXPECT_EQ(sCmSeen.name, "f");

    // Not a function: the result is undefined and the log says why.
    const struct {
        ASValue method;
        const char* message;
    } failures[] = {{ASValue(), "error in call_method(): method 'g' is undefined\n"},
                    {ASValue(3), "error in call_method(): method 'g' is not a function\n"},
                    {ASValue(self.get()), "error in call_method(): method 'g' is not a function\n"}};
    // The log is emptied and the result set to 5 for each row, so one message and an undefined
    // result belong to this call alone. An object that is no function gets the same message as a
    // number.
    for (const auto& f : failures) {
        SCOPED_TRACE(f.message);
        library.host.prints.clear();
        result.setNumber(5);
        swfcore::call_method(result, f.method, &env, ASValue(), 0, 0, "g");
        EXPECT_TRUE(result.isUndefined());
        ASSERT_EQ(library.host.prints.size(), 1u);
        EXPECT_EQ(library.host.prints[0].second, f.message);
    }
}

TEST(CallMethod, TheCallMemberOfNativesShiftsTheArguments)
{
    ScopedLibrary library;
    auto native = swftest::make_native(cm_recording);
    auto self = swftest::make_plain_object();
    ASValue call;
    // Found in capitals: member lookup on a native function ignores case.
    ASSERT_TRUE(ASValue(native.get()).getMember(swfcore::String("CALL"), call));
    const struct {
        const char* what;
        std::vector<ASValue> args;
        int calls;
        swfcore::ASObject* thisObject;
        // What the callback should see once the first argument has been taken as this. For self,
        // 1, 2 it gets this = self and the arguments "1" and "2"; for a lone 4 it gets a null this
        // and no arguments, because the 4 is used up.
        std::vector<std::string> seen;
    } cases[] = {{"object and two numbers", {ASValue(self.get()), ASValue(1), ASValue(2)}, 1, self.get(), {"1", "2"}},
                 {"a number only: null this", {ASValue(4)}, 1, nullptr, {}},
                 {"no argument: no call", {}, 0, nullptr, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        swfcore::ASEnvironment env(nullptr, 4);
        for (auto it = c.args.rbegin(); it != c.args.rend(); ++it) {
            env.push(*it);
        }
        sCmSeen = {};
        ASValue result;
        // The native function goes in as this, yet the callback must not see it there: its own
        // this comes from the first argument. The method name "run" is passed through unchanged.
        swfcore::call_method(result, call, &env, ASValue(native.get()), int32_t(c.args.size()), env.stackSize() - 1,
                             "run");
        EXPECT_EQ(sCmSeen.calls, c.calls);
        EXPECT_EQ(sCmSeen.thisObject, c.thisObject);
        EXPECT_EQ(sCmSeen.args, c.seen);
        // Without a call the record is still empty, so there is no name to compare.
        if (c.calls != 0) {
            EXPECT_EQ(sCmSeen.name, "run");
        }
    }
    // Only native functions have it.
    EXPECT_FALSE(ASValue(self.get()).getMember(swfcore::String("call"), call));
}

TEST(CallMethod, EventIdsCompareCodeKeyAndExtra)
{
    ScopedLibrary library;
    using swfcore::EventId;
    const EventId key(EventId::kKeyPress, 37, 0);
    EXPECT_EQ(key.getKeyCode(), 37);
    EXPECT_EQ(key.getFunctionName(), swfcore::String("onKeyPress"));
    // This id matches in every part; the two after it differ in one part each, first the key code
    // and then the extra value.
    EXPECT_TRUE(key == EventId(EventId::kKeyPress, 37, 0));
    EXPECT_FALSE(key == EventId(EventId::kKeyPress, 39, 0));
    EXPECT_FALSE(key == EventId(EventId::kKeyPress, 37, 1));
    // Ids made for handler calls carry key code 0 and extra 0.
    EXPECT_TRUE(EventId(EventId::kPress) == EventId(EventId::kPress, 0, 0));
}

TEST(CallMethod, EventsCallTheirHandlerMembers)
{
    ScopedLibrary library;
    using swfcore::EventId;
    // The underscore belongs to the handler name, so these names cannot be derived from the
    // constants by a simple rule.
    EXPECT_EQ(EventId::getFunctionName(EventId::kReleaseOutside), swfcore::String("onRelease_Outside"));
    EXPECT_EQ(EventId::getFunctionName(EventId::kLoadStart), swfcore::String("onLoadStart"));
    // An id without a handler name gives an empty string rather than an error.
    EXPECT_EQ(EventId::getFunctionName(27).length(), 0);

    auto native = swftest::make_native(cm_recording);
    auto self = swftest::make_plain_object();
    self->setMember(swfcore::String("onPress"), ASValue(native.get()));
    // Here the arguments stand in reading order, unlike on the environment stack. The id is given
    // a pointer to the array, so the array has to outlive the onEvent call.
    swfcore::Array<ASValue> args;
    args.push_back(ASValue("a"));
    args.push_back(ASValue(2));
    sCmSeen = {};
    EXPECT_TRUE(self->onEvent(EventId(EventId::kPress, &args)));
    EXPECT_EQ(sCmSeen.calls, 1);
    EXPECT_EQ(sCmSeen.thisObject, self.get());
    EXPECT_EQ(sCmSeen.args, (std::vector<std::string>{"a", "2"}));
    // Handlers called for an event get this placeholder as the call name, not "onPress".
    EXPECT_EQ(sCmSeen.name, "???");
    // No handler, or an id past the table: nothing runs.
    EXPECT_FALSE(self->onEvent(EventId(EventId::kRelease)));
    EXPECT_FALSE(self->onEvent(EventId(200)));
    EXPECT_EQ(sCmSeen.calls, 1);
    // There is no result to check; the call on a plain object just has to return.
    self->callConstructor();

    // AS3 movies dispatch their events otherwise.
    swfcore::Player player;
    player.setAS3(true);
    auto as3Object = swftest::make_plain_object(&player);
    // The same handler as before, so the refusal below comes from the player's AS3 setting and not
    // from a missing member.
    as3Object->setMember(swfcore::String("onPress"), ASValue(native.get()));
    EXPECT_FALSE(as3Object->onEvent(EventId(EventId::kPress)));
    EXPECT_EQ(sCmSeen.calls, 1);
}

TEST(ObjectMethods, AddPropertyAndHasOwnProperty)
{
    ScopedLibrary library;
    auto self = swftest::make_plain_object();
    auto parent = swftest::make_plain_object();
    self->setPrototype(parent.get());
    parent->setMember(swfcore::String("inherited"), ASValue(1));
    self->setMember(swfcore::String("own"), ASValue(2));
    auto getter = swftest::make_native(cm_recording);
    const ASValue selfValue(self.get());
    // Looks the method up on self, calls it with self as this and returns the result as text,
    // which is why booleans are compared as "true" and "false" below.
    auto run = [&](const char* method, std::vector<ASValue> args) {
        ASValue function;
        EXPECT_TRUE(selfValue.getMember(swfcore::String(method), function));
        swfcore::ASEnvironment env(nullptr, 4);
        for (auto it = args.rbegin(); it != args.rend(); ++it) {
            env.push(*it);
        }
        ASValue result;
        swfcore::call_method(result, function, &env, selfValue, int32_t(args.size()), env.stackSize() - 1, method);
        swfcore::String scratch;
        return std::string(result.toString(scratch).c_str());
    };
    // Two arguments are refused. The setter has to be passed even when there is none: with
    // undefined in third place the property is added.
    EXPECT_EQ(run("addProperty", {ASValue("p"), ASValue(getter.get())}), "false");
    EXPECT_EQ(run("addProperty", {ASValue("p"), ASValue(getter.get()), ASValue()}), "true");
    // A built-in member: read through its getter, skipped by enumeration.
    sCmSeen = {};
    ASValue value;
    ASSERT_TRUE(self->getMemberByName(swfcore::String("P"), value));
    EXPECT_EQ(value.tag(), ASValue::kProperty);
    // The getter is cm_recording, which returns its argument count, and a getter gets no
    // arguments: hence 0. Lookup and read together run it once, with self as this.
    EXPECT_EQ(value.toNumber(), 0);
    EXPECT_EQ(sCmSeen.calls, 1);
    EXPECT_EQ(sCmSeen.thisObject, self.get());
    swfcore::Array<ASValue> names;
    self->enumerate(names);
    // The one name is the ordinary member "own"; neither the property nor the prototype's
    // "inherited" is counted beside it.
    EXPECT_EQ(names.size(), 1);

    // The prototype is searched too, so "inherited" answers true, and case is ignored. The
    // argument count must be exactly one: "own" with a second argument gives false.
    const struct {
        std::vector<ASValue> args;
        const char* expected;
    } has[] = {{{ASValue("own")}, "true"},
               {{ASValue("OWN")}, "true"},
               {{ASValue("inherited")}, "true"},
               {{ASValue("missing")}, "false"},
               {{}, "false"},
               {{ASValue("own"), ASValue(1)}, "false"}};
    for (const auto& c : has) {
        // The row without arguments has no args[0] to read.
        SCOPED_TRACE(c.args.empty() ? "none" : c.args[0].toCString());
        EXPECT_EQ(run("hasOwnProperty", c.args), c.expected);
    }
}

}  // namespace
