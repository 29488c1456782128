#pragma once

#include "tessel/core/matrix4.h"
#include "tessel/scene/SViewFrustum.h"

namespace tessel::scene {

// A camera's view frustum: what culling reads (planes far, near, left,
// right, bottom, top with outward normals, and the box) plus six matrices
// that start as identity.
struct SCameraFrustum : SViewFrustum {
    SCameraFrustum() { boundingBox.setEmpty(); }

    core::matrix4 matrices[6];
};

}  // namespace tessel::scene
