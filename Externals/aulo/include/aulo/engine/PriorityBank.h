#pragma once

#include <cstdint>

#include "aulo/core/RecordList.h"
#include "aulo/engine/PriorityBankElement.h"

namespace aulo {

class EmitterObj;
struct PriorityBankParams;

// A limit on how many emitters play at once, and which one gives way when
// the bank is full. An emitter holds a place in its own bank and in every
// ancestor, where it is listed with the child bank it came through. Only the
// bank manager calls this, under its mutex; the emitters' admitted flags
// change here and nowhere else.
class PriorityBank {
public:
    static constexpr int32_t kStealOldest = 0;
    static constexpr int32_t kStealLowestPriority = 1;
    static constexpr int32_t kStealLowestPriorityOrOldest = 2;
    static constexpr int32_t kStealQuietest = 3;
    static constexpr int32_t kNeverSteal = 4;
    static constexpr int32_t kMaxReserved = 32;
    // A stolen emitter fades out over this time.
    static constexpr float kStealFadeSeconds = 0.05f;

    // Takes a copy of the label (which may be null); a maximum above 32
    // (compared unsigned) becomes 32.
    PriorityBank(const PriorityBankParams& params, PriorityBank* parent);
    ~PriorityBank();
    PriorityBank(const PriorityBank&) = delete;
    PriorityBank& operator=(const PriorityBank&) = delete;

    // Admits `emitter`, arriving through `child` with `priority`, here and in
    // every ancestor, stealing a place when the bank is full and its
    // behaviour allows. A victim is stopped only once the newcomer holds its
    // place everywhere; when an ancestor refuses, the victim is put back
    // where it was, still playing.
    bool Admit(EmitterObj* emitter, PriorityBank* child, int32_t priority);
    // Takes the emitter out of this bank, of every ancestor (`up`) and of
    // the child chain down to its own bank (`down`, which clears its
    // admitted flag and, with `stop`, fades it out). False when it is not
    // listed here.
    bool Remove(EmitterObj* emitter, bool stop, bool up, bool down);
    // Drops the emitters of this bank (not those that came through a child)
    // that no longer play.
    void DropFinished();
    // Stops and removes every element, newest first.
    void RemoveAll();

    bool SetLabel(const char* label);
    const char* GetLabel() const { return mLabel; }
    void SetValues(const PriorityBankParams& params);
    PriorityBank* GetParent() const { return mParent; }
    void SetParent(PriorityBank* parent) { mParent = parent; }
    int32_t GetCount() const { return mElements.Count(); }
    const PriorityBankElement& GetElement(int32_t index) const { return mElements[index]; }
    int32_t GetMaxPlaybacks() const { return mMaxPlaybacks; }

private:
    // What one removal took out, so that it can be put back.
    struct Taken {
        PriorityBank* bank;
        int32_t index;
        PriorityBankElement element;
    };

    int32_t Find(const EmitterObj* emitter) const;
    bool IsFull() const;
    // The index of the element that gives way to a newcomer, or -1.
    int32_t ChooseVictim(EmitterObj* emitter, int32_t priority) const;
    // Remove without the flag or the stop, recording each element taken.
    bool TakeOut(EmitterObj* emitter, bool up, bool down, RecordList<Taken>* taken);

    char* mLabel = nullptr;
    int32_t mThreshold;
    int32_t mMaxPlaybacks;
    int32_t mBehaviour;
    PriorityBank* mParent;
    bool mPriorityFlag;
    int32_t mPriority;
    RecordList<PriorityBankElement> mElements;
};

}  // namespace aulo
