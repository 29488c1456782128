#pragma once

#include <cstdint>

#include "aulo/core/RecordList.h"
#include "aulo/vs/VSEventRecord.h"
#include "aulo/vs/VSSoundRecord.h"

namespace aulo::vs {

class VSEventSound;
struct VSBlockRecord;

// A one-shot event of a configuration (gear change, turbo blow-off or
// start-up) with the recordings it plays.
class VSEvent {
public:
    static constexpr int32_t kGearChange = 0;
    static constexpr int32_t kTurboDump = 1;
    static constexpr int32_t kStartup = 2;

    explicit VSEvent(const VSEventRecord& record);
    virtual ~VSEvent();
    VSEvent(const VSEvent&) = delete;
    VSEvent& operator=(const VSEvent&) = delete;

    // Takes one of the event's sounds; false when the event holds all it
    // can or memory is out.
    virtual bool AddSound(const VSSoundRecord& record) = 0;
    // Every sound rewinds and nothing plays.
    virtual void Reset();
    // Runs the event for one block; the gear-change event answers the shift
    // direction (+1 up, -1 down, 0 none), the others 0.
    virtual int32_t Process(VSBlockRecord& block) = 0;
    // Makes the sounds once the package is read; false when the event has
    // nothing to play (and is to be dropped) or memory is out.
    virtual bool FinishLoading();

    // Every sound refills its decode buffers (the update thread).
    void Refill();

    int32_t GetType() const { return mType; }
    int32_t GetId() const { return mId; }
    const char* GetName() const { return mName; }
    float GetGain() const { return mGain; }
    const RecordList<VSSoundRecord>& GetSounds() const { return mSounds; }
    const RecordList<VSEventSound*>& GetEventSounds() const { return mVoices; }
    // The voice playing (-1: none).
    int32_t GetCurrentVoice() const { return mCurrentVoice; }

protected:
    // Voices beyond `voices` are refused; the one that reaches it is added
    // twice, the second copy being the spare voice that a retriggered sound
    // switches to while the first fades out.
    bool AddVoice(const VSSoundRecord& record, int32_t voices);
    // The sounds added of the `announced` ones, without the spare voice's
    // copy.
    int32_t CountAdded(int32_t announced) const;
    // Makes `voices` voices and (with `spare`) the spare one; a package with
    // fewer sounds than it announced gets its spare voice from the last one.
    bool CreateVoices(int32_t voices, bool spare);
    // Starts the sound of `value` (a variation or a level) on a voice that
    // holds it, cutting the one playing with a fade.
    void Trigger(VSBlockRecord& block, int32_t value);
    // The state of the block when nothing was triggered, then the current
    // sound renders it.
    void Run(VSBlockRecord& block, bool triggered);

    int32_t mType;
    int32_t mId;
    char mName[32] = {};
    float mGain;
    int32_t mLastState = 0;
    bool mRestart = false;
    RecordList<VSSoundRecord> mSounds;
    RecordList<VSEventSound*> mVoices;
    // Which value each voice holds; the spare voice starts with none.
    RecordList<int32_t> mVoiceMap;
    int32_t mCurrentVoice = -1;
    int32_t mSpareVoice = 0;
};

}  // namespace aulo::vs
