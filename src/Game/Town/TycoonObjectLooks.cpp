// The town object's grid arithmetic and its looks: the lightmap channel of
// its rotation, the selection outline band, the darkness and the snapshot
// of its materials' techniques.
#include <cmath>

#include "Game/Town/TycoonObject.h"

tessel::core::vector3df TycoonObject::SnapToHalfTile(const tessel::core::vector3df& v)
{
    const auto snap = [](float c) { return static_cast<float>(std::trunc(c * 2.0f)) * 0.5f; };
    return {snap(v.X), snap(v.Y), snap(v.Z)};
}

tessel::core::vector3df TycoonObject::GridToWorld(const tessel::core::vector3df& grid)
{
    return grid * kCellUnits;
}

tessel::core::vector3df TycoonObject::WorldToGrid(const tessel::core::vector3df& world)
{
    return SnapToHalfTile(world * 0.0033333f);
}

bool TycoonObject::Overlaps(const TycoonObject& /*other*/) const
{
    return false;
}

bool TycoonObject::SharesEdgeWith(const TycoonObject& /*other*/) const
{
    return false;
}

bool TycoonObject::TouchesCornerOf(const TycoonObject& /*other*/) const
{
    return false;
}

void TycoonObject::SaveMaterialTechniques() {}

void TycoonObject::RestoreMaterialTechniques() {}

void TycoonObject::RestoreMaterialEffect() {}

void TycoonObject::ApplyLightmapChannel() {}
