/*
 * Calls script-visible functions and reports exceptions nobody caught. call_method_by_name pushes
 * the arguments and looks the member up, call_method turns the value into a function, and
 * call_function limits the depth and fills the FunctionCall. These three set the result to
 * undefined first, so a call that can't be made leaves undefined behind. Arguments lie on the
 * environment's stack, the first one on top.
 */
#include "swfcore/script/CallMethod.h"

#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallDepthScope.h"

namespace swfcore {

ASValue& call_method(ASValue& result, const ASValue& method, ASEnvironment* env, const ASValue& thisValue,
                     int32_t nargs, int32_t firstArgIndex, const char* name)
{
    // The result is cleared before the method is read, so the two must not be the same ASValue.
    result.setUndefined();
    ASFunction* function = method.toFunction();
    if (function == nullptr) {
        if (method.isUndefined()) {
            log_error("error in call_method(): method '%s' is undefined\n", name);
        } else {
            log_error("error in call_method(): method '%s' is not a function\n", name);
        }
        return result;
    }
    return call_function(result, function, env, thisValue, nargs, firstArgIndex, name);
}

ASValue& call_function(ASValue& result, ASFunction* function, ASEnvironment* env, const ASValue& thisValue,
                       int32_t nargs, int32_t firstArgIndex, const char* name)
{
    result.setUndefined();
    // Runaway recursion ends here instead of on the end of the machine stack.
    Player* player = function->getPlayer();
    // A function without a player of its own is counted against the environment's player.
    if (player == nullptr && env != nullptr) {
        player = env->getPlayer();
    }
    const CallDepthScope depth(player);
    // The scope object stays alive until this function returns, so it spans the call below. When
    // entry is refused, the function isn't run and the result stays undefined.
    if (!depth.entered()) {
        return result;
    }
    FunctionCall call;
    call.result = &result;
    call.thisObject = thisValue.toObject();
    call.thisValue = &thisValue;
    call.env = env;
    call.nargs = nargs;
    call.firstArgIndex = firstArgIndex;
    call.name = name;
    function->call(call);
    return result;
}

ASValue& call_method_by_name(ASValue& result, ASEnvironment* env, ASObject* object, const char* name,
                             const ASValue* arguments, int32_t count)
{
    result.setUndefined();
    if (env == nullptr) {
        return result;
    }
    const int32_t stackSize = env->stackSize();
    // Pushed last to first so that argument 0 ends on top. With three arguments on a stack of 10,
    // argument 2 lands at index 10 and argument 0 at 12, the value passed as firstArgIndex.
    // Afterwards the stack is cut back to 10.
    for (int32_t i = count - 1; i >= 0; --i) {
        env->push(arguments[i]);
    }
    ASValue method;
    if (object != nullptr) {
        object->getMemberByName(String(name), method);
    }
    const ASValue thisValue(object);
    call_method(result, method, env, thisValue, count, env->stackSize() - 1, name);
    env->cutStack(stackSize);
    return result;
}

void native_function_call(const FunctionCall& call)
{
    // The receiver is the function being called, and argument 0 is the object it shall see as
    // this.
    ASCppFunction* native = as_cpp_function_cast(call.thisObject);
    if (call.nargs < 1 || native == nullptr) {
        return;
    }
    // The incoming argument 1 becomes argument 0 of the new call.
    ASEnvironment env(call.env != nullptr ? call.env->getPlayer() : nullptr, call.nargs - 1);
    // The remaining arguments go onto a stack of their own in the same last-to-first order. With
    // an object and two arguments, argument 2 is pushed before argument 1, and the inner call sees
    // two.
    for (int32_t i = call.nargs - 1; i >= 1; --i) {
        env.push(call.arg(i));
    }
    const ASValue thisValue(call.arg(0).toObject());
    FunctionCall inner;
    inner.result = call.result;
    inner.thisObject = thisValue.toObject();
    inner.thisValue = &thisValue;
    inner.env = &env;
    inner.nargs = call.nargs - 1;
    inner.firstArgIndex = env.stackSize() - 1;
    inner.name = call.name;
    native->call(inner);
}

bool report_uncaught_exception(ASEnvironment* env, const char* name)
{
    ASValue exception;
    if (env == nullptr || !env->takePendingException(exception)) {
        return false;
    }
    ASValue message;
    // An object with a defined message member is reported by that message; other thrown values are
    // printed as they are.
    if (ASObject* object = exception.toObject();
        object != nullptr && object->getMemberByName(String("message"), message) && !message.isUndefined()) {
        exception = message;
    }
    String text;
    log_error("uncaught exception in %s: %s\n", name != nullptr ? name : "", exception.toString(text).c_str());
    return true;
}

}  // namespace swfcore
