#pragma once

#include <cstdint>

namespace aulo {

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
