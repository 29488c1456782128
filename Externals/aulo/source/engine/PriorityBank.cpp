/*
 * Limits how many emitters sound at once through a tree of banks. Admit works from the bank an
 * emitter enters up to the root, so an admitted emitter holds one entry in its own bank and one in
 * each ancestor. An entry's child names the bank below it in that chain and is null where the
 * emitter entered, which lets Remove and TakeOut follow the chain both ways. A full bank picks a
 * victim by its behaviour or refuses the newcomer. New entries are appended, so index order is age
 * order, and the stealing rules rely on it.
 */
#include "aulo/engine/PriorityBank.h"

#include <strings.h>

#include "aulo/core/Memory.h"
#include "aulo/engine/EmitterObj.h"
#include "aulo/engine/PriorityBankParams.h"
#include "zkf/core/Console.h"

namespace aulo {

namespace {

// Compared as unsigned, so a negative limit counts as huge and reserves kMaxReserved entries
// rather than a negative number.
int32_t ReservedRoom(int32_t maxPlaybacks)
{
    return uint32_t(maxPlaybacks) < uint32_t(PriorityBank::kMaxReserved) ? maxPlaybacks : PriorityBank::kMaxReserved;
}

const char* Named(const char* label)
{
    return label ? label : "";
}

}  // namespace

PriorityBank::PriorityBank(const PriorityBankParams& params, PriorityBank* parent)
    : mThreshold(params.threshold),
      mMaxPlaybacks(uint32_t(params.maxPlaybacks) > uint32_t(kMaxReserved) ? kMaxReserved : params.maxPlaybacks),
      mBehaviour(params.behaviour),
      mParent(parent),
      mPriorityFlag(params.priorityFlag),
      mPriority(params.priority)
{
    mLabel = params.label ? AULO_COPY_TEXT(params.label) : nullptr;
    mElements.Reserve(ReservedRoom(mMaxPlaybacks));
}

PriorityBank::~PriorityBank()
{
    MemoryImpl::Free(mLabel);
}

bool PriorityBank::SetLabel(const char* label)
{
    // Case is ignored, so a label that differs only in case keeps the old spelling. Two nulls also
    // count as the same.
    const bool same = label && mLabel ? strcasecmp(label, mLabel) == 0 : label == mLabel;
    if (same) {
        return true;
    }
    // Copied before the old label is freed, so a failed allocation leaves the bank with the label
    // it had.
    char* copy = label ? AULO_COPY_TEXT(label) : nullptr;
    if (label && !copy) {
        return false;
    }
    MemoryImpl::Free(mLabel);
    mLabel = copy;
    return true;
}

// A lowered limit evicts nobody here. Current entries keep the priority they were admitted with,
// and the new values count from the next Admit.
void PriorityBank::SetValues(const PriorityBankParams& params)
{
    mThreshold = params.threshold;
    mMaxPlaybacks = params.maxPlaybacks;
    mBehaviour = params.behaviour;
    mPriority = params.priority;
    mPriorityFlag = params.priorityFlag;
    mElements.Reserve(ReservedRoom(mMaxPlaybacks));
}

int32_t PriorityBank::Find(const EmitterObj* emitter) const
{
    for (int32_t i = 0; i < mElements.Count(); ++i) {
        if (mElements[i].emitter == emitter) {
            return i;
        }
    }
    return -1;
}

bool PriorityBank::IsFull() const
{
    // Unsigned again: a limit of 0 is full from the start, and a negative one is out of reach in
    // practice.
    return uint32_t(mElements.Count()) >= uint32_t(mMaxPlaybacks);
}

int32_t PriorityBank::ChooseVictim(EmitterObj* emitter, int32_t priority) const
{
    const int32_t count = mElements.Count();
    switch (mBehaviour) {
    case kStealOldest:
        return count > 0 ? 0 : -1;
    case kStealLowestPriority:
    case kStealLowestPriorityOrOldest: {
        const bool equalGivesWay = mBehaviour == kStealLowestPriorityOrOldest;
        int32_t victim = -1;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t p = mElements[i].priority;
            const bool below = equalGivesWay ? p <= priority : p < priority;
            // The strict compare with the current victim keeps the oldest among equals. With
            // priorities 5, 3, 3 and a newcomer of 3, kStealLowestPriority finds nobody, while
            // kStealLowestPriorityOrOldest picks index 1.
            if (below && (victim < 0 || p < mElements[victim].priority)) {
                victim = i;
            }
        }
        return victim;
    }
    case kStealQuietest: {
        const float newcomer = emitter->GetDistanceGain();
        int32_t victim = -1;
        float quietest = 0.0f;
        for (int32_t i = 0; i < count; ++i) {
            const float gain = mElements[i].emitter->GetDistanceGain();
            // Inside a chain an equal gain gives way too (the newest of
            // equals); at the top only a quieter one does (the oldest).
            const bool candidate = mParent ? gain <= newcomer : gain < newcomer;
            // With gains 0.5, 0.2, 0.2 and a newcomer of 0.2, a bank with a parent picks index 2,
            // while one at the top picks nobody.
            const bool better = victim < 0 || (mParent ? gain <= quietest : gain < quietest);
            if (candidate && better) {
                victim = i;
                quietest = gain;
            }
        }
        return victim;
    }
    default:
        return -1;
    }
}

bool PriorityBank::Admit(EmitterObj* emitter, PriorityBank* child, int32_t priority)
{
    if (!emitter) {
        return false;
    }
    // A refused emitter is silenced at once, so each refusal is logged by
    // the bank that made it (an ancestor's refusal is the ancestor's).
    if (priority < mThreshold) {
        zkf::Console::PrintLn(
            "aulo: the priority bank \"%s\" refuses an emitter of priority %d, below its threshold %d", Named(mLabel),
            priority, mThreshold);
        return false;
    }
    // With the flag set, the ancestors judge and store the bank's own priority instead of the
    // emitter's: an emitter of 80 in a bank of 50 is refused by a parent whose threshold is 60.
    const int32_t upward = mPriorityFlag ? mPriority : priority;
    const PriorityBankElement element{emitter, child, priority};
    if (!IsFull()) {
        // The parent is asked before the entry is made here, so a refusal higher up leaves no
        // entry in the banks below it.
        if (mParent && !mParent->Admit(emitter, this, upward)) {
            return false;
        }
        return mElements.Append(element);
    }
    const int32_t victimIndex = ChooseVictim(emitter, priority);
    if (victimIndex < 0) {
        zkf::Console::PrintLn("aulo: the priority bank \"%s\" is full (%d of %u) and refuses an emitter of priority %d",
                              Named(mLabel), mElements.Count(), uint32_t(mMaxPlaybacks), priority);
        return false;
    }
    EmitterObj* victim = mElements[victimIndex].emitter;
    if (!mParent) {
        // No ancestor can refuse at the top, so the victim goes at once. The walk down ends at the
        // bank it entered, which clears its admitted state and stops it.
        Remove(victim, true, true, true);
        return mElements.Append(element);
    }
    // The victim leaves every chain now, so that its places are free for the
    // newcomer, but keeps playing until the newcomer is in everywhere.
    RecordList<Taken> taken;
    const bool out = TakeOut(victim, true, true, &taken);
    if (!out || !mParent->Admit(emitter, this, upward) || !mElements.Append(element)) {
        // Undone last to first, because each index was valid only after the removals recorded
        // before it.
        for (int32_t i = taken.Count() - 1; i >= 0; --i) {
            taken[i].bank->mElements.Insert(taken[i].index, taken[i].element);
        }
        return false;
    }
    victim->SetAdmitted(false);
    victim->Stop(kStealFadeSeconds);
    return true;
}

bool PriorityBank::TakeOut(EmitterObj* emitter, bool up, bool down, RecordList<Taken>* taken)
{
    const int32_t index = Find(emitter);
    if (index < 0) {
        return false;
    }
    const PriorityBankElement element = mElements[index];
    // Recorded before the chain so that undoing in reverse puts this bank's
    // entry back last, at the index it had.
    if (!taken->Append(Taken{this, index, element})) {
        return false;
    }
    mElements.RemoveAt(index);
    bool whole = true;
    // The walk up does not come down again and the walk down does not go up, so each bank of the
    // chain is visited once.
    if (up && mParent) {
        whole = mParent->TakeOut(emitter, true, false, taken) && whole;
    }
    if (down && element.child) {
        whole = element.child->TakeOut(emitter, false, true, taken) && whole;
    }
    return whole;
}

// Takes the emitter out of this bank and, as asked, out of its ancestors and the banks below. Its
// admitted state and playback change only at the entry without a child, so a call that does not go
// down leaves both alone.
bool PriorityBank::Remove(EmitterObj* emitter, bool stop, bool up, bool down)
{
    const int32_t index = Find(emitter);
    if (index < 0) {
        return false;
    }
    const PriorityBankElement element = mElements[index];
    if (up && mParent) {
        mParent->Remove(emitter, false, true, false);
    }
    if (down) {
        if (element.child) {
            element.child->Remove(emitter, stop, false, true);
        } else {
            emitter->SetAdmitted(false);
            if (stop) {
                emitter->Stop(kStealFadeSeconds);
            }
        }
    }
    // The recursion never touches this bank, so the index still holds.
    mElements.RemoveAt(index);
    return true;
}

void PriorityBank::DropFinished()
{
    for (int32_t i = 0; i < mElements.Count();) {
        const PriorityBankElement& element = mElements[i];
        // An entry with a child is left to the bank the emitter entered, whose own pass then
        // clears the whole chain.
        if (element.child || element.emitter->IsPlaying()) {
            ++i;
            continue;
        }
        // The next entry moves into slot i, so i is not advanced.
        Remove(element.emitter, false, true, true);
    }
}

void PriorityBank::RemoveAll()
{
    while (mElements.Count() > 0) {
        Remove(mElements[mElements.Count() - 1].emitter, true, true, true);
    }
}

}  // namespace aulo
