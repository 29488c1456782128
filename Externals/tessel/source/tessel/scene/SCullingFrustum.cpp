/*
 * Lays a view frustum's planes out in SSE registers once, so that many boxes can then be tested
 * against it; without SSE2 it only keeps a pointer, and the view frustum must outlive this object.
 */
#include "SCullingFrustum.h"

#include "tessel/scene/SViewFrustum.h"

namespace tessel::scene {

#if defined(__SSE2__)

namespace {

// All ones when the nearest corner takes the maximum: where `n >= 0` is false.
__m128 takeMax(const f32 (&n)[4])
{
    // Not-greater-or-equal is also true for a NaN, just as n >= 0 fails for one in testPlanes; a
    // plain less-than would pick the other corner.
    return _mm_cmpnge_ps(_mm_loadu_ps(n), _mm_setzero_ps());
}

}  // namespace

SCullingFrustum::SCullingFrustum(const SViewFrustum& frustum)
{
    for (u32 group = 0; group < 2; ++group) {
        f32 nx[4] = {0, 0, 0, 0};
        f32 ny[4] = {0, 0, 0, 0};
        f32 nz[4] = {0, 0, 0, 0};
        f32 d[4] = {-1, -1, -1, -1};
        for (u32 lane = 0; lane < 4; ++lane) {
            const u32 i = group * 4 + lane;
            // With six planes, group 1 fills lanes 0 and 1 from planes 4 and 5 and stops at i = 6.
            if (i >= SViewFrustum::VF_PLANE_COUNT) {
                break;
            }
            nx[lane] = frustum.planes[i].Normal.X;
            ny[lane] = frustum.planes[i].Normal.Y;
            nz[lane] = frustum.planes[i].Normal.Z;
            d[lane] = frustum.planes[i].D;
        }
        SPlanes& p = planes[group];
        p.nx = _mm_loadu_ps(nx);
        p.ny = _mm_loadu_ps(ny);
        p.nz = _mm_loadu_ps(nz);
        p.d = _mm_loadu_ps(d);
        p.takeMaxX = takeMax(nx);
        p.takeMaxY = takeMax(ny);
        p.takeMaxZ = takeMax(nz);
    }
    const core::aabbox3df& box = frustum.boundingBox;
    // The fourth lane is padding, which testFrustumBox masks off with & 7.
    boxMin = _mm_setr_ps(box.MinEdge.X, box.MinEdge.Y, box.MinEdge.Z, 0.0f);
    boxMax = _mm_setr_ps(box.MaxEdge.X, box.MaxEdge.Y, box.MaxEdge.Z, 0.0f);
}

#else

SCullingFrustum::SCullingFrustum(const SViewFrustum& viewFrustum) : frustum(&viewFrustum) {}

#endif

}  // namespace tessel::scene
