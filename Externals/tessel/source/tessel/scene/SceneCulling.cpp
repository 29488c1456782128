/*
 * Classifies a box as inside, outside or crossing a view frustum, using the frustum's bounding
 * box, its planes or both, as the culling mode asks. Plane normals point out of the frustum, so a
 * positive plane distance means outside. Where a mode uses both, the bounding boxes are compared
 * first and the plane loop refines only what passes.
 */
#include "tessel/scene/SceneCulling.h"

#include "tessel/scene/SViewFrustum.h"

namespace tessel::scene {

namespace {

bool contains(const core::aabbox3df& outer, const core::aabbox3df& inner)
{
    return outer.MinEdge.X <= inner.MinEdge.X && outer.MinEdge.Y <= inner.MinEdge.Y &&
           outer.MinEdge.Z <= inner.MinEdge.Z && outer.MaxEdge.X >= inner.MaxEdge.X &&
           outer.MaxEdge.Y >= inner.MaxEdge.Y && outer.MaxEdge.Z >= inner.MaxEdge.Z;
}

}  // namespace

E_CULLING_RESULT testFrustumBox(const SViewFrustum& frustum, const core::aabbox3df& box)
{
    // Containment is asked first because a contained box also overlaps and would otherwise come
    // out as intersecting.
    if (contains(frustum.boundingBox, box)) {
        return ECR_INSIDE;
    }
    return frustum.boundingBox.intersectsWithBox(box) ? ECR_INTERSECTING : ECR_OUTSIDE;
}

namespace {

// The plane loop of testFrustumPlanes; inlined where every plane is tested so
// that the loop runs straight over the frustum's planes.
template <class PlaneAt>
inline E_CULLING_RESULT testPlanes(const core::aabbox3df& box, u32 planeCount, PlaneAt planeAt)
{
    E_CULLING_RESULT result = ECR_INSIDE;
    for (u32 i = 0; i < planeCount; ++i) {
        const core::plane3df& plane = planeAt(i);
        const core::vector3df& n = plane.Normal;
        // The corner deepest inside the plane and the one farthest out.
        const f32 nx = n.X >= 0 ? box.MinEdge.X : box.MaxEdge.X;
        const f32 ny = n.Y >= 0 ? box.MinEdge.Y : box.MaxEdge.Y;
        const f32 nz = n.Z >= 0 ? box.MinEdge.Z : box.MaxEdge.Z;
        // With normal (1, 0, 0), D = -10 and a box from x = 8 to 12, this corner gives 8 - 10 =
        // -2, so the box is not outside; the far corner below gives 12 - 10 = 2, so it intersects.
        if (n.X * nx + n.Y * ny + n.Z * nz + plane.D > 0) {
            return ECR_OUTSIDE;
        }
        const f32 px = n.X >= 0 ? box.MaxEdge.X : box.MinEdge.X;
        const f32 py = n.Y >= 0 ? box.MaxEdge.Y : box.MinEdge.Y;
        const f32 pz = n.Z >= 0 ? box.MaxEdge.Z : box.MinEdge.Z;
        if (n.X * px + n.Y * py + n.Z * pz + plane.D > 0) {
            // The loop goes on, since a later plane may still have the whole box outside.
            result = ECR_INTERSECTING;
        }
    }
    // The answer is conservative: a box past a frustum edge but not wholly beyond any single plane
    // still counts as intersecting.
    return result;
}

}  // namespace

E_CULLING_RESULT testFrustumPlanes(const SViewFrustum& frustum, const core::aabbox3df& box, const u32* planeIndices,
                                   u32 planeCount)
{
    // Each index must be valid for frustum.planes; a count of zero yields ECR_INSIDE.
    return testPlanes(box, planeCount, [&](u32 i) -> const core::plane3df& { return frustum.planes[planeIndices[i]]; });
}

E_CULLING_RESULT testCullingMode(const SViewFrustum& frustum, const core::aabbox3df& box, E_CULLING_TYPE mode)
{
    switch (mode) {
    case EAC_OFF:
    case EAC_TESTED_VISIBLE:
        return ECR_INTERSECTING;
    case EAC_BOX:
        return testFrustumBox(frustum, box);
    // SCullingFrustum::testFrustumBox has to give the same results as this case, so change the two
    // together.
    case EAC_FRUSTUM_BOX:
        if (!frustum.boundingBox.intersectsWithBox(box)) {
            return ECR_OUTSIDE;
        }
        return testPlanes(box, 6, [&](u32 i) -> const core::plane3df& { return frustum.planes[i]; });
    case EAC_FRUSTUM_SIDES:
        // Only the outside answer is used, because a box contained in the bounding box can still
        // cross a side plane.
        if (testFrustumBox(frustum, box) == ECR_OUTSIDE) {
            return ECR_OUTSIDE;
        }
        return testFrustumPlanes(frustum, box, kFrustumSidePlanes, 3);
    case EAC_ALWAYS:
        return ECR_OUTSIDE;
    }
    return ECR_INTERSECTING;
}

}  // namespace tessel::scene
