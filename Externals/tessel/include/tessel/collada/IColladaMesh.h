#pragma once

#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::collada {

// What scene construction asks of the meshes of controller instances beside
// `scene::IMesh`: their kind (2 and 3 are the skinned kinds) and the
// preparation of their buffers for the streams the factory chose.
class IColladaMesh {
public:
    virtual ~IColladaMesh() = default;
    virtual s32 getColladaMeshType() const = 0;
    virtual void prepareBuffers(video::IVideoDriver* driver, bool sharing, const SStreamDescriptor& vertexStreams,
                                const SStreamDescriptor& indexStreams) = 0;
};

}  // namespace tessel::collada
