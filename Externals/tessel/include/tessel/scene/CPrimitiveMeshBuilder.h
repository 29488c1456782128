#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::scene {

class CMeshBuffer;
class IMesh;

// Meshes built in code: a box and a sphere, each one triangle buffer with
// 16-bit indices whose data live in new buffers of the driver. Only the
// attributes of the mask among position, texture coordinate 0, normal and
// colour 0 are written, interleaved.
class CPrimitiveMeshBuilder {
public:
    // Index buffer of `indexCount` 16-bit indices and an interleaved
    // vertex buffer of `vertexCount` vertices for `attributeMask`, both
    // with client data (zeroed) for the builders to fill.
    static boost::intrusive_ptr<CMeshBuffer> createMeshBuffer(u32 attributeMask, video::IVideoDriver* driver,
                                                              u32 vertexCount, u32 indexCount, u8 usage);
    // 24 vertices (four per face) and 36 indices around `centre`.
    static boost::intrusive_ptr<IMesh> buildCubeMesh(u32 attributeMask, video::IVideoDriver* driver,
                                                     const core::vector3df& size, const core::vector3df& centre,
                                                     u8 usage, video::SColor color);
    // `segments` around and `rings` from top to bottom, each at least 2;
    // large counts are lowered so that every index fits in 16 bits.
    static boost::intrusive_ptr<IMesh> buildSphereMesh(u32 attributeMask, video::IVideoDriver* driver, f32 radius,
                                                       u32 segments, u32 rings, u8 usage, f32 centreX, f32 centreY,
                                                       f32 centreZ, video::SColor color);
    // The counts a sphere is built with.
    static void clampSphereCounts(u32& segments, u32& rings);
};

}  // namespace tessel::scene
