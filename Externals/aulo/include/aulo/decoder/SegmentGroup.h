/*
 * Sequential counterpart of RandomGroup behind the same PlaylistGroup interface; its own state is
 * one list and two positions, with no history.
 */
#pragma once

#include "aulo/core/RecordList.h"
#include "aulo/decoder/PlaylistGroup.h"

namespace aulo {

// A group that hands out its elements in the order they were added.
class SegmentGroup : public PlaylistGroup {
public:
    SegmentGroup(int32_t loopCount, int32_t playCount);

    int32_t GetNextElement() override;
    // Const, so looking ahead cannot move mPosition.
    int32_t PeekNextElement(bool ignoreCounts) const override;
    void Reset(bool keepPlays) override;
    void UndoLast() override;
    bool GetState(PlaylistGroupState& state) const override;
    bool SetState(const PlaylistGroupState& state) override;
    bool CopyStateFrom(const PlaylistGroup& other) override;
    PlaylistGroup* Clone() const override;
    bool AddElement(int32_t element, uint32_t weight) override;

private:
    // Bare element numbers: the weight AddElement receives has no place here.
    RecordList<int32_t> mValues;
    int32_t mPosition = 0;
    int32_t mSavedPosition = 0;
};

}  // namespace aulo
