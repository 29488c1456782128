#pragma once

#include <vector>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"

namespace tessel::collada {

class CAnimationTrackSet;

// One bit per track of a track set, all clear at first.
class CTrackBitMask : public IReferenceCounted {
public:
    explicit CTrackBitMask(const CAnimationTrackSet& trackSet);

    s32 getSize() const { return m_Size; }
    void setBit(s32 track) { m_Words[static_cast<size_t>(track) / 32] |= 1u << (track % 32); }
    void clearBit(s32 track) { m_Words[static_cast<size_t>(track) / 32] &= ~(1u << (track % 32)); }
    bool testBit(s32 track) const { return (m_Words[static_cast<size_t>(track) / 32] >> (track % 32) & 1u) != 0; }

private:
    s32 m_Size;
    std::vector<u32> m_Words;
};

}  // namespace tessel::collada
