#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// Where a time falls among a track's keys: the key to read, and whether the
// value lies between it and the next key at `Factor` (0..1).
struct SAnimationKeySearch {
    s32 Key = 0;
    f32 Factor = 0.0f;
    bool Between = false;
};

}  // namespace tessel::collada
