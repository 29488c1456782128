#pragma once

#include "tessel/core/aabbox3d.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The box of `vertexCount` vertices, each `stride` bytes after the previous
// one, reading the first min(componentCount, 3) components of
// `componentType` (an E_COMPONENT_TYPE); missing components are 0. No vertex
// gives the box (0,0,0)-(0,0,0). An unknown component type leaves `box`
// unchanged. Values are compared in their own type, then converted to float.
void computeBoundingBox(const void* data, u32 componentType, u32 componentCount, u32 stride, u32 vertexCount,
                        core::aabbox3df& box);

// As computeBoundingBox for Float data, each vertex first transformed as a
// point by `matrix` (translation included). Every transformed point counts
// in all three axes: 2-component data under a rotation reaches into z.
// False, with `box` unchanged, for any other component type.
bool computeTransformedBoundingBox(const void* data, u32 componentType, u32 componentCount, u32 stride, u32 vertexCount,
                                   core::aabbox3df& box, const core::matrix4& matrix);

}  // namespace tessel::video
