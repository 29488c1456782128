#include <gtest/gtest.h>

#include <string>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/NativeListenerFunction.h"

namespace {

using swfcore::ASEvent;
using swfcore::ASValue;
using swfcore::FunctionCall;
using swfcore::NativeEventCall;
using swftest::ScopedLibrary;

int sListenerCalls = 0;
std::string sListenerType;
uintptr_t sListenerData = 0;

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
    EXPECT_TRUE(native->is(6) && native->is(5) && native->is(0) && !native->is(7));
    ASValue result;
    FunctionCall call;
    call.result = &result;
    native->call(call);
    EXPECT_EQ(sNativeData, 77u);
    // Without a callback nothing happens.
    auto empty = swftest::make_native(nullptr);
    result.setNumber(3);
    empty->call(call);
    EXPECT_EQ(result.toNumber(), 3);
}

TEST(NativeFunctions, ListenersReceiveEventsAndMayStopThem)
{
    ScopedLibrary library;
    auto listener = swftest::make_object<swfcore::NativeListenerFunction>(static_cast<swfcore::Player*>(nullptr),
                                                                          stopping_listener, uintptr_t(5));
    EXPECT_TRUE(listener->is(11) && listener->is(6) && listener->is(5));
    auto event = swftest::make_object<ASEvent>(static_cast<swfcore::Player*>(nullptr), "enterFrame");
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
    call.firstArgIndex = env.stackSize() - 1;
    listener->call(call);
    EXPECT_EQ(sListenerCalls, 0);

    env.push(ASValue(event.get()));
    call.firstArgIndex = env.stackSize() - 1;
    listener->call(call);
    EXPECT_EQ(sListenerCalls, 1);
    EXPECT_EQ(sListenerType, "enterFrame");
    EXPECT_EQ(sListenerData, 5u);
    EXPECT_FALSE(event->bubbles);
    EXPECT_TRUE(event->stoppedImmediately);
    event->reset("click");
    EXPECT_FALSE(event->stoppedImmediately);
    EXPECT_EQ(event->getType(), swfcore::String("click"));
}

}  // namespace
