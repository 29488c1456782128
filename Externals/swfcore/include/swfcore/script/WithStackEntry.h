#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"

namespace swfcore {

class ASObject;

// One open "with" block of ActionScript 2 code: the object its names
// resolve on first, and the offset of the first action after the block.
struct WithStackEntry {
    StrongRef<ASObject> object;
    int32_t blockEnd = 0;
};

}  // namespace swfcore
