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

    int32_t GetIdleGear() const { return mIdleGear; }
    int32_t GetFirstGear() const { return mFirstGear; }
    int32_t GetVariations() const { return mVariations; }
    int32_t GetHistory() const { return mHistory; }

private:
    int32_t mFirstGear;
    int32_t mIdleGear;
    int32_t mVariations;
    // At most V - 1, so that a variation always remains to draw.
    int32_t mHistory;
};

}  // namespace aulo::vs
