#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// What a track handler reads of an animator's binding of one channel: the
// weight a morph channel drives and the parameter a material channel drives.
struct SAnimationTrackBinding {
    s32 MorphWeightIndex = 0;
    u16 MaterialParameterId = 0;
};

}  // namespace tessel::collada
