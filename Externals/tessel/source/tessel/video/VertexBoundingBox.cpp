/*
 * Computes the axis-aligned box around a strided array of vertex positions, either as stored or
 * after a matrix transform. The plain version picks a scanBox instance by component type, while
 * the transformed one takes floats only. Both use at most three components, treat absent ones as
 * zero, and give a box at the origin when there are no vertices.
 */
#include "tessel/video/VertexBoundingBox.h"

#include <algorithm>
#include <cstring>

#include "tessel/video/EVertexAttribute.h"

namespace tessel::video {

namespace {

// Copying the bytes allows vertices at any alignment, where a cast pointer would need T's own.
template <typename T>
T readComponent(const u8* vertex, u32 index)
{
    T value;
    std::memcpy(&value, vertex + index * sizeof(T), sizeof(T));
    return value;
}

// Needs at least one vertex and a count of at most 3. Components past count stay 0 in both
// corners: the points (1, 5) and (3, 2) give (1, 2, 0) and (3, 5, 0).
template <typename T>
void scanBox(const u8* data, u32 count, u32 stride, u32 vertexCount, core::aabbox3df& box)
{
    T lowest[3] = {};
    T highest[3] = {};
    for (u32 c = 0; c < count; ++c) {
        // Starting from the first vertex, not from zero, keeps the origin out of the box unless
        // the data reaches it.
        lowest[c] = highest[c] = readComponent<T>(data, c);
    }
    const u8* vertex = data;
    for (u32 v = 1; v < vertexCount; ++v) {
        vertex += stride;
        for (u32 c = 0; c < count; ++c) {
            const T value = readComponent<T>(vertex, c);
            lowest[c] = std::min(lowest[c], value);
            highest[c] = std::max(highest[c], value);
        }
    }
    // Comparisons are made in T and only the results become floats, so large integers are not
    // rounded before being compared.
    box.MinEdge.set(static_cast<f32>(lowest[0]), static_cast<f32>(lowest[1]), static_cast<f32>(lowest[2]));
    box.MaxEdge.set(static_cast<f32>(highest[0]), static_cast<f32>(highest[1]), static_cast<f32>(highest[2]));
}

// Elements 12 to 14 are the translation. The fourth row is not used, so there is no perspective
// division.
core::vector3df transformPoint(const core::matrix4& m, const f32* p)
{
    return core::vector3df(m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12],
                           m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                           m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]);
}

}  // namespace

// The stride is in bytes from one vertex to the next. With an unknown component type and at least
// one vertex, the box is left as it was.
void computeBoundingBox(const void* data, u32 componentType, u32 componentCount, u32 stride, u32 vertexCount,
                        core::aabbox3df& box)
{
    if (vertexCount == 0) {
        box.reset(0.f, 0.f, 0.f);
        return;
    }
    const u8* bytes = static_cast<const u8*>(data);
    const u32 count = std::min(componentCount, 3u);
    switch (componentType) {
    case ECT_BYTE:
        scanBox<s8>(bytes, count, stride, vertexCount, box);
        break;
    case ECT_UNSIGNED_BYTE:
        scanBox<u8>(bytes, count, stride, vertexCount, box);
        break;
    case ECT_SHORT:
        scanBox<s16>(bytes, count, stride, vertexCount, box);
        break;
    case ECT_UNSIGNED_SHORT:
        scanBox<u16>(bytes, count, stride, vertexCount, box);
        break;
    case ECT_INT:
        scanBox<s32>(bytes, count, stride, vertexCount, box);
        break;
    case ECT_UNSIGNED_INT:
        scanBox<u32>(bytes, count, stride, vertexCount, box);
        break;
    case ECT_FLOAT:
        scanBox<f32>(bytes, count, stride, vertexCount, box);
        break;
    default:
        break;
    }
}

// Returns false and leaves the box alone for components that are not floats. Each vertex is
// transformed before it is added, which gives a tighter box under rotation than transforming the
// corners of a finished one.
bool computeTransformedBoundingBox(const void* data, u32 componentType, u32 componentCount, u32 stride, u32 vertexCount,
                                   core::aabbox3df& box, const core::matrix4& matrix)
{
    if (componentType != ECT_FLOAT) {
        return false;
    }
    if (vertexCount == 0) {
        box.reset(0.f, 0.f, 0.f);
        return true;
    }
    const u8* vertex = static_cast<const u8*>(data);
    const u32 count = std::min(componentCount, 3u);
    f32 point[3] = {};
    for (u32 c = 0; c < count; ++c) {
        point[c] = readComponent<f32>(vertex, c);
    }
    // The first transformed point replaces the box's old contents, so the later points extend a
    // box that holds only this data.
    box.reset(transformPoint(matrix, point));
    for (u32 v = 1; v < vertexCount; ++v) {
        vertex += stride;
        for (u32 c = 0; c < count; ++c) {
            point[c] = readComponent<f32>(vertex, c);
        }
        box.addInternalPoint(transformPoint(matrix, point));
    }
    return true;
}

}  // namespace tessel::video
