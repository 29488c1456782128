#pragma once

#include "tessel/core/aabbox3d.h"
#include "tessel/core/tessel_types.h"
#include "tessel/scene/ISceneNode.h"

namespace tessel::scene {

struct SViewFrustum;

enum E_CULLING_RESULT : u32 {
    ECR_OUTSIDE = 0,
    ECR_INSIDE = 1,
    ECR_INTERSECTING = 2,
};

// The planes a frustum-sides test uses: far, left and right. Near, top and
// bottom are left out for views close to the ground.
inline constexpr u32 kFrustumSidePlanes[] = {0, 2, 3};

// The frustum's box against `box`: inside when it contains it, intersecting
// when the two overlap (faces touching included).
E_CULLING_RESULT testFrustumBox(const SViewFrustum& frustum, const core::aabbox3df& box);

// `box` against the listed planes of the frustum (indices below 6). Stops at the first plane
// with the whole box outside.
E_CULLING_RESULT testFrustumPlanes(const SViewFrustum& frustum, const core::aabbox3df& box, const u32* planeIndices,
                                   u32 planeCount);

// The test of a culling mode, without the counting of the culling pass.
E_CULLING_RESULT testCullingMode(const SViewFrustum& frustum, const core::aabbox3df& box, E_CULLING_TYPE mode);

}  // namespace tessel::scene
