#include "tessel/core/EngineStatics.h"

#include <initializer_list>

#include "zkf/core/Mutex.h"

namespace tessel::core {

namespace {
// Constant-initialised (zero), so it holds its contents before any static
// constructor can read it.
constinit vector3df gEmissionDirections[EMISSION_DIRECTION_COUNT];
constinit std::vector<collada::ps::IParticleEmitterShape*> gParticleEmitters;
zkf::Mutex gGeometryCreationMutex(false);
zkf::Mutex gMorphCreationMutex(false);
zkf::Mutex gSkinCreationMutex(false);

// Types that animate the same value in different forms (position parts,
// scale parts, colours, material parameter components...) share a track.
// Rotations 5, 6, 8 and 9 may join a track of 7, but 7 joins only its own.
struct STargetTypeCompatibility {
    u32 rows[TARGET_TYPE_COUNT][TARGET_TYPE_ROW_WORDS] = {};

    constexpr void relate(u32 existing, u32 added) { rows[existing][added / 32] |= 1u << (added % 32); }
    constexpr void group(std::initializer_list<u32> types)
    {
        for (u32 a : types) {
            for (u32 b : types) {
                relate(a, b);
            }
        }
    }

    constexpr STargetTypeCompatibility()
    {
        for (u32 t = 0; t < TARGET_TYPE_COUNT; ++t) {
            relate(t, t);
        }
        group({1, 2, 3, 4});
        group({10, 11, 12, 13});
        group({25, 26, 27, 28, 29});
        group({99, 100, 101, 102, 103});
        group({104, 105, 106, 107, 108});
        group({109, 110, 111, 112, 113});
        group({115, 116, 117, 118, 119});
        group({5, 6, 8, 9});
        for (u32 t : {5u, 6u, 8u, 9u}) {
            relate(t, 7);
        }
    }
};

// Built at compile time, so it holds its contents before any static
// constructor or thread can read it.
constinit const STargetTypeCompatibility gTargetTypeCompatibility;

}  // namespace

const u32* getTargetTypeCompatibilityRow(s32 existing)
{
    if (existing < 0 || existing >= static_cast<s32>(TARGET_TYPE_COUNT)) {
        return nullptr;
    }
    return gTargetTypeCompatibility.rows[existing];
}

bool isTargetTypeCompatible(s32 existing, s32 added)
{
    const u32* row = getTargetTypeCompatibilityRow(existing);
    if (row == nullptr || added < 0 || added >= static_cast<s32>(TARGET_TYPE_COUNT)) {
        return false;
    }
    return (row[added / 32] >> (added % 32) & 1u) != 0;
}

vector3df* getEmissionDirections()
{
    return gEmissionDirections;
}

std::vector<collada::ps::IParticleEmitterShape*>& getParticleEmitters()
{
    return gParticleEmitters;
}

zkf::Mutex& getGeometryCreationMutex()
{
    return gGeometryCreationMutex;
}

zkf::Mutex& getMorphCreationMutex()
{
    return gMorphCreationMutex;
}

zkf::Mutex& getSkinCreationMutex()
{
    return gSkinCreationMutex;
}

}  // namespace tessel::core
