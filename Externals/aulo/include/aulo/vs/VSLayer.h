#pragma once

#include <cstdint>

#include "aulo/core/RecordList.h"
#include "aulo/vs/VSSoundRecord.h"

namespace aulo::vs {

class VSEnvelope;

// One RPM layer of a configuration: its gain, its envelopes and the looping
// sounds that cover its RPM ranges.
class VSLayer {
public:
    VSLayer(int32_t id, const char* name, float gain);
    ~VSLayer();
    VSLayer(const VSLayer&) = delete;
    VSLayer& operator=(const VSLayer&) = delete;

    // A new envelope attached to the layer; null when memory is out.
    VSEnvelope* CreateEnvelope(const char* name, int32_t input, int32_t output);
    // Keeps the sound's record; false when memory is out.
    bool AddSound(const VSLayerSoundRecord& record);

    int32_t GetId() const { return mId; }
    const char* GetName() const { return mName; }
    float GetGain() const { return mGain; }
    // Room above the recordings' own pitch that the decode buffers allow:
    // 1.04 times the largest value of each pitch envelope.
    float GetPitchHeadroom() const { return mPitchHeadroom; }
    void ScalePitchHeadroom(float factor) { mPitchHeadroom *= factor; }
    bool GetWobble() const { return mWobble; }
    void SetWobble(bool wobble) { mWobble = wobble; }
    const RecordList<VSEnvelope*>& GetEnvelopes() const { return mEnvelopes; }
    const RecordList<VSLayerSoundRecord>& GetSounds() const { return mSounds; }

private:
    char mName[32] = {};
    int32_t mId;
    float mGain;
    float mPitchHeadroom = 1.04f;
    bool mWobble = false;
    RecordList<VSLayerSoundRecord> mSounds;
    RecordList<VSEnvelope*> mEnvelopes;
};

}  // namespace aulo::vs
