#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada {

// How a mesh built from a geometry keeps its vertex or index buffer: the
// buffer usage (video::E_BUFFER_USAGE), whether the buffer is bound (and so
// uploaded) as soon as it is created, and the bind flags passed on to it.
struct SBufferDescriptor {
    u32 usage;
    bool bindOnCreation;
    u32 bindFlags;
    bool operator==(const SBufferDescriptor&) const = default;
};

}  // namespace tessel::collada
