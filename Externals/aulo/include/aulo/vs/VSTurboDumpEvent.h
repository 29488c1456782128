#pragma once

#include "aulo/vs/VSEnvelope.h"
#include "aulo/vs/VSEvent.h"

namespace aulo::vs {

// The turbo blow-off: plays the recording of the level the lost boost falls
// in.
class VSTurboDumpEvent : public VSEvent {
public:
    explicit VSTurboDumpEvent(const VSEventRecord& record);

    bool AddSound(const VSSoundRecord& record) override { return AddVoice(record, mLevels); }
    void Reset() override;
    // Reads the block's rpm and load.
    int32_t Process(VSBlockRecord& block) override;
    bool FinishLoading() override;

    // Takes copies of the boost layer's RPM and load gain envelopes; false
    // when memory is out. Without both the event never triggers.
    bool SetBoostEnvelopes(const VSEnvelope& rpm, const VSEnvelope& load);
    bool HasBoost() const { return mHasBoost; }
    // The boost at an rpm and load.
    float Boost(int32_t rpm, float load) const;
    // The sound level a lost boost plays.
    int32_t LevelOf(float previousBoost) const;

    int32_t GetLevels() const { return mLevels; }
    // Boundaries 0 to L of the level bands.
    const float* GetBoundaries() const { return mBoundaries; }
    int32_t GetBoostLayerId() const { return mBoostLayerId; }
    float GetThreshold() const { return mThreshold; }
    float GetMinimumDrop() const { return mMinimumDrop; }

private:
    // At most one less than the boundaries read (L + 1 are used).
    int32_t mLevels;
    // The levels that have a sound.
    int32_t mVoiceLevels = 0;
    float mBoundaries[VSEventRecord::kMaxBoundaries] = {};
    int32_t mBoostLayerId;
    float mThreshold;
    float mMinimumDrop;
    float mPreviousBoost = 0.0f;
    float mPreviousLoad = 0.5f;
    int32_t mPreviousRpm = 0;
    bool mHasBoost = false;
    VSEnvelope mRpmBoost{"", VSEnvelope::kInputRpm, VSEnvelope::kOutputGain};
    VSEnvelope mLoadBoost{"", VSEnvelope::kInputLoad, VSEnvelope::kOutputGain};
};

}  // namespace aulo::vs
