#pragma once

#include "aulo/core/RecordList.h"
#include "aulo/decoder/NativePlaylistRecords.h"
#include "aulo/decoder/PlaylistElement.h"

namespace aulo {

class PlaylistGroup;

// The playlist of one music state: its elements and the groups that hand
// them out, one group after another (sequential) or one element of each
// group in turn (rotating), for a number of passes.
class NativePlaylist {
public:
    explicit NativePlaylist(const PlaylistRecord& record);
    // A deep copy; invalid when memory runs out.
    NativePlaylist(const NativePlaylist& other);
    ~NativePlaylist();
    NativePlaylist& operator=(const NativePlaylist&) = delete;

    void AddGroup(const PlaylistGroupRecord& record);
    // Refused (the playlist becomes invalid) when the group does not exist,
    // the element's position disagrees with the elements before it, or the
    // group refuses the element.
    void AddPlaylistElement(const PlaylistElementRecord& record);

    // The next element, advancing; null when the playlist is exhausted.
    const PlaylistElement* NextElement();
    // What NextElement would answer, without changing anything.
    const PlaylistElement* PeekNextElement() const;
    const PlaylistElement* CurrentElement() const { return ElementAt(mCurrentElement); }
    const PlaylistElement* ElementAt(int32_t index) const;
    // Back to the start, every group with its plays restored.
    void FullReset();
    void UndoLast();
    // Takes over position, counters and group states of a playlist of the
    // same shape; false when the shapes differ or memory runs out.
    bool CopyStateFrom(const NativePlaylist& other);
    // Takes over the position of another playlist and, group by group, where
    // its groups stand (a "continue" transition). A group without a
    // counterpart of its kind and size keeps its own state.
    void ContinueFrom(const NativePlaylist& other);

    bool IsValid() const { return mValid; }
    int32_t ElementCount() const { return mElements.Count(); }
    int32_t GroupCount() const { return mGroups.Count(); }
    bool Exhausted() const { return mLoopsRemaining == 0; }

private:
    void SyncFrom(const NativePlaylist& other);
    void ResetGroups(bool keepPlays);

    bool mValid = true;
    uint32_t mMode;
    int32_t mLoopCount;
    int32_t mCurrentGroup = 0;
    int32_t mCurrentElement = 0;
    int32_t mLoopsRemaining;
    int32_t mSavedGroup = 0;
    int32_t mPreviousElement = 0;
    int32_t mSavedLoops;
    RecordList<PlaylistGroup*> mGroups;  // owned
    RecordList<PlaylistElement> mElements;
};

}  // namespace aulo
