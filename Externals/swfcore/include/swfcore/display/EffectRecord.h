#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/display/FilterRecord.h"

namespace swfcore {

// A display object's blend mode and filters: from a PlaceObject3 tag, or
// set by script. Blend mode 0 draws normally.
struct EffectRecord {
    int32_t blendMode = 0;
    Array<FilterRecord> filters;
};

}  // namespace swfcore
