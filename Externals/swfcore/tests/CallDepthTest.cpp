/*
 * Drives native callbacks that call back into the player without end, first through call_method
 * and then through a property getter, and checks that both stop at kMaxCallDepth. The callbacks
 * record the greatest depth they see in a shared counter, so the test resets it before each half.
 * Once the calls have unwound, the depth must be back at 0 and each runaway must have printed a
 * single error line.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ScriptTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::ASValue;
using swfcore::FunctionCall;
using swfcore::Player;
using swfcore::String;
using swftest::ScopedLibrary;

int32_t sDeepest = 0;

// Calls itself through the "self" member of its this object, without end.
void recursing(const FunctionCall& call)
{
    Player* player = call.env->getPlayer();
    sDeepest = std::max(sDeepest, player->getCallDepth());
    const ASValue self = call.thisValue->getMemberValue(String("self"));
    // On the way back up each level overwrites what the refused innermost call left in the result,
    // so the outermost caller reads 1.
    swfcore::call_method(*call.result, self, call.env, *call.thisValue, 0, 0, "self");
    call.result->setNumber(1);
}

// A getter reading the property it serves.
void reading_itself(const FunctionCall& call)
{
    Player* player = call.thisObject->getPlayer();
    sDeepest = std::max(sDeepest, player->getCallDepth());
    // The same result goes down through all the levels and no level sets it, so it comes back
    // undefined.
    call.thisValue->getMemberValue(String("loop")).getPropertyValue(*call.result);
}

TEST(CallDepth, RunawayRecursionStopsAtTheLimit)
{
    const auto limit_lines = [](const swftest::RecordingHost& host) {
        int32_t lines = 0;
        for (const auto& print : host.prints) {
            lines += print == std::make_pair(1, std::string("error: call depth limit reached\n")) ? 1 : 0;
        }
        return lines;
    };
    ScopedLibrary library;
    Player player;
    auto self = swftest::make_plain_object(&player);
    auto native = swftest::make_object<swfcore::ASCppFunction>(&player, recursing, uintptr_t(0));
    // The object's "self" member holds the function, not the object, which is how the callback
    // finds itself again.
    self->setMemberByName(String("self"), ASValue(native.get()));
    swfcore::ASEnvironment env(&player, 0);
    ASValue result;
    sDeepest = 0;
    swfcore::call_method(result, ASValue(native.get()), &env, ASValue(self.get()), 0, 0, "self");
    EXPECT_EQ(sDeepest, Player::kMaxCallDepth);
    EXPECT_EQ(player.getCallDepth(), 0);
    EXPECT_EQ(result.toNumber(), 1);
    EXPECT_EQ(limit_lines(library.host), 1);

    auto getter = swftest::make_object<swfcore::ASCppFunction>(&player, reading_itself, uintptr_t(0));
    ASValue loop;
    loop.makeProperty(ASValue(getter.get()), ASValue());
    self->setMemberByName(String("loop"), loop);
    sDeepest = 0;
    result.setUndefined();
    ASValue(self.get()).getMemberValue(String("loop")).getPropertyValue(result);
    EXPECT_TRUE(result.isUndefined());
    EXPECT_EQ(sDeepest, Player::kMaxCallDepth);
    EXPECT_EQ(player.getCallDepth(), 0);
    // The host's prints are not cleared between the halves: one line from each makes 2.
    EXPECT_EQ(limit_lines(library.host), 2);
}

}  // namespace
