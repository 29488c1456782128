/*
 * Stores the 3D settings of a generator: emitter parameters, emitter motion and listener. Each
 * setter copies a whole struct in and each getter copies one out, so no pointer of the caller is
 * kept, and a null pointer is ignored.
 */
#include "aulo/engine/MinibusDataGenerator3DPlugin.h"

#include <cstring>

namespace aulo {

void MinibusDataGenerator3DPlugin::GetEmitterParams(Emitter3DParams* out)
{
    if (out) {
        // A plain byte copy, as in the other accessors, so these structs must stay trivially
        // copyable.
        std::memcpy(out, &mEmitterParams, sizeof(mEmitterParams));
    }
}

void MinibusDataGenerator3DPlugin::GetListener(Listener3DParams* out)
{
    if (out) {
        std::memcpy(out, &mListener, sizeof(mListener));
    }
}

void MinibusDataGenerator3DPlugin::GetEmitterMotion(Emitter3DMotion* out)
{
    if (out) {
        std::memcpy(out, &mEmitterMotion, sizeof(mEmitterMotion));
    }
}

void MinibusDataGenerator3DPlugin::SetEmitterParams(const Emitter3DParams* params)
{
    if (params) {
        std::memcpy(&mEmitterParams, params, sizeof(mEmitterParams));
    }
}

void MinibusDataGenerator3DPlugin::SetListener(const Listener3DParams* listener)
{
    if (listener) {
        std::memcpy(&mListener, listener, sizeof(mListener));
    }
}

void MinibusDataGenerator3DPlugin::SetEmitterMotion(const Emitter3DMotion* motion)
{
    if (motion) {
        std::memcpy(&mEmitterMotion, motion, sizeof(mEmitterMotion));
    }
}

}  // namespace aulo
