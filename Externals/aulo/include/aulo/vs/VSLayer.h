#pragma once

#include <cstdint>

#include "aulo/core/RecordList.h"
#include "aulo/vs/VSSoundRecord.h"

namespace aulo::vs {

class VSEnvelope;
class VSLayerSound;
struct VSBlockRecord;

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
    // Keeps the sound's record; false when memory is out, and for a sound
    // that follows the RPM from a reference of 0 (it would divide by it).
    bool AddSound(const VSLayerSoundRecord& record);
    // Makes the sounds of the records kept; false when memory is out.
    bool CreateSounds();

    // Sets the gain and pitch of every sound from the envelopes and lets
    // them render the block.
    void Process(const VSBlockRecord& block);
    // Every sound refills its decode buffers (the update thread).
    void Refill();
    // Every sound rewinds.
    void Reset();
    // The gain and the pitch factor of the envelopes at an rpm and load.
    void Evaluate(int32_t rpm, float load, float& gain, float& pitch) const;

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
    const RecordList<VSLayerSound*>& GetLayerSounds() const { return mLayerSounds; }

private:
    char mName[32] = {};
    int32_t mId;
    float mGain;
    float mPitchHeadroom = 1.04f;
    bool mWobble = false;
    int32_t mLastState = 0;
    RecordList<VSLayerSound*> mLayerSounds;
    RecordList<VSLayerSoundRecord> mSounds;
    RecordList<VSEnvelope*> mEnvelopes;
};

}  // namespace aulo::vs
