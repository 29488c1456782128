#pragma once

#include <cstdint>

#include "aulo/core/RecordList.h"

namespace aulo {

// One candidate of a random group.
struct RandomGroupElement {
    int32_t element = -1;
    int32_t weight = 1;
};

// Where a group stands: what one group hands to another of the same shape
// when the music continues from one playlist into another. The element
// lists themselves stay with each group; only a random group's candidates
// and history travel, since its position is their order.
struct PlaylistGroupState {
    int32_t kind = 0;
    int32_t loopsRemaining = 0;
    int32_t playsRemaining = 0;
    int32_t savedLoops = 0;
    int32_t savedPlays = 0;
    // Sequential groups.
    int32_t position = 0;
    int32_t savedPosition = 0;
    // Random groups.
    int32_t pick = -1;
    int32_t picksLeft = 0;
    int32_t savedPick = -1;
    int32_t savedPicksLeft = 0;
    int32_t pickedSlot = -1;
    bool returned = false;
    bool canUndo = false;
    RecordList<RandomGroupElement> candidates;
    RecordList<RandomGroupElement> history;
};

// Hands out the element indices of a playlist, in order or at weighted
// random, for a number of passes and plays, and can step back one pick.
// Negative counts never run out.
class PlaylistGroup {
public:
    enum Kind : int32_t { kSequential = 0, kRandom = 1 };

    PlaylistGroup(int32_t kind, int32_t loopCount, int32_t playCount);
    virtual ~PlaylistGroup() = default;
    PlaylistGroup(const PlaylistGroup&) = delete;
    PlaylistGroup& operator=(const PlaylistGroup&) = delete;

    // The next element index, advancing; -1 when the group is exhausted.
    virtual int32_t GetNextElement() = 0;
    // The next element index without advancing; with `ignoreCounts` even
    // when the counters ran out.
    virtual int32_t PeekNextElement(bool ignoreCounts) const = 0;
    // Back to the first pass; the plays are restored unless `keepPlays`.
    virtual void Reset(bool keepPlays) = 0;
    virtual void CopyCounters(const PlaylistGroup& other);
    // Undoes the last pick.
    virtual void UndoLast() = 0;
    // Takes over the position, counters and picks of a group of the same
    // kind; false (and nothing changed) when memory runs out or the kinds
    // differ.
    virtual bool CopyStateFrom(const PlaylistGroup& other) = 0;
    // Writes where the group stands; false when memory runs out.
    virtual bool GetState(PlaylistGroupState& state) const = 0;
    // Takes over a state written by a group of the same kind and size;
    // anything else is refused (false) and leaves the group as it was.
    virtual bool SetState(const PlaylistGroupState& state) = 0;
    // A deep copy in the engine's allocator; null when memory runs out.
    virtual PlaylistGroup* Clone() const = 0;
    // Gives the group one more element; false makes the group invalid.
    virtual bool AddElement(int32_t element, uint32_t weight) = 0;

    bool IsValid() const { return mValid; }
    int32_t GetKind() const { return mKind; }

protected:
    // A count that runs out: negative counts never do.
    static void CountDown(int32_t& count)
    {
        if (count > 0) {
            --count;
        }
    }
    bool Exhausted() const { return mPlaysRemaining == 0 || mLoopsRemaining == 0; }
    void GetCounters(PlaylistGroupState& state) const;
    void SetCounters(const PlaylistGroupState& state);

    bool mValid = true;
    int32_t mKind;
    int32_t mLoopCount;
    int32_t mPlayCount;
    int32_t mLoopsRemaining;
    int32_t mPlaysRemaining;
    int32_t mSavedLoops;
    int32_t mSavedPlays;
};

}  // namespace aulo
