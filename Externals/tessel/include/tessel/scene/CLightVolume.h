#pragma once

#include <vector>

#include "tessel/core/tessel_types.h"
#include "tessel/core/vector3d.h"
#include "tessel/scene/SLightVolumeSample.h"

namespace tessel::scene {

// An axis-aligned box of the world filled with a regular grid of baked
// lighting samples, one grid per layer.
class CLightVolume {
public:
    // Sample (x, y, z) of a grid sits at index x + (y + z x ny) x nx.
    std::vector<std::vector<SLightVolumeSample>> Grids;
    core::vector3df Minimum;
    core::vector3df Maximum;
    core::vector3df CellSize;
    u32 NX = 0;
    u32 NY = 0;
    u32 NZ = 0;
    f32 FalloffDistance = 0;

    // Minimum <= position <= Maximum on every axis: the faces are inside.
    bool contains(const core::vector3df& position) const;
    // The length of the per-axis excess over the box; 0 inside.
    f32 getDistance(const core::vector3df& position) const;
    // The trilinear sample at `position` (clamped into the box) of `layer`.
    // A layer the volume lacks, or a grid smaller than its size says, is
    // reported and gives the zero sample.
    void sample(SLightVolumeSample& out, const core::vector3df& position, u32 layer) const;

private:
    const SLightVolumeSample& cell(const std::vector<SLightVolumeSample>& grid, s64 x, s64 y, s64 z) const;
};

}  // namespace tessel::scene
