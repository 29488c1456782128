#pragma once

#include "tessel/collada/ps/CParticleSystemCore.h"
#include "tessel/video/SColor.h"

namespace tessel::collada::ps {

// The colour stages of a particle system (ids 23 to 37): the colour, its
// curves, the texture transform and the grid of atlas frames that particles
// can be handed one after the other.
class CParticleColorModel : public virtual CParticleSystemCore {
public:
    // The field of `id`, or null for an id outside 23..37. Not the shared
    // state's virtual lookup, which the assembled system answers: the
    // system asks each part in turn through this one.
    void* getComponentParameterPointer(u32 id);

    void initPColor(u32 first);
    void applyPColor();

    // A restarted system hands out the atlas frames from the first again.
    void resetTileCounter() { atlasFrameCounter = 0; }
    s32 getTileCounter() const { return atlasFrameCounter; }
    // The next frame of a grid of `atlasColumns` x `atlasRows` frames,
    // counts below 1 read as 1.
    s32 nextTile();

    SParticleTrack textureTransformTrack = nullptr;          // 23
    f32 textureTransformPeriod = 0.0f;                       // 24
    SParticleTrack colorTrack = nullptr;                     // 25
    f32 colorPeriod = 0.0f;                                  // 26
    video::SColor baseColor{255, 255, 255, 255};             // 27
    f32 hsvaVariation[4] = {0.0f, 0.0f, 0.0f, 0.0f};         // 28
    f32 hsvaNoiseFrequency[4] = {0.0f, 0.0f, 0.0f, 0.0f};    // 29
    f32 customAttributeStart[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // 30
    SParticleTrack customAttributeTrack = nullptr;           // 31
    bool customAttributeAnimated = false;                    // 32
    // Zero bytes after 32: bindings test it as a whole word.
    u8 customAttributeAnimatedRest[3] = {};
    s32 atlasColumns = 1;    // 33
    s32 atlasRows = 1;       // 34
    s32 atlasFrameMode = 0;  // 35
    s32 flipUMode = 0;       // 36
    s32 flipVMode = 0;       // 37
    s32 atlasFrameCounter = 0;
};

// The older name of the colour part.
using CParticleColorComponent = CParticleColorModel;

}  // namespace tessel::collada::ps
