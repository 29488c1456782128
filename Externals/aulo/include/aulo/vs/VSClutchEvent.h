#pragma once

#include "aulo/vs/VSEvent.h"

namespace aulo::vs {

// The gear change: plays one of its variations, never one of the last few.
class VSClutchEvent : public VSEvent {
public:
    // The most variations an event holds.
    static constexpr int32_t kMaxVariations = 64;

    explicit VSClutchEvent(const VSEventRecord& record);

    bool AddSound(const VSSoundRecord& record) override { return AddVoice(record, mVariations); }
    void Reset() override;
    // Reads the block's gear.
    int32_t Process(VSBlockRecord& block) override;
    bool FinishLoading() override;

    // Whether a change from `from` to `to` plays a sound: leaving idle into
    // first gear, or any change between driving gears.
    bool Triggers(int32_t from, int32_t to) const;
    // The next variation from the bag (never one of the last H drawn).
    int32_t DrawVariation();

    int32_t GetIdleGear() const { return mIdleGear; }
    int32_t GetFirstGear() const { return mFirstGear; }
    int32_t GetVariations() const { return mVariations; }
    int32_t GetHistory() const { return mHistory; }

private:
    void FillBag();
    uint32_t NextRandom();

    int32_t mFirstGear;
    int32_t mIdleGear;
    int32_t mPreviousGear;
    int32_t mVariations;
    // At most V - 1, so that a variation always remains to draw.
    int32_t mHistory;
    int32_t mBag[kMaxVariations] = {};
    int32_t mBagCount = 0;
    // The last variations drawn, oldest first.
    int32_t mRing[kMaxVariations] = {};
    int32_t mRingRead = 0;
    int32_t mRingCount = 0;
    uint32_t mRandom;
};

}  // namespace aulo::vs
