/*
 * Calls the getter and setter functions behind accessor properties. ASProperty holds the two
 * functions and forwards to call_getter and call_setter, which can also be used without an
 * ASProperty. Each helper first enters a call depth scope, then builds a fresh environment and a
 * FunctionCall for the target.
 */
#include "swfcore/script/ASProperty.h"

#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/CallDepthScope.h"

namespace swfcore {

namespace {

// Getters may run arbitrary code, so their stack starts on the heap.
constexpr int32_t kGetterStackHint = 1000;

// The Player whose call depth counts an accessor call: the function's, else
// the target's. A getter that reads its own property stops at the limit.
Player* accessor_player(ASFunction& function, ASObject* target)
{
    if (function.getPlayer() != nullptr) {
        return function.getPlayer();
    }
    return target != nullptr ? target->getPlayer() : nullptr;
}

}  // namespace

// A value that is not a function leaves its half null. Then get leaves the result as it was and
// set does nothing.
ASProperty::ASProperty(const ASValue& getter, const ASValue& setter)
    : mGetter(getter.toFunction()), mSetter(setter.toFunction())
{
}

ASProperty::~ASProperty()
{
    mSetter = nullptr;
    mGetter = nullptr;
}

void ASProperty::get(ASObject* target, ASValue& result) const
{
    if (mGetter) {
        call_getter(*mGetter, target, result);
    }
}

void ASProperty::set(ASObject* target, const ASValue& value) const
{
    if (mSetter) {
        call_setter(*mSetter, target, value);
    }
}

// At the depth limit the getter does not run and result keeps its former content, so callers
// should pass in a value they can accept unchanged.
void call_getter(ASFunction& getter, ASObject* target, ASValue& result)
{
    const CallDepthScope depth(accessor_player(getter, target));
    if (!depth.entered()) {
        return;
    }
    ASEnvironment env(target != nullptr ? target->getPlayer() : nullptr, kGetterStackHint);
    // The accessor may drop other references to the target, so this one holds it until the call is
    // over.
    StrongRef<ASObject> hold(target);
    const ASValue thisValue(target);
    FunctionCall call;
    call.result = &result;
    call.thisObject = target;
    call.thisValue = &thisValue;
    call.env = &env;
    call.name = "get";
    getter.call(call);
}

void call_setter(ASFunction& setter, ASObject* target, const ASValue& value)
{
    const CallDepthScope depth(accessor_player(setter, target));
    if (!depth.entered()) {
        return;
    }
    ASEnvironment env(target != nullptr ? target->getPlayer() : nullptr, 1);
    env.push(value);
    ASValue ignored;
    StrongRef<ASObject> hold(target);
    const ASValue thisValue(target);
    FunctionCall call;
    call.result = &ignored;
    call.thisObject = target;
    call.thisValue = &thisValue;
    call.env = &env;
    call.nargs = 1;
    // The value was pushed last, so it sits at the top index.
    call.firstArgIndex = env.stackSize() - 1;
    call.name = "set";
    setter.call(call);
}

}  // namespace swfcore
