/*
 * Converts between index counts and primitive counts for each primitive type and derives triangle
 * counts from the result. Indices that do not complete a primitive are dropped, and unknown types
 * give 0.
 */
#include "tessel/video/E_PRIMITIVE_TYPE.h"

namespace tessel::video {

namespace {

// n - by, or 0 where the subtraction would go below 0.
u32 lessAtLeastZero(u32 n, u32 by)
{
    return n > by ? n - by : 0;
}

}  // namespace

u32 getPrimitiveCount(u32 type, u32 indexCount)
{
    switch (type) {
    case EPT_POINTS:
    // A loop closes itself, so it has as many lines as indices.
    case EPT_LINE_LOOP:
        return indexCount;
    case EPT_LINE_STRIP:
        return lessAtLeastZero(indexCount, 1);
    case EPT_LINES:
        return indexCount / 2;
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
        return lessAtLeastZero(indexCount, 2);
    case EPT_TRIANGLES:
        return indexCount / 3;
    case EPT_QUAD_STRIP:
        // The first two indices only open the strip, then each pair adds a quad: 7 indices give 5
        // / 2 = 2.
        return lessAtLeastZero(indexCount, 2) / 2;
    case EPT_QUADS:
        return indexCount / 4;
    default:
        return 0;
    }
}

u32 getIndexCount(u32 type, u32 primitiveCount)
{
    switch (type) {
    case EPT_POINTS:
    case EPT_LINE_LOOP:
        return primitiveCount;
    case EPT_LINE_STRIP:
        return primitiveCount + 1;
    case EPT_LINES:
        return 2 * primitiveCount;
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
        // Zero primitives still give 2 here.
        return primitiveCount + 2;
    case EPT_TRIANGLES:
        return 3 * primitiveCount;
    case EPT_QUAD_STRIP:
        return 2 * primitiveCount + 2;
    case EPT_QUADS:
        return 4 * primitiveCount;
    default:
        return 0;
    }
}

u32 getTriangleCount(u32 type, u32 indexCount)
{
    switch (type) {
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
    case EPT_TRIANGLES:
        return getPrimitiveCount(type, indexCount);
    case EPT_QUAD_STRIP:
    case EPT_QUADS:
        // Each quad counts as two triangles: 8 indices of EPT_QUADS give 4.
        return 2 * getPrimitiveCount(type, indexCount);
    default:
        return 0;
    }
}

}  // namespace tessel::video
