#pragma once

#include "tessel/core/aabbox3d.h"
#include "tessel/core/tessel_types.h"
#include "tessel/scene/SceneCulling.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tessel::scene {

struct SViewFrustum;

// A frustum made ready once per culling pass for the frustum-box test of
// every node: the planes side by side, four to a register, with the choice
// of each plane's nearest and farthest box corner made up front. Gives what
// testCullingMode gives for EAC_FRUSTUM_BOX, bit for bit: the same products
// summed in the same order, the same comparisons, and a box beyond any plane
// is outside whichever plane comes first.
struct SCullingFrustum {
    explicit SCullingFrustum(const SViewFrustum& frustum);

    E_CULLING_RESULT testFrustumBox(const core::aabbox3df& box) const;

#if defined(__SSE2__)
    // Planes 0-3 and 4-5; the two spare lanes have a zero normal and D = -1,
    // which is never beyond the plane (0 * an infinite corner gives
    // not-a-number, which is not either).
    struct SPlanes {
        __m128 nx, ny, nz, d;
        // All ones where the nearest corner takes the box's maximum on that
        // axis (a normal component below zero, or not a number).
        __m128 takeMaxX, takeMaxY, takeMaxZ;
    };
    SPlanes planes[2];
    __m128 boxMin;
    __m128 boxMax;
#else
    const SViewFrustum* frustum;
#endif
};

#if defined(__SSE2__)

inline E_CULLING_RESULT SCullingFrustum::testFrustumBox(const core::aabbox3df& box) const
{
    const __m128 min = _mm_setr_ps(box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z, 0.0f);
    const __m128 max = _mm_setr_ps(box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z, 0.0f);
    // The frustum's box against the box, as intersectsWithBox compares.
    const __m128 overlap = _mm_and_ps(_mm_cmple_ps(boxMin, max), _mm_cmpge_ps(boxMax, min));
    const __m128 minX = _mm_shuffle_ps(min, min, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 minY = _mm_shuffle_ps(min, min, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 minZ = _mm_shuffle_ps(min, min, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 maxX = _mm_shuffle_ps(max, max, _MM_SHUFFLE(0, 0, 0, 0));
    const __m128 maxY = _mm_shuffle_ps(max, max, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 maxZ = _mm_shuffle_ps(max, max, _MM_SHUFFLE(2, 2, 2, 2));
    const __m128 zero = _mm_setzero_ps();
    __m128 outside = zero;
    __m128 crossing = zero;
    for (const SPlanes& p : planes) {
        const __m128 nearX = _mm_or_ps(_mm_and_ps(p.takeMaxX, maxX), _mm_andnot_ps(p.takeMaxX, minX));
        const __m128 nearY = _mm_or_ps(_mm_and_ps(p.takeMaxY, maxY), _mm_andnot_ps(p.takeMaxY, minY));
        const __m128 nearZ = _mm_or_ps(_mm_and_ps(p.takeMaxZ, maxZ), _mm_andnot_ps(p.takeMaxZ, minZ));
        const __m128 farX = _mm_or_ps(_mm_and_ps(p.takeMaxX, minX), _mm_andnot_ps(p.takeMaxX, maxX));
        const __m128 farY = _mm_or_ps(_mm_and_ps(p.takeMaxY, minY), _mm_andnot_ps(p.takeMaxY, maxY));
        const __m128 farZ = _mm_or_ps(_mm_and_ps(p.takeMaxZ, minZ), _mm_andnot_ps(p.takeMaxZ, maxZ));
        // n.X * x + n.Y * y + n.Z * z + D, summed left to right.
        const __m128 nearSum = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.nx, nearX), _mm_mul_ps(p.ny, nearY)), _mm_mul_ps(p.nz, nearZ)), p.d);
        const __m128 farSum = _mm_add_ps(
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(p.nx, farX), _mm_mul_ps(p.ny, farY)), _mm_mul_ps(p.nz, farZ)), p.d);
        outside = _mm_or_ps(outside, _mm_cmpgt_ps(nearSum, zero));
        crossing = _mm_or_ps(crossing, _mm_cmpgt_ps(farSum, zero));
    }
    // Decided without branches: which way a node goes is hard to predict, and
    // the caller branches on the answer anyway.
    const bool out = (((_mm_movemask_ps(overlap) & 7) ^ 7) | _mm_movemask_ps(outside)) != 0;
    const u32 across = _mm_movemask_ps(crossing) != 0 ? u32(ECR_INTERSECTING) : u32(ECR_INSIDE);
    return static_cast<E_CULLING_RESULT>(out ? u32(ECR_OUTSIDE) : across);
}

#else

inline E_CULLING_RESULT SCullingFrustum::testFrustumBox(const core::aabbox3df& box) const
{
    return testCullingMode(*frustum, box, EAC_FRUSTUM_BOX);
}

#endif

}  // namespace tessel::scene
