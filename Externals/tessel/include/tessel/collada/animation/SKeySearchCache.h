#pragma once

#include <limits>

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// One key search shared by every track of an evaluation whose channels share
// one key-time array: the first search at a time fills it, every later search
// at that time answers its content without touching the keys. An animator
// makes one per evaluation; `Enabled` is set only when the key times are
// shared, since otherwise the tracks' keys differ.
struct SKeySearchCache {
    f32 Factor = 0.0f;
    f32 LastTime = -std::numeric_limits<f32>::max();
    s32 KeyIndex = 0;
    bool Result = false;
    bool Enabled = false;
};

}  // namespace tessel::collada
