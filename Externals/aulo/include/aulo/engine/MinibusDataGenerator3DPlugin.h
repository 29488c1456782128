#pragma once

#include "aulo/engine/BiquadFilter.h"
#include "aulo/engine/Emitter3DMotion.h"
#include "aulo/engine/Emitter3DParams.h"
#include "aulo/engine/Listener3DParams.h"
#include "aulo/engine/MinibusDataGeneratorPlugin.h"

namespace aulo {

// A plug-in that carries the 3D description of its one sound source and of
// the listener it is heard by. The accessors copy whole blocks; a subclass
// that renders on the mixer thread guards them with its own lock.
class MinibusDataGenerator3DPlugin : public MinibusDataGeneratorPlugin {
public:
    virtual void GetEmitterParams(Emitter3DParams* out);
    virtual void GetListener(Listener3DParams* out);
    virtual void GetEmitterMotion(Emitter3DMotion* out);
    virtual void SetEmitterParams(const Emitter3DParams* params);
    virtual void SetListener(const Listener3DParams* listener);
    virtual void SetEmitterMotion(const Emitter3DMotion* motion);

protected:
    static_assert(sizeof(Emitter3DParams) == 28 && sizeof(Listener3DParams) == 48 && sizeof(Emitter3DMotion) == 36,
                  "the blocks are exchanged whole with the game");

    Emitter3DParams mEmitterParams;
    Listener3DParams mListener;
    Emitter3DMotion mEmitterMotion;
    // Left cue, right cue, left band-pass, right band-pass of the
    // spatialised output.
    BiquadFilter mFilters[4];
};

}  // namespace aulo
