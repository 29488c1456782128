#pragma once

#include "aulo/vs/VSEvent.h"

namespace aulo::vs {

// The start-up sound, which plays before the layers come in.
class VSStartupEvent : public VSEvent {
public:
    explicit VSStartupEvent(const VSEventRecord& record);

    // Keeps only the first sound.
    bool AddSound(const VSSoundRecord& record) override;
    void Reset() override;
    // Starts the sound when the engine was off, and sets the block's
    // start-up record for the rest of the pass.
    int32_t Process(VSBlockRecord& block) override;

    float GetDurationSeconds() const { return mDurationSeconds; }

private:
    float mDurationSeconds;
    int32_t mPreviousRequested = 0;
};

}  // namespace aulo::vs
