#include "aulo/vs/VSLayer.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/vs/VSEnvelope.h"

namespace aulo::vs {

VSLayer::VSLayer(int32_t id, const char* name, float gain) : mId(id), mGain(gain)
{
    std::strncpy(mName, name, sizeof(mName) - 1);
}

VSLayer::~VSLayer()
{
    for (int32_t i = 0; i < mEnvelopes.Count(); ++i) {
        Delete(mEnvelopes[i]);
    }
}

VSEnvelope* VSLayer::CreateEnvelope(const char* name, int32_t input, int32_t output)
{
    VSEnvelope* envelope = AULO_NEW(VSEnvelope, name, input, output);
    if (envelope && !mEnvelopes.Append(envelope)) {
        Delete(envelope);
        return nullptr;
    }
    return envelope;
}

bool VSLayer::AddSound(const VSLayerSoundRecord& record)
{
    return mSounds.Append(record);
}

}  // namespace aulo::vs
