#pragma once

#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {

// A k-d tree over the baked probes' positions, for the nearest-probe search.
// Nodes are three 32-bit words: word 0 holds the splitting axis in bits 0-1
// (3 = leaf) and a child step in bits 2-31, word 1 the split coordinate (a
// float's bits), word 2 the node's probe index. The children of the node at
// word n lie at n + 3 x step (below the split) and n + 3 x (step + 1) (above).
// A leaf whose word 0 is exactly 3 holds no probe.
class CGIProbeTree {
public:
    static constexpr u32 kLeafAxis = 3;
    static constexpr u32 kEmptyLeaf = 3;

    // The up to `capacity` nearest enabled probes within `radius` of
    // `position`, nearest first, `excluded` left out; returns their count.
    // At most 64 are kept whatever the capacity.
    // Steps or probe indices out of range end that branch or skip the probe.
    u32 findNearest(s32* indices, u32 capacity, const core::vector3df& position, f32 radius, s32 excluded) const;

    bool isEnabled(u32 probe) const;
    void setEnabled(u32 probe, bool enabled);

    std::vector<core::vector3df> Positions;
    std::vector<u32> Enabled;  // probe i is bit i mod 32 of word i / 32
    std::vector<u32> Nodes;
};

}  // namespace tessel::scene
