#pragma once

#include "aulo/vs/VSEvent.h"

namespace aulo::vs {

// The turbo blow-off: plays the recording of the level the lost boost falls
// in.
class VSTurboDumpEvent : public VSEvent {
public:
    explicit VSTurboDumpEvent(const VSEventRecord& record);

    bool AddSound(const VSSoundRecord& record) override { return AddVoice(record, mLevels); }

    int32_t GetLevels() const { return mLevels; }
    // Boundaries 0 to L of the level bands.
    const float* GetBoundaries() const { return mBoundaries; }
    int32_t GetBoostLayerId() const { return mBoostLayerId; }
    float GetThreshold() const { return mThreshold; }
    float GetMinimumDrop() const { return mMinimumDrop; }

private:
    // At most one less than the boundaries read (L + 1 are used).
    int32_t mLevels;
    float mBoundaries[VSEventRecord::kMaxBoundaries] = {};
    int32_t mBoostLayerId;
    float mThreshold;
    float mMinimumDrop;
};

}  // namespace aulo::vs
