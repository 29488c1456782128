#pragma once

#include <boost/random/linear_congruential.hpp>
#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace tessel::collada::ps {

// A system's own random source: the 48-bit linear congruential engine of
// drand48, so that two systems seeded alike draw the same particles on
// every platform.
struct SRandomGenerator {
    explicit SRandomGenerator(s32 value = 123456789) : seed(value), engine(value) {}

    // 0 up to 2^31 - 1: the 31 high bits of the next 48-bit state.
    u32 next31() { return static_cast<u32>(engine()); }
    // 0 up to and including 1.
    f32 uniform01() { return static_cast<f32>(static_cast<f64>(next31()) * factor); }
    f32 uniform(f32 a, f32 b) { return a + (b - a) * uniform01(); }
    s32 uniformInt(s32 a, s32 b)
    {
        return static_cast<s32>(uniform01() * static_cast<f32>(b - a) + static_cast<f32>(a));
    }
    // Three draws u1, u2, u3 in this order, as (u3, u2, u1).
    core::vector3df randomVector()
    {
        const f32 u1 = uniform01();
        const f32 u2 = uniform01();
        const f32 u3 = uniform01();
        return {u3, u2, u1};
    }
    // Starts the engine again from `seed`; a stored 0 picks rand() + 1, so
    // 0 never reaches the engine. The stored seed keeps its value.
    void reseed();
    // The engine's 48-bit state (for comparisons).
    u64 getState() const;
    void setSeed(s32 value)
    {
        seed = value;
        engine.seed(value);
    }

    s32 seed;
    boost::random::rand48 engine;
    f64 factor = 1.0 / 2147483647.0;
};

// The process-wide table of smooth noise: 2000 samples of a closed cubic
// curve through 200 random control values, scaled into [0, 1]. Built once,
// never freed.
class CParticleNoiseTable {
public:
    static constexpr s32 Size = 2000;
    static constexpr s32 ControlCount = 200;

    // Builds the table when it is empty; thread-safe, runs the build once.
    static void build();
    static const std::vector<f32>& get();
    // The linear blend between the two samples around `c` (sample units);
    // the cell index wraps into the table, negative ones included.
    static f32 sample(f32 c);
};

}  // namespace tessel::collada::ps
