/*
 * Picks elements at random by weight and keeps recent picks out of the draw. Each element sits
 * either in mCandidates or in mHistory, and mTotalWeight is the sum over the candidates alone.
 * DrawPick chooses the next candidate ahead of time, so PeekNextElement can name what
 * GetNextElement will give; GetNextElement hands it out, moves it to the history if there is a
 * window, and draws again. After mCount picks one loop is counted.
 */
#include "aulo/decoder/RandomGroup.h"

#include "aulo/core/Random.h"

namespace aulo {

RandomGroup::RandomGroup(int32_t loopCount, int32_t playCount, int32_t window)
    : PlaylistGroup(kRandom, loopCount, playCount), mWindow(window), mConfiguredWindow(window)
{
}

void RandomGroup::DrawPick()
{
    mPick = -1;
    if (mCandidates.Count() == 0 || mTotalWeight <= 0) {
        return;
    }
    // With weights 1, 3 and 2 and a remainder of 3, the sums run 1, 4 and index 1 is picked; a
    // weight of 3 thus covers three of the six remainders.
    const int32_t r = Random() % mTotalWeight;
    int64_t sum = 0;
    for (int32_t i = 0; i < mCandidates.Count(); ++i) {
        sum += mCandidates[i].weight;
        if (sum > r) {
            mPick = i;
            return;
        }
    }
}

bool RandomGroup::AddElement(int32_t element, uint32_t weight)
{
    // Summed in 64 bits so that a total above INT32_MAX is refused instead of wrapping.
    const int64_t total = int64_t{mTotalWeight} + weight;
    const int32_t count = mCount + 1;
    // The history and the candidates never hold more than all elements:
    // picking never needs memory.
    mValid = mValid && weight >= 1 && total <= INT32_MAX && mCandidates.Append({element, int32_t(weight)}) &&
             mHistory.Reserve(count);
    if (!mValid) {
        return false;
    }
    mTotalWeight = static_cast<int32_t>(total);
    mCount = count;
    // The window stays below the element count, so at least one candidate is left after each pick.
    // Configured as -1, it starts at -1 and grows with each element: three elements give 2. A
    // configured 4 with three elements is also cut to 2.
    if (mConfiguredWindow == -1) {
        mWindow = mWindow + 1;
    } else if (mConfiguredWindow >= count) {
        mWindow = count - 1;
    } else {
        mWindow = mConfiguredWindow;
    }
    mPicksLeft = mCount;
    DrawPick();
    return true;
}

int32_t RandomGroup::GetNextElement()
{
    if (Exhausted() || mPick < 0) {
        return -1;
    }
    const RandomGroupElement picked = mCandidates[mPick];
    if (mWindow > 0) {
        mHistory.Append(picked);
        mTotalWeight -= picked.weight;
        const int32_t last = mCandidates.Count() - 1;
        mCandidates[mPick] = mCandidates[last];
        mCandidates.RemoveAt(last);
        mPickedSlot = mPick;
        mReturned = mHistory.Count() > mWindow;
        // With a window of 2, the third pick makes the history 3 long, and its oldest entry can be
        // drawn again.
        if (mReturned) {
            mCandidates.Append(mHistory[0]);
            mTotalWeight += mHistory[0].weight;
            mHistory.RemoveAt(0);
        }
    }
    mSavedPlays = mPlaysRemaining;
    CountDown(mPlaysRemaining);
    mSavedPicksLeft = mPicksLeft;
    // With three elements mPicksLeft goes from 3 to 0 and the third pick ends the loop; a new
    // cycle starts only if loops remain.
    if (--mPicksLeft == 0) {
        mSavedLoops = mLoopsRemaining;
        CountDown(mLoopsRemaining);
        if (mLoopsRemaining != 0) {
            mPicksLeft = mCount;
        }
    }
    mSavedPick = mPick;
    mCanUndo = true;
    DrawPick();
    return picked.element;
}

int32_t RandomGroup::PeekNextElement(bool ignoreCounts) const
{
    // A spent group announces nothing, as GetNextElement would give nothing.
    return mPick < 0 || (!ignoreCounts && Exhausted()) ? -1 : mCandidates[mPick].element;
}

// All elements become candidates again, so the first pick after a reset can repeat the last one
// before it.
void RandomGroup::Reset(bool keepPlays)
{
    for (int32_t i = 0; i < mHistory.Count(); ++i) {
        mCandidates.Append(mHistory[i]);
        mTotalWeight += mHistory[i].weight;
    }
    mHistory.Clear();
    mSavedLoops = mLoopsRemaining;
    mLoopsRemaining = mLoopCount;
    mSavedPick = mPick;
    mSavedPicksLeft = mPicksLeft;
    mPicksLeft = mCount;
    mCanUndo = false;
    DrawPick();
    if (!keepPlays) {
        mSavedPlays = mPlaysRemaining;
        mPlaysRemaining = mPlayCount;
    }
}

// Takes back the list moves of GetNextElement in the opposite order. From A, B, C, D a pick of
// slot 1 leaves A, D, C; the undo appends D and puts B back in slot 1. The lists can go back one
// pick only, which mCanUndo tracks; with a window of 0 nothing was moved.
void RandomGroup::UndoLast()
{
    mLoopsRemaining = mSavedLoops;
    mPlaysRemaining = mSavedPlays;
    mPick = mSavedPick;
    mPicksLeft = mSavedPicksLeft;
    if (!mCanUndo || mWindow <= 0 || mHistory.Count() == 0) {
        return;
    }
    mCanUndo = false;
    if (mReturned) {
        // The oldest entry that came back goes back to the head of the history.
        const int32_t last = mCandidates.Count() - 1;
        mHistory.Insert(0, mCandidates[last]);
        mTotalWeight -= mCandidates[last].weight;
        mCandidates.RemoveAt(last);
        mReturned = false;
    }
    // The pick returns to its place, the candidate moved there to the end.
    const int32_t newest = mHistory.Count() - 1;
    const RandomGroupElement picked = mHistory[newest];
    mHistory.RemoveAt(newest);
    if (mPickedSlot >= 0 && mPickedSlot < mCandidates.Count()) {
        mCandidates.Append(mCandidates[mPickedSlot]);
        mCandidates[mPickedSlot] = picked;
    } else {
        // The pick was the last candidate, so no other took its slot.
        mCandidates.Append(picked);
    }
    mTotalWeight += picked.weight;
}

bool RandomGroup::GetState(PlaylistGroupState& state) const
{
    if (!state.candidates.CopyFrom(mCandidates) || !state.history.CopyFrom(mHistory)) {
        return false;
    }
    GetCounters(state);
    state.pick = mPick;
    state.picksLeft = mPicksLeft;
    state.savedPick = mSavedPick;
    state.savedPicksLeft = mSavedPicksLeft;
    state.pickedSlot = mPickedSlot;
    state.returned = mReturned;
    state.canUndo = mCanUndo;
    return true;
}

bool RandomGroup::SetState(const PlaylistGroupState& state)
{
    // A group of another size would be handed a pick or a cycle it cannot
    // hold, and a history longer than its window.
    const int32_t candidates = state.candidates.Count();
    // savedPick and pickedSlot are held against mCount, not the candidates, since they are slots
    // from before the pick was taken out: with four elements, slot 3 is valid while three
    // candidates remain.
    if (state.kind != kRandom || candidates + state.history.Count() != mCount || state.history.Count() > mWindow ||
        state.pick >= candidates || state.savedPick >= mCount || state.pickedSlot >= mCount) {
        return false;
    }
    int64_t total = 0;
    for (int32_t i = 0; i < candidates; ++i) {
        total += state.candidates[i].weight;
    }
    if (total > INT32_MAX || !mCandidates.CopyFrom(state.candidates) || !mHistory.CopyFrom(state.history)) {
        return false;
    }
    SetCounters(state);
    mTotalWeight = static_cast<int32_t>(total);
    mPick = state.pick;
    mPicksLeft = state.picksLeft;
    mSavedPick = state.savedPick;
    mSavedPicksLeft = state.savedPicksLeft;
    mPickedSlot = state.pickedSlot;
    mReturned = state.returned;
    mCanUndo = state.canUndo;
    return true;
}

bool RandomGroup::CopyStateFrom(const PlaylistGroup& other)
{
    if (other.GetKind() != kRandom) {
        return false;
    }
    const auto& group = static_cast<const RandomGroup&>(other);
    // Room is made in both lists before anything changes, so a lack of memory leaves this group's
    // state as it was.
    if (!mCandidates.Reserve(group.mCount) || !mHistory.Reserve(group.mCount)) {
        return false;
    }
    mCandidates.CopyFrom(group.mCandidates);
    mHistory.CopyFrom(group.mHistory);
    CopyCounters(group);
    mCount = group.mCount;
    mWindow = group.mWindow;
    mConfiguredWindow = group.mConfiguredWindow;
    mPick = group.mPick;
    mTotalWeight = group.mTotalWeight;
    mPicksLeft = group.mPicksLeft;
    mSavedPick = group.mSavedPick;
    mSavedPicksLeft = group.mSavedPicksLeft;
    mReturned = group.mReturned;
    mPickedSlot = group.mPickedSlot;
    mCanUndo = group.mCanUndo;
    return true;
}

PlaylistGroup* RandomGroup::Clone() const
{
    // A copy starts its own cycle: same candidates, empty history, a pick of its own.
    RandomGroup* copy = AULO_NEW(RandomGroup, mLoopCount, mPlayCount, mConfiguredWindow);
    if (!copy) {
        return nullptr;
    }
    copy->CopyCounters(*this);
    RecordList<RandomGroupElement>& candidates = copy->mCandidates;
    bool ok = candidates.Reserve(mCount) && copy->mHistory.Reserve(mCount) && candidates.CopyFrom(mCandidates);
    for (int32_t i = 0; ok && i < mHistory.Count(); ++i) {
        ok = candidates.Append(mHistory[i]);
    }
    if (!ok) {
        Delete(copy);
        return nullptr;
    }
    copy->mCount = mCount;
    // The constructor set the configured window; this is the one already fitted to the element
    // count.
    copy->mWindow = mWindow;
    copy->mTotalWeight = mTotalWeight;
    for (int32_t i = 0; i < mHistory.Count(); ++i) {
        copy->mTotalWeight += mHistory[i].weight;
    }
    copy->mPicksLeft = mCount;
    copy->DrawPick();
    return copy;
}

}  // namespace aulo
