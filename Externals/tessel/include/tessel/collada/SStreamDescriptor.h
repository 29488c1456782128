#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// How the streams of a particle node, a segmented mesh or a controller mesh
// are kept: the buffer usage (video::E_BUFFER_USAGE), then two values that
// the mesh code interprets and the factory passes through unchanged.
struct SStreamDescriptor {
    u32 usage;
    u32 second;
    bool flag;
    bool operator==(const SStreamDescriptor&) const = default;
};

}  // namespace tessel::collada
