#pragma once

#include "tessel/core/tessel_types.h"

namespace tessel::collada::ps {

class IColladaParticleSystem;

// One force acting on the live particles of a particle system. The system
// owns its forces and calls each once per update, lowest `order` first, over the
// range of its live particle pointers (each an `SParticle`).
class CPForce {
public:
    virtual ~CPForce() = default;
    virtual void apply(void* const* first, void* const* last, IColladaParticleSystem& system) = 0;

    // A system runs its forces by this key, lowest first.
    s32 order = 0;
};

using IParticleForce = CPForce;

// The wind's turbulence draws from this generator, a 15-bit linear
// congruential one of our own: the C library's range differs between
// platforms and would change the turbulence's strength with it. One state
// per thread, since systems update on several threads.
class CTurbulenceRandom {
public:
    static constexpr u32 Max = 32767;
    static void seed(u32 value) { state() = value; }
    static u32 next()
    {
        u32& s = state();
        s = s * 1103515245u + 12345u;
        return (s >> 16) & Max;
    }

private:
    static u32& state()
    {
        thread_local u32 value = 1;
        return value;
    }
};

}  // namespace tessel::collada::ps
