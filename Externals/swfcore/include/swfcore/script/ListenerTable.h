#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/String.h"
#include "swfcore/core/WeakRef.h"

namespace swfcore {

class ASFunction;
class ASObject;

// One listener of an event type. A method closure is kept as its function
// and the object it is bound to, so that the closure itself need not live.
struct ListenerEntry {
    WeakRef<ASFunction> function;
    WeakRef<ASObject> boundObject;
    int32_t priority = 0;
    bool weak = false;
};

// Event type to its listeners, highest priority first. Types compare byte by
// byte: "Click" and "click" are different types. An array, once made for a
// type, stays (maybe empty) as long as its dispatcher.
using ListenerTable = Hash<String, Array<ListenerEntry>, StringHashCaseSensitive, StringEqualBytes>;

}  // namespace swfcore
