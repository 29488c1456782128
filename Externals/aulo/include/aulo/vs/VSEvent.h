#pragma once

#include <cstdint>

#include "aulo/core/RecordList.h"
#include "aulo/vs/VSEventRecord.h"
#include "aulo/vs/VSSoundRecord.h"

namespace aulo::vs {

// A one-shot event of a configuration (gear change, turbo blow-off or
// start-up) with the recordings it plays.
class VSEvent {
public:
    static constexpr int32_t kGearChange = 0;
    static constexpr int32_t kTurboDump = 1;
    static constexpr int32_t kStartup = 2;

    explicit VSEvent(const VSEventRecord& record);
    virtual ~VSEvent() = default;
    VSEvent(const VSEvent&) = delete;
    VSEvent& operator=(const VSEvent&) = delete;

    // Takes one of the event's sounds; false when the event holds all it
    // can or memory is out.
    virtual bool AddSound(const VSSoundRecord& record) = 0;

    int32_t GetType() const { return mType; }
    int32_t GetId() const { return mId; }
    const char* GetName() const { return mName; }
    float GetGain() const { return mGain; }
    const RecordList<VSSoundRecord>& GetSounds() const { return mSounds; }

protected:
    // Voices beyond `voices` are refused; the one that reaches it is added
    // twice, the second copy being the spare voice that a retriggered sound
    // switches to while the first fades out.
    bool AddVoice(const VSSoundRecord& record, int32_t voices);

    int32_t mType;
    int32_t mId;
    char mName[32] = {};
    float mGain;
    bool mRestart = false;
    RecordList<VSSoundRecord> mSounds;
};

}  // namespace aulo::vs
