#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::video {

// What a run of indices draws (SIndexStream::PrimitiveType).
enum E_PRIMITIVE_TYPE : u32 {
    EPT_POINTS = 0,
    EPT_LINE_STRIP = 1,
    EPT_LINE_LOOP = 2,
    EPT_LINES = 3,
    EPT_TRIANGLE_STRIP = 4,
    EPT_TRIANGLE_FAN = 5,
    EPT_TRIANGLES = 6,
    EPT_QUAD_STRIP = 7,
    EPT_QUADS = 8,
};

// Primitives drawn by `indexCount` indices of `type`; a strip or fan too
// short for one primitive draws none. 0 for a value outside the enumeration.
u32 getPrimitiveCount(u32 type, u32 indexCount);
// Indices needed to draw `primitiveCount` primitives of `type`.
u32 getIndexCount(u32 type, u32 primitiveCount);
// Triangles drawn by `indexCount` indices of `type`, a quad counting as two;
// points and lines draw none.
u32 getTriangleCount(u32 type, u32 indexCount);

}  // namespace tessel::video
