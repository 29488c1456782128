/*
 * Gives access to the colour model's parameters by numeric id and hands out atlas tiles in
 * sequence. The pointers are untyped and lead straight to the members, so a caller must know the
 * type behind each id and handle null for an unknown one.
 */
#include "tessel/collada/ps/CParticleColorComponent.h"

namespace tessel::collada::ps {

void* CParticleColorModel::getComponentParameterPointer(u32 id)
{
    switch (id) {
    case 23:
        return &textureTransformTrack;
    case 24:
        return &textureTransformPeriod;
    case 25:
        return &colorTrack;
    case 26:
        return &colorPeriod;
    case 27:
        return &baseColor;
    case 28:
        return hsvaVariation;
    case 29:
        return hsvaNoiseFrequency;
    case 30:
        return customAttributeStart;
    case 31:
        return &customAttributeTrack;
    case 32:
        return &customAttributeAnimated;
    case 33:
        return &atlasColumns;
    case 34:
        return &atlasRows;
    case 35:
        return &atlasFrameMode;
    case 36:
        return &flipUMode;
    case 37:
        return &flipVMode;
    default:
        return nullptr;
    }
}

s32 CParticleColorModel::nextTile()
{
    const s64 cells = static_cast<s64>(atlasColumns < 1 ? 1 : atlasColumns) * (atlasRows < 1 ? 1 : atlasRows);
    // The second remainder keeps the tile in range for a negative counter: with 4 cells, -1 gives
    // -1, then 3.
    const auto tile = static_cast<s32>((static_cast<s64>(atlasFrameCounter) % cells + cells) % cells);
    // Restarting at 0 avoids signed overflow.
    atlasFrameCounter = atlasFrameCounter == 0x7fffffff ? 0 : atlasFrameCounter + 1;
    return tile;
}

}  // namespace tessel::collada::ps
