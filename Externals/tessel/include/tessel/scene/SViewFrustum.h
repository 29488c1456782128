#pragma once

#include "tessel/core/aabbox3d.h"
#include "tessel/core/plane3d.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {

// The camera's view volume: six planes whose normals point out of it (a
// point p is outside a plane when Normal . p + D > 0) and a box around it.
struct SViewFrustum {
    enum VFPLANES : u32 {
        VF_FAR_PLANE = 0,
        VF_NEAR_PLANE = 1,
        VF_LEFT_PLANE = 2,
        VF_RIGHT_PLANE = 3,
        VF_BOTTOM_PLANE = 4,
        VF_TOP_PLANE = 5,
        VF_PLANE_COUNT = 6,
    };

    core::vector3df cameraPosition;
    core::plane3df planes[VF_PLANE_COUNT];
    core::aabbox3df boundingBox;
};

}  // namespace tessel::scene
