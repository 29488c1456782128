#pragma once

#include "tessel/collada/SStreamDescriptor.h"
#include "tessel/core/tessel_types.h"

namespace tessel::scene {
class ISceneNodeAnimator;
}

namespace tessel::collada::ps {
class IColladaParticleSystem;
}

namespace tessel::collada {

class CParticleSystemSceneNode;

// A curve of the resource file that the particle system evaluates itself:
// the track whose target is the node's UID followed by `Suffix` drives
// `Parameter`.
struct SParticleCurve {
    const char* Suffix;
    u32 Parameter;
};

// In lookup order; the last one, the update rate's, cannot share the
// process buffer.
inline constexpr SParticleCurve ParticleCurves[] = {
    {"_rate_value", 9},
    {"_particle_size_scale", 21},
    {"_particle_speed_scale", 51},
    {"_spin_scale", 59},
    {"_motion_random_scale", 78},
    {"_motion_random_change_time", 81},
    {"_motion_random_randomness", 84},
    {"_birth_rate_lod", 100},
    {"_size_lod", 101},
    {"_uv", 23},
    {"_diffuse_color", 25},
    {"_particle_custom_vx_attribute", 31},
    {"_update_rate_lod", 99},
};

// Hands the node's system its curves: the animation block of the node's
// file (parameter 0) and each named curve found, then the node's material
// (87), the share-process-buffer switch (89, off when the file has an
// update-rate curve, with a warning) and the particle options (91), and lets
// the system apply them. A node without a resource file sets only the last
// three; a node without a system nothing.
void bindParticleParameterCurves(CParticleSystemSceneNode& node, bool shareProcessBuffer,
                                 const SStreamDescriptor& options);

// What an animator track of a particle-system target type drives: the
// storage of `Parameter`, bound only while parameter `Condition` (when not
// negative) is 0. A negative `Parameter` binds nothing but hands the
// animator to the system.
struct SParticleTrackTarget {
    s32 Parameter;
    s32 Condition;
};

// The target of track type `code`; null for types that drive no particle
// parameter (77 to 87 among them).
const SParticleTrackTarget* getParticleTrackTarget(s32 code);

// The storage a track of type `code` writes in `system`, or null when it
// stays unbound (no such parameter, its condition not met, or type 32, which
// gives the system `animator` instead).
void* bindParticleTrack(ps::IColladaParticleSystem& system, s32 code, scene::ISceneNodeAnimator* animator);

}  // namespace tessel::collada
