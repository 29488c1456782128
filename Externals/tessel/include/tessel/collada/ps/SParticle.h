#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace tessel::collada::ps {

// The fields of a live particle the forces read and write. The velocity
// follows the position; the speed factor scales the velocity a deflector
// sees (a particle's own slowing down).
struct SParticle {
    core::vector3df Position;
    core::vector3df Velocity;
    f32 SpeedFactor = 1.0f;
};

}  // namespace tessel::collada::ps
