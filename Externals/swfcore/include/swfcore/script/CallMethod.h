#pragma once

#include <cstdint>

#include "swfcore/script/FunctionCall.h"

namespace swfcore {

class ASEnvironment;
class ASFunction;
class ASObject;
class ASValue;

// The one entry of every call: the result is set to undefined, then the
// method value's function runs with a call record of the given this value
// and arguments (argument 0 at firstArgIndex). A method value that is not a
// function is logged and leaves the result undefined. Calls nest at most
// Player::kMaxCallDepth deep per Player (the function's, else the
// environment's); past that the call is logged and answers undefined.
ASValue& call_method(ASValue& result, const ASValue& method, ASEnvironment* env, const ASValue& thisValue,
                     int32_t nargs, int32_t firstArgIndex, const char* name);
// The same with the function in hand (not null): no method value is made.
ASValue& call_function(ASValue& result, ASFunction* function, ASEnvironment* env, const ASValue& thisValue,
                       int32_t nargs, int32_t firstArgIndex, const char* name);

// Calls the object's method `name` with `count` arguments taken from an
// array (element 0 the first argument), the object as this; the values
// pushed for the call are taken off the stack again. The method is the
// object's member of that name.
ASValue& call_method_by_name(ASValue& result, ASEnvironment* env, ASObject* object, const char* name,
                             const ASValue* arguments, int32_t count);

// After a call from outside the scripts (an entry script, a static
// initialiser, the game): an exception no handler caught is logged as an
// error with the call's name and the exception's text (its "message" member
// when it has one) and taken off the environment. False when none was left.
bool report_uncaught_exception(ASEnvironment* env, const char* name);

// The "call" member of native functions: called with the function as this,
// argument 0 the this object of the call (null unless an object) and the
// rest its arguments. Without arguments nothing is called.
void native_function_call(const FunctionCall& call);

}  // namespace swfcore
