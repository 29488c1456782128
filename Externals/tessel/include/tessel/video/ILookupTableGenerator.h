#pragma once

#include <string>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The source of a one-dimensional float table that shaders sample (a light's
// attenuation curve). The texture manager shares one texture among every
// generator with the same key.
class ILookupTableGenerator : public IReferenceCounted {
public:
    // Writes `count` samples.
    virtual void fill(f32* values, u32 count) const = 0;
    // Names the table; equal keys mean equal tables.
    virtual const std::string& getKey() const = 0;
};

}  // namespace tessel::video
