#pragma once

#include <cstddef>

#include "tessel/collada/ps/CParticleSystemState.h"

namespace tessel::collada::ps {

// An inclusive range of parameter ids whose values take `Bytes` each: one
// 32-bit value or a pointer by default, 12 for three 32-bit values, 16 for
// four.
struct SParameterIdRange {
    u32 First;
    u32 Last;
    u32 Bytes = 8;
};

// A component of a particle system that answers its own parameter ids with
// slots as wide as each id's value (a number, a pointer, three or four
// 32-bit values). The components whose behaviour is not built yet keep
// their parameters here; each becomes a class with its own fields as it is.
template <const SParameterIdRange* Ranges, size_t RangeCount>
class CParticleParameterSlots : public virtual CParticleSystemState {
public:
    // The slot of `id`, or null for an id this component does not answer.
    void* getComponentParameterPointer(u32 id)
    {
        u32 offset = 0;
        for (size_t r = 0; r < RangeCount; ++r) {
            const u32 width = slotWidth(Ranges[r]);
            if (id >= Ranges[r].First && id <= Ranges[r].Last) {
                return &m_Slots[(offset + (id - Ranges[r].First) * width) / sizeof(u64)];
            }
            offset += (Ranges[r].Last - Ranges[r].First + 1) * width;
        }
        return nullptr;
    }

private:
    // Whole 8-byte words, so that every slot can hold a pointer.
    static constexpr u32 slotWidth(const SParameterIdRange& range)
    {
        return (range.Bytes + sizeof(u64) - 1) / sizeof(u64) * sizeof(u64);
    }
    static constexpr u32 slotWords()
    {
        u32 bytes = 0;
        for (size_t r = 0; r < RangeCount; ++r) {
            bytes += (Ranges[r].Last - Ranges[r].First + 1) * slotWidth(Ranges[r]);
        }
        return bytes / sizeof(u64);
    }
    u64 m_Slots[slotWords()] = {};
};

inline constexpr SParameterIdRange EmitterIds[] = {{8, 15}, {100, 100}};
inline constexpr SParameterIdRange Ids38To43[] = {{38, 43}};
inline constexpr SParameterIdRange Ids72To74[] = {{72, 74}};
inline constexpr SParameterIdRange SizeIds[] = {{16, 16, 12}, {17, 17}, {18, 20, 12}, {21, 22}, {101, 101}};
inline constexpr SParameterIdRange MotionIds[] = {{44, 46, 12}, {47, 54}, {75, 85}};
inline constexpr SParameterIdRange Id1[] = {{1, 1}};
inline constexpr SParameterIdRange Ids55To71[] = {{55, 64}, {65, 67, 12}, {68, 69}, {70, 70, 12}, {71, 71}};
// 88, the world box, is the system's own field.
inline constexpr SParameterIdRange RenderDataIds[] = {{2, 2},       {4, 4},   {86, 87},  {89, 90},
                                                      {91, 91, 12}, {92, 97}, {106, 107}};

using CParticleEmitterComponent = CParticleParameterSlots<EmitterIds, 2>;
using CParticleIds38To43Component = CParticleParameterSlots<Ids38To43, 1>;
using CParticleIds72To74Component = CParticleParameterSlots<Ids72To74, 1>;
using CParticleSizeComponent = CParticleParameterSlots<SizeIds, 5>;
using CParticleMotionComponent = CParticleParameterSlots<MotionIds, 3>;
using CParticleId1Component = CParticleParameterSlots<Id1, 1>;
using CParticleIds55To71Component = CParticleParameterSlots<Ids55To71, 5>;
using CParticleRenderDataComponent = CParticleParameterSlots<RenderDataIds, 7>;

}  // namespace tessel::collada::ps
