#include "tessel/collada/IColladaMesh.h"

#include "tessel/video/IVideoDriver.h"

namespace tessel::collada {

void IColladaMesh::setWorldTransform(video::IVideoDriver* driver, const core::matrix4& matrix,
                                     const core::aabbox3df& worldBox)
{
    if (driver == nullptr) {
        return;
    }
    // The world transform never flushes the pending batch (only projection
    // and view do), so buffers of one batch keep drawing together.
    driver->setTransform(video::ETS_WORLD, matrix);
    driver->setWorldBoundingBox(worldBox);
}

}  // namespace tessel::collada
