/*
 * Hands out its elements in the order they were added, starting over after the last one and
 * counting a loop each time. mPosition names the next element and stays inside the list, so
 * peeking can read it directly; plays are counted for each element given.
 */
#include "aulo/decoder/SegmentGroup.h"

namespace aulo {

SegmentGroup::SegmentGroup(int32_t loopCount, int32_t playCount) : PlaylistGroup(kSequential, loopCount, playCount) {}

int32_t SegmentGroup::GetNextElement()
{
    if (Exhausted() || mValues.Count() == 0) {
        return -1;
    }
    const int32_t i = mPosition;
    mSavedPosition = i;
    mPosition = i + 1;
    // With three values, the call at position 2 gives the last one, goes back to 0 and counts the
    // loop.
    if (mPosition >= mValues.Count()) {
        mSavedLoops = mLoopsRemaining;
        mPosition = 0;
        CountDown(mLoopsRemaining);
    }
    mSavedPlays = mPlaysRemaining;
    CountDown(mPlaysRemaining);
    return mValues[i];
}

int32_t SegmentGroup::PeekNextElement(bool ignoreCounts) const
{
    if (mValues.Count() == 0 || (!ignoreCounts && Exhausted())) {
        return -1;
    }
    return mValues[mPosition];
}

void SegmentGroup::Reset(bool keepPlays)
{
    mSavedPosition = mPosition;
    mPosition = 0;
    mSavedLoops = mLoopsRemaining;
    mLoopsRemaining = mLoopCount;
    if (!keepPlays) {
        mSavedPlays = mPlaysRemaining;
        mPlaysRemaining = mPlayCount;
    }
}

void SegmentGroup::UndoLast()
{
    mLoopsRemaining = mSavedLoops;
    mPlaysRemaining = mSavedPlays;
    mPosition = mSavedPosition;
}

bool SegmentGroup::CopyStateFrom(const PlaylistGroup& other)
{
    if (other.GetKind() != kSequential) {
        return false;
    }
    const auto& group = static_cast<const SegmentGroup&>(other);
    // Copied first, so that a failure leaves the counters and the position alone.
    if (!mValues.CopyFrom(group.mValues)) {
        return false;
    }
    CopyCounters(group);
    mPosition = group.mPosition;
    mSavedPosition = group.mSavedPosition;
    return true;
}

bool SegmentGroup::GetState(PlaylistGroupState& state) const
{
    GetCounters(state);
    state.position = mPosition;
    state.savedPosition = mSavedPosition;
    return true;
}

bool SegmentGroup::SetState(const PlaylistGroupState& state)
{
    // Lengths are not compared: a state from a longer list is taken as long as both positions
    // exist here. An empty group refuses every state.
    const auto inRange = [this](int32_t position) { return position >= 0 && position < mValues.Count(); };
    if (state.kind != kSequential || !inRange(state.position) || !inRange(state.savedPosition)) {
        return false;
    }
    SetCounters(state);
    mPosition = state.position;
    mSavedPosition = state.savedPosition;
    return true;
}

// The copy goes on from the same position, where a RandomGroup clone starts a new cycle.
PlaylistGroup* SegmentGroup::Clone() const
{
    SegmentGroup* copy = AULO_NEW(SegmentGroup, mLoopCount, mPlayCount);
    if (copy && !copy->CopyStateFrom(*this)) {
        Delete(copy);
        copy = nullptr;
    }
    return copy;
}

bool SegmentGroup::AddElement(int32_t element, uint32_t /*weight*/)
{
    mValid = mValid && mValues.Append(element);
    return mValid;
}

}  // namespace aulo
