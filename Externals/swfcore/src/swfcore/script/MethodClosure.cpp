/*
 * Binds a function to a fixed object, so that a call runs on that object whatever receiver the
 * caller gave. The closure reports both to the collector in pushReferents and lets go of them in
 * clearRefs when they were not reached; without its function, a call does nothing.
 */
#include "swfcore/script/MethodClosure.h"

#include <cstdio>

#include "swfcore/script/ASValue.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace swfcore {

namespace {

// One text for every closure; callers copy it at once.
char sClosureText[64];

}  // namespace

MethodClosure::MethodClosure(Player* player, ASFunction* function, ASObject* thisObject)
    : ASFunction(player), mFunction(function), mThisObject(thisObject)
{
}

MethodClosure::~MethodClosure()
{
    mThisObject = nullptr;
    mFunction = nullptr;
}

const char* MethodClosure::toString()
{
    snprintf(sClosureText, sizeof sClosureText, "%s (binding)",
             mFunction ? mFunction->toString() : ASFunction::toString());
    return sClosureText;
}

bool MethodClosure::getMember(const String& name, ASValue& result)
{
    // Built-in closure methods win over members of the same name.
    return get_builtin_method(kClosureMethods, name, &result) || ASObject::getMember(name, result);
}

void MethodClosure::pushReferents(Player& player)
{
    ASFunction::pushReferents(player);
    if (mFunction) {
        player.pushMarked(mFunction.get());
    }
    if (mThisObject) {
        player.pushMarked(mThisObject.get());
    }
}

void MethodClosure::clearRefs(int32_t mark)
{
    ASFunction::clearRefs(mark);
    if (mFunction && mFunction->getMark() < mark) {
        mFunction = nullptr;
    }
    if (mThisObject && mThisObject->getMark() < mark) {
        mThisObject = nullptr;
    }
}

void MethodClosure::call(FunctionCall& call)
{
    if (!mFunction) {
        return;
    }
    const ASValue thisValue(mThisObject.get());
    // The receiver is changed in a copy, which leaves the caller's record as it was. The copy
    // points at thisValue, a local, so it must not outlive this call.
    FunctionCall bound = call;
    bound.thisObject = mThisObject.get();
    bound.thisValue = &thisValue;
    mFunction->call(bound);
}

}  // namespace swfcore
