/*
 * Lets script code call a native callback as a function object, passing along a user value that
 * was fixed when the object was made.
 */
#include "swfcore/script/ASCppFunction.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/script/BuiltinMethods.h"

namespace swfcore {

ASCppFunction::ASCppFunction(Player* player, NativeFunction callback, uintptr_t userData)
    : ASFunction(player), mCallback(callback), mUserData(userData)
{
    void* block = swf_new(sizeof(ASObject));
    setPrototypeObject(block != nullptr ? new (block) ASObject(player) : nullptr);
}

bool ASCppFunction::getMember(const String& name, ASValue& result)
{
    return get_builtin_method(kCppFunctionMethods, name, &result) || ASObject::getMember(name, result);
}

// The user value is written just before the callback runs, so one callback can serve several
// objects. Without a callback, the result is left as it was.
void ASCppFunction::call(FunctionCall& call)
{
    if (mCallback == nullptr) {
        return;
    }
    call.userData = mUserData;
    mCallback(call);
}

}  // namespace swfcore
