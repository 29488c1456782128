#pragma once

#include <limits>
#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace zkf {
class Mutex;
}

namespace tessel::collada::ps {
class IParticleEmitterShape;
}

namespace tessel::core {

inline constexpr f32 INFINITY_f32 = std::numeric_limits<f32>::infinity();
inline constexpr vector3df INFINITY_vector3df(INFINITY_f32, INFINITY_f32, INFINITY_f32);

// Direction tables of the parametric animation controllers, which only
// read them.
inline constexpr u32 DIRECTION_TABLE_SIZE = 8;

namespace detail {
// 1/sqrt(3) and 1/sqrt(2), the lengths that normalise the table entries.
inline constexpr f32 INV_SQRT3_f32 = 0.57735026918962576451f;
inline constexpr f32 INV_SQRT2_f32 = 0.70710678118654752440f;
}  // namespace detail

// The cube's corners, x varying slowest and z fastest, each normalised.
inline constexpr vector3df CUBE_CORNER_DIRECTIONS[DIRECTION_TABLE_SIZE] = {
#define TESSEL_CUBE_CORNER(x, y, z) \
    vector3df(x* detail::INV_SQRT3_f32, y* detail::INV_SQRT3_f32, z* detail::INV_SQRT3_f32)
    TESSEL_CUBE_CORNER(-1, -1, -1), TESSEL_CUBE_CORNER(-1, -1, 1), TESSEL_CUBE_CORNER(-1, 1, -1),
    TESSEL_CUBE_CORNER(-1, 1, 1),   TESSEL_CUBE_CORNER(1, -1, -1), TESSEL_CUBE_CORNER(1, -1, 1),
    TESSEL_CUBE_CORNER(1, 1, -1),   TESSEL_CUBE_CORNER(1, 1, 1),
#undef TESSEL_CUBE_CORNER
};

// (0, 1, z) for each corner, normalised.
inline constexpr vector3df UPWARD_COMPANION_DIRECTIONS[DIRECTION_TABLE_SIZE] = {
#define TESSEL_UPWARD(z) vector3df(0.0f, detail::INV_SQRT2_f32, z* detail::INV_SQRT2_f32)
    TESSEL_UPWARD(-1), TESSEL_UPWARD(1), TESSEL_UPWARD(1), TESSEL_UPWARD(-1),
    TESSEL_UPWARD(-1), TESSEL_UPWARD(1), TESSEL_UPWARD(1), TESSEL_UPWARD(-1),
#undef TESSEL_UPWARD
};

// Corner i x upward companion i; not normalised.
inline constexpr vector3df SIDE_DIRECTIONS[DIRECTION_TABLE_SIZE] = {
#define TESSEL_SIDE(i) CUBE_CORNER_DIRECTIONS[i].crossProduct(UPWARD_COMPANION_DIRECTIONS[i])
    TESSEL_SIDE(0), TESSEL_SIDE(1), TESSEL_SIDE(2), TESSEL_SIDE(3),
    TESSEL_SIDE(4), TESSEL_SIDE(5), TESSEL_SIDE(6), TESSEL_SIDE(7),
#undef TESSEL_SIDE
};

// Directions particles are emitted along: all zero until the particle-system
// manager fills them with random unit vectors when it is created, on the
// main thread before any system emits.
inline constexpr u32 EMISSION_DIRECTION_COUNT = 10000;
vector3df* getEmissionDirections();

// The list of the particle emitters: constant-initialised (empty) before
// any static constructor or engine thread runs, freed at exit. Nothing
// registers in it yet; whoever does takes its own lock.
std::vector<collada::ps::IParticleEmitterShape*>& getParticleEmitters();

// The one lock under which Collada meshes load a geometry's block and make
// its hardware buffers and kept mesh buffers. A static object, constructed
// before main, so it exists before the first engine thread can build a mesh.
zkf::Mutex& getGeometryCreationMutex();
// The same for the morphing meshes' morph blocks and for the skinned
// meshes' skin blocks and skin vertex buffers.
zkf::Mutex& getMorphCreationMutex();
zkf::Mutex& getSkinCreationMutex();

// Which target types of animation channels may share one track: a row of
// TARGET_TYPE_COUNT bits per type already holding a track, bit n set when a
// channel of type n may join it. Filled by its static initialiser, before
// any engine thread starts; read-only afterwards.
inline constexpr u32 TARGET_TYPE_COUNT = 120;
inline constexpr u32 TARGET_TYPE_ROW_WORDS = (TARGET_TYPE_COUNT + 31) / 32;
// The row of `existing`; null for a type outside [0, TARGET_TYPE_COUNT).
const u32* getTargetTypeCompatibilityRow(s32 existing);
// False when either type lies outside [0, TARGET_TYPE_COUNT): types come
// from files and are never trusted to index the table.
bool isTargetTypeCompatible(s32 existing, s32 added);

}  // namespace tessel::core
