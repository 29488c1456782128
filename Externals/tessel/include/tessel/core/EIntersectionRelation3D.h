#pragma once

namespace tessel::core {

// Where a point or a box lies relative to a plane.
enum EIntersectionRelation3D { ISREL3D_FRONT = 0, ISREL3D_BACK, ISREL3D_PLANAR, ISREL3D_SPANNING, ISREL3D_CLIPPED };

}  // namespace tessel::core
