#pragma once

#include "aulo/vs/VSEvent.h"

namespace aulo::vs {

// The start-up sound, which plays before the layers come in.
class VSStartupEvent : public VSEvent {
public:
    explicit VSStartupEvent(const VSEventRecord& record);

    // Keeps only the first sound.
    bool AddSound(const VSSoundRecord& record) override;

    float GetDurationSeconds() const { return mDurationSeconds; }

private:
    float mDurationSeconds;
};

}  // namespace aulo::vs
