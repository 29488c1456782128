#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

namespace tessel::collada::ps {

// One particle. Records come from the manager's pool and are referred to by
// pointer from their system's list. The fields without an initial value are
// written by the initialisers before first use.
//
// The force code predates the full record and names three fields in its own
// way (`Position`, `Velocity`, `SpeedFactor`); those names share the storage
// of `position`, `velocity` and `speedScale`.
struct SParticle {
    // Every field starts defined, those the initialisers write included, so
    // that equal systems hold equal bytes.
    SParticle() : position(0.0f, 0.0f, 0.0f), velocity(0.0f, 0.0f, 0.0f), speedScale(1.0f) {}

    union {
        core::vector3df position;
        core::vector3df Position;
    };
    union {
        core::vector3df velocity;
        core::vector3df Velocity;
    };
    core::vector3df direction{0.0f, 0.0f, 0.0f};
    union {
        f32 speedScale;
        f32 SpeedFactor;
    };
    video::SColor color{255, 255, 255, 255};
    f32 textureTransform[6] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    f32 textureRect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    f32 customAttribute[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    f32 age = 0.0f;
    f32 lifeTime = 0.0f;
    core::vector3df size{0.0f, 0.0f, 0.0f};
    core::vector3df startSize{0.0f, 0.0f, 0.0f};
    f32 angularVelocity = 0.0f;
    f32 rotation = 0.0f;
    core::vector3df spinAxis{0.0f, 0.0f, 0.0f};
    f32 baseRotation = 0.0f;
    f32 startAngularSpeed = 0.0f;
    core::vector3df pivotOffset{0.0f, 0.0f, 0.0f};
    f32 turbulenceSpeed = 0.0f;
    core::vector3df turbulenceDirection{0.0f, 0.0f, 0.0f};
    f32 distanceSq = 0.0f;
};

}  // namespace tessel::collada::ps
