#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/IBatcher.h"

namespace tessel::video {

class IShaderProgram;

// Copying one item of static geometry into shared batch buffers: its
// indices become a triangle list moved to the item's place in the batch,
// its vertices go to world space in the batch's layout, with texture
// transforms and stream decoding baked in.

// The index step, then the vertex step with everything applied. False when
// the index step wrote nothing, the item's vertices do not fit the batch's
// index type, or the vertex step failed.
bool batchItem(const SBatchSource& source, const SBatchTarget& target, const core::matrix4& world);

// Triangles of primitives [firstPrimitive, endPrimitive) of `source`, each
// index moved by `vertexDelta`, written from triangle `firstTriangle` of
// `target` (16- or 32-bit). The bytes written; 0 for another target type,
// a buffer that cannot be mapped, or an index past the target type's range.
u32 batchIndices(const SIndexStream& source, u32 firstPrimitive, u32 endPrimitive, IBuffer* target, u16 targetIndexType,
                 u32 firstTriangle, s32 vertexDelta);

bool batchVertices(const SBatchSource& source, const SBatchTarget& target, const core::matrix4& world,
                   bool transformPositions, bool transformNormals, bool applyTextureTransforms);

// The vertex attributes a program reads, in the order it lists them (by
// attribute when it lists none); the count written to `attributes`.
u32 getPassVertexAttributes(const IShaderProgram* program, u8 (&attributes)[256]);

}  // namespace tessel::video
