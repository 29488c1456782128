/*
 * Reads a native call's arguments from the environment's stack, giving a shared undefined value
 * for those out of reach.
 */
#include "swfcore/script/FunctionCall.h"

#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"

namespace swfcore {

const ASValue& FunctionCall::arg(int32_t i) const
{
    static const ASValue undefined;
    if (env == nullptr || i < 0 || i >= nargs) {
        return undefined;
    }
    // Arguments lie downwards: with firstArgIndex 7, argument 2 is at 5.
    const int32_t index = firstArgIndex - i;
    Array<ASValue>& stack = env->stack();
    return index >= 0 && index < stack.size() ? stack[index] : undefined;
}

Player* FunctionCall::player() const
{
    return env != nullptr ? env->getPlayer() : nullptr;
}

}  // namespace swfcore
