#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/CMaterial.h"

namespace tessel::collada::ps {

// The frame bookkeeping of one vertex format in the shared particle buffers:
// how many systems hold the slot, what they reserved this frame, the buffer
// capacities in bytes and the batches cut so far.
struct SParticleBufferPool {
    // The capacities a pool starts with and never shrinks below: 600
    // vertices of 24 bytes, and 900 16-bit indices (150 quads).
    static constexpr u32 FirstVertexCapacity = 14400;
    static constexpr u32 FirstIndexCapacity = 1800;

    s32 systemCount = 0;
    u32 requestedVertices = 0;
    u32 requestedIndices = 0;
    u32 vertexCapacity = FirstVertexCapacity;
    u32 indexCapacity = FirstIndexCapacity;
    // Systems that baked, and once all have baked, systems that drew.
    s32 processedCount = 0;
    s32 registeredCount = 0;
    // Milliseconds of frames spent using less than half of the vertex buffer.
    f32 shrinkTimer = 0.0f;
    // Where the data of the system baked last starts.
    s32 systemFirstVertex = 0;
    s32 systemFirstIndex = 0;
    s32 batchesDrawn = 0;
    // Per batch: its last vertex and last index (inclusive) and its material.
    // The material is held so that a system gone before the draw leaves no
    // dangling pointer behind.
    std::vector<s32> batchLastVertex;
    std::vector<s32> batchLastIndex;
    std::vector<boost::intrusive_ptr<video::CMaterial>> batchMaterial;
};

}  // namespace tessel::collada::ps
