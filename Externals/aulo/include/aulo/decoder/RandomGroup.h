#pragma once

#include "aulo/core/RecordList.h"
#include "aulo/decoder/PlaylistGroup.h"

namespace aulo {

// A group that picks its elements at weighted random with the engine's
// generator. The most recent picks (the window) wait in a history before
// they may be picked again; the next pick is drawn in advance so that it
// can be announced.
class RandomGroup : public PlaylistGroup {
public:
    RandomGroup(int32_t loopCount, int32_t playCount, int32_t window);

    int32_t GetNextElement() override;
    int32_t PeekNextElement(bool ignoreCounts) const override;
    void Reset(bool keepPlays) override;
    void UndoLast() override;
    bool GetState(PlaylistGroupState& state) const override;
    bool SetState(const PlaylistGroupState& state) override;
    bool CopyStateFrom(const PlaylistGroup& other) override;
    PlaylistGroup* Clone() const override;
    // A weight below 1, or one that takes the total past 32 bits, would
    // leave no valid pick: the group becomes invalid.
    bool AddElement(int32_t element, uint32_t weight) override;

    int32_t GetWindow() const { return mWindow; }

private:
    void DrawPick();

    RecordList<RandomGroupElement> mCandidates;
    RecordList<RandomGroupElement> mHistory;  // oldest first
    int32_t mCount = 0;
    int32_t mWindow;
    int32_t mConfiguredWindow;
    int32_t mPick = -1;
    int32_t mTotalWeight = 0;
    int32_t mPicksLeft = 0;
    int32_t mSavedPick = -1;
    int32_t mSavedPicksLeft = 0;
    bool mReturned = false;
    // Where the last pick stood among the candidates, so that undoing it
    // restores their order and the same pick comes again.
    int32_t mPickedSlot = -1;
    bool mCanUndo = false;
};

}  // namespace aulo
