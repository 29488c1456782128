#pragma once

#include <vector>

#include "tessel/core/aabbox3d.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

namespace tessel::scene {

// One square piece of a terrain with its own level of detail.
struct SPatch {
    // -1: not drawn this frame.
    s32 currentLOD = -1;
    core::aabbox3df boundingBox{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
    core::vector3df center;
    // Null at the terrain border.
    SPatch* top = nullptr;
    SPatch* bottom = nullptr;
    SPatch* right = nullptr;
    SPatch* left = nullptr;
};

// The grid, transform and patches of a heightmap terrain.
struct STerrainData {
    // Vertices per side of the grid.
    u32 size = 0;
    core::vector3df position;
    core::quaternion rotation;
    core::vector3df rotationPivot;
    core::vector3df scale{1, 1, 1};
    core::vector3df center;
    // Vertices per patch side, and quads per patch side.
    u32 patchSize = 0;
    u32 calcPatchSize = 0;
    // Patches per side.
    u32 patchCount = 0;
    u32 maxLOD = 0;
    core::aabbox3df boundingBox{99999.9f, 99999.9f, 99999.9f, -99999.9f, -99999.9f, -99999.9f};
    // Squared distances from which each level applies.
    std::vector<f64> LODDistanceThreshold;
    // patchCount x patchCount, grid x major.
    std::vector<SPatch> patches;
};

}  // namespace tessel::scene
