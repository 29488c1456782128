#pragma once

#include <cstddef>

#include "tessel/collada/ps/CParticleSystemState.h"

namespace tessel::collada::ps {

// An inclusive range of parameter ids.
struct SParameterIdRange {
    u32 First;
    u32 Last;
};

// A component of a particle system that answers its own parameter ids with
// slots wide enough for any of its values (a number, a colour or an
// animation source). The components whose behaviour is not built yet keep
// their parameters here; each becomes a class with its own fields as it is.
template <const SParameterIdRange* Ranges, size_t RangeCount>
class CParticleParameterSlots : public virtual CParticleSystemState {
public:
    // The slot of `id`, or null for an id this component does not answer.
    void* getComponentParameterPointer(u32 id)
    {
        u32 slot = 0;
        for (size_t r = 0; r < RangeCount; ++r) {
            if (id >= Ranges[r].First && id <= Ranges[r].Last) {
                return &m_Slots[slot + id - Ranges[r].First];
            }
            slot += Ranges[r].Last - Ranges[r].First + 1;
        }
        return nullptr;
    }

private:
    static constexpr u32 slotCount()
    {
        u32 count = 0;
        for (size_t r = 0; r < RangeCount; ++r) {
            count += Ranges[r].Last - Ranges[r].First + 1;
        }
        return count;
    }
    u64 m_Slots[slotCount()] = {};
};

inline constexpr SParameterIdRange EmitterIds[] = {{8, 15}, {100, 100}};
inline constexpr SParameterIdRange Ids38To43[] = {{38, 43}};
inline constexpr SParameterIdRange Ids72To74[] = {{72, 74}};
inline constexpr SParameterIdRange SizeIds[] = {{16, 22}, {101, 101}};
inline constexpr SParameterIdRange MotionIds[] = {{44, 54}, {75, 85}};
inline constexpr SParameterIdRange Id1[] = {{1, 1}};
inline constexpr SParameterIdRange Ids55To71[] = {{55, 71}};
inline constexpr SParameterIdRange RenderDataIds[] = {{2, 2}, {4, 4}, {86, 97}, {106, 107}};

using CParticleEmitterComponent = CParticleParameterSlots<EmitterIds, 2>;
using CParticleIds38To43Component = CParticleParameterSlots<Ids38To43, 1>;
using CParticleIds72To74Component = CParticleParameterSlots<Ids72To74, 1>;
using CParticleSizeComponent = CParticleParameterSlots<SizeIds, 2>;
using CParticleMotionComponent = CParticleParameterSlots<MotionIds, 2>;
using CParticleId1Component = CParticleParameterSlots<Id1, 1>;
using CParticleIds55To71Component = CParticleParameterSlots<Ids55To71, 1>;
using CParticleRenderDataComponent = CParticleParameterSlots<RenderDataIds, 4>;

}  // namespace tessel::collada::ps
