#include "swfcore/script/as_3_function.h"

#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace swfcore {

as_3_function::as_3_function(abc_def* abc, int32_t methodIndex, Player* player)
    : ASFunction(player), mAbc(abc), mMethodIndex(methodIndex)
{
}

as_3_function::~as_3_function()
{
    mNativeOverride = nullptr;
    mSuperFunction = nullptr;
}

bool as_3_function::getMember(const String& name, ASValue& result)
{
    return get_builtin_method(kClosureMethods, name, &result) || ASObject::getMember(name, result);
}

void as_3_function::pushReferents(Player& player)
{
    ASFunction::pushReferents(player);
    if (mNativeOverride) {
        player.pushMarked(mNativeOverride.get());
    }
}

void as_3_function::clearRefs(int32_t mark)
{
    ASFunction::clearRefs(mark);
    if (mNativeOverride && mNativeOverride->getMark() < mark) {
        mNativeOverride = nullptr;
    }
}

void as_3_function::call(FunctionCall& call)
{
    if (mNativeOverride) {
        mNativeOverride->call(call);
    }
}

void as_3_function::callNative(const FunctionCall& call)
{
    ASObject* invoked = call.thisObject;
    if (call.nargs < 1 || invoked == nullptr || !invoked->is(kFunctionId)) {
        return;
    }
    // The incoming argument 1 becomes argument 0 of the new call.
    ASEnvironment env(call.env != nullptr ? call.env->getPlayer() : invoked->getPlayer(), call.nargs - 1);
    for (int32_t i = call.nargs - 1; i >= 1; --i) {
        env.push(call.arg(i));
    }
    const ASValue thisValue(call.arg(0).toObject());
    ASValue result;
    call_method(result, ASValue(invoked), &env, thisValue, call.nargs - 1, env.stackSize() - 1, "call");
    if (call.result != nullptr) {
        *call.result = result;
    }
}

}  // namespace swfcore
