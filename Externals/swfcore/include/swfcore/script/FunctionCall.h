#pragma once

#include <cstdint>

namespace swfcore {

class ASEnvironment;
class ASObject;
class ASValue;
class Player;
struct FunctionCall;

// A function written in the host language.
using NativeFunction = void (*)(const FunctionCall& call);

// The record every function call is made with. Arguments are pushed last to
// first, so argument i is the stack element at firstArgIndex - i.
struct FunctionCall {
    // Receives the result; the caller initialises it (undefined).
    ASValue* result = nullptr;
    // The object of the this value when that is an object value, else null.
    ASObject* thisObject = nullptr;
    const ASValue* thisValue = nullptr;
    ASEnvironment* env = nullptr;
    int32_t nargs = 0;
    int32_t firstArgIndex = 0;
    const char* name = "?";
    // A native's user data, set as its function calls it; 0 otherwise.
    uintptr_t userData = 0;

    // Argument i; outside 0 to nargs - 1, or outside the stack, a shared
    // undefined value.
    const ASValue& arg(int32_t i) const;
    // The player the call runs in; null without an environment.
    Player* player() const;
};

}  // namespace swfcore
