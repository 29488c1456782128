#pragma once

#include "aulo/vs/VSSound.h"

namespace aulo::vs {

// A recording of a gear-change, turbo or start-up event.
class VSEventSound : public VSSound {
public:
    explicit VSEventSound(const VSSoundRecord& record) : VSSound(record) {}

    // Rewinds and forgets that a previous sound was cut for this one.
    void Reset() override
    {
        VSSound::Reset();
        mRestart = false;
    }
};

}  // namespace aulo::vs
