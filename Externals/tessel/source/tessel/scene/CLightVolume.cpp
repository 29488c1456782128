#include "tessel/scene/CLightVolume.h"

#include <algorithm>
#include <cmath>

#include "zkf/core/Assert.h"

namespace tessel::scene {

namespace {

// The grid coordinate of `value` along one axis: its whole cell and the
// fraction into it. A box or cell of no size keeps the first cell, and
// nothing that is not a number reaches the integer conversion.
void gridCoordinate(f32 value, f32 minimum, f32 cellSize, u32 count, s64& whole, f32& fraction)
{
    const f32 r = cellSize > 0.0f ? (value - minimum) / cellSize : 0.0f;
    if (!(r > 0.0f)) {
        whole = 0;
        fraction = 0.0f;
        return;
    }
    const f32 limit = static_cast<f32>(count);
    if (r >= limit) {
        whole = count;
        fraction = 0.0f;
        return;
    }
    whole = static_cast<s64>(r);
    fraction = r - static_cast<f32>(whole);
}

}  // namespace

bool CLightVolume::contains(const core::vector3df& position) const
{
    for (u32 axis = 0; axis < 3; ++axis) {
        if (!(Minimum[axis] <= position[axis] && position[axis] <= Maximum[axis])) {
            return false;
        }
    }
    return true;
}

f32 CLightVolume::getDistance(const core::vector3df& position) const
{
    core::vector3df excess;
    for (u32 axis = 0; axis < 3; ++axis) {
        if (position[axis] < Minimum[axis]) {
            excess[axis] = Minimum[axis] - position[axis];
        } else if (position[axis] > Maximum[axis]) {
            excess[axis] = position[axis] - Maximum[axis];
        }
    }
    return excess.getLength();
}

const SLightVolumeSample& CLightVolume::cell(const std::vector<SLightVolumeSample>& grid, s64 x, s64 y, s64 z) const
{
    // Indices past either side repeat the edge cell.
    x = std::clamp<s64>(x, 0, static_cast<s64>(NX) - 1);
    y = std::clamp<s64>(y, 0, static_cast<s64>(NY) - 1);
    z = std::clamp<s64>(z, 0, static_cast<s64>(NZ) - 1);
    return grid[static_cast<size_t>(x + (y + z * NY) * NX)];
}

void CLightVolume::sample(SLightVolumeSample& out, const core::vector3df& position, u32 layer) const
{
    const u64 cellCount = static_cast<u64>(NX) * NY * NZ;
    const bool usable = layer < Grids.size() && cellCount != 0 && Grids[layer].size() >= cellCount;
    ZKF_ASSERT_MSG(usable, "light volume layer %u missing or smaller than its %ux%ux%u grid", layer, NX, NY, NZ);
    if (!usable) {
        out.clear();
        return;
    }
    const std::vector<SLightVolumeSample>& grid = Grids[layer];
    core::vector3df p;
    for (u32 axis = 0; axis < 3; ++axis) {
        p[axis] = std::clamp(position[axis], Minimum[axis], std::max(Minimum[axis], Maximum[axis]));
    }
    s64 i, j, k;
    f32 fx, fy, fz;
    gridCoordinate(p.X, Minimum.X, CellSize.X, NX, i, fx);
    gridCoordinate(p.Y, Minimum.Y, CellSize.Y, NY, j, fy);
    gridCoordinate(p.Z, Minimum.Z, CellSize.Z, NZ, k, fz);

    // Along z for the four (x, y) corners, then along y, then along x.
    SLightVolumeSample alongZ[2][2];
    for (s64 dx = 0; dx < 2; ++dx) {
        for (s64 dy = 0; dy < 2; ++dy) {
            alongZ[dx][dy] =
                SLightVolumeSample::lerp(cell(grid, i + dx, j + dy, k), cell(grid, i + dx, j + dy, k + 1), fz);
        }
    }
    const SLightVolumeSample lowX = SLightVolumeSample::lerp(alongZ[0][0], alongZ[0][1], fy);
    const SLightVolumeSample highX = SLightVolumeSample::lerp(alongZ[1][0], alongZ[1][1], fy);
    out = SLightVolumeSample::lerp(lowX, highX, fx);
}

}  // namespace tessel::scene
