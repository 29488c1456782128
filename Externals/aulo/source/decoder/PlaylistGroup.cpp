/*
 * Keeps the loop and play counters that the group kinds share, and moves them between groups and a
 * PlaylistGroupState.
 */
#include "aulo/decoder/PlaylistGroup.h"

namespace aulo {

PlaylistGroup::PlaylistGroup(int32_t kind, int32_t loopCount, int32_t playCount)
    : mKind(kind),
      mLoopCount(loopCount),
      mPlayCount(playCount),
      mLoopsRemaining(loopCount),
      mPlaysRemaining(playCount),
      mSavedLoops(loopCount),
      mSavedPlays(playCount)
{
}

// Takes the configured counts along with the running ones, so a later Reset goes back to the other
// group's counts.
void PlaylistGroup::CopyCounters(const PlaylistGroup& other)
{
    mValid = other.mValid;
    mKind = other.mKind;
    mLoopCount = other.mLoopCount;
    mPlayCount = other.mPlayCount;
    mLoopsRemaining = other.mLoopsRemaining;
    mPlaysRemaining = other.mPlaysRemaining;
    mSavedLoops = other.mSavedLoops;
    mSavedPlays = other.mSavedPlays;
}

void PlaylistGroup::GetCounters(PlaylistGroupState& state) const
{
    state.kind = mKind;
    state.loopsRemaining = mLoopsRemaining;
    state.playsRemaining = mPlaysRemaining;
    state.savedLoops = mSavedLoops;
    state.savedPlays = mSavedPlays;
}

// Only the running counters are taken; mLoopCount and mPlayCount stay, so Reset returns to this
// group's own configuration.
void PlaylistGroup::SetCounters(const PlaylistGroupState& state)
{
    mLoopsRemaining = state.loopsRemaining;
    mPlaysRemaining = state.playsRemaining;
    mSavedLoops = state.savedLoops;
    mSavedPlays = state.savedPlays;
}

}  // namespace aulo
