#pragma once

#include <cstdint>

#include "aulo/decoder/NativePlaylistRecords.h"
#include "aulo/decoder/PlaylistElement.h"

namespace aulo {

class NativePlaylist;

// The playlists of one native music file. The reader builds them once; each
// playing instance and each snapshot works on its own deep copy, so that
// they advance independently and a snapshot can bring a position back.
class NativePlaylistsManager {
public:
    enum ElementMode { kNext = 0, kCurrent = 1, kAtIndex = 2 };

    NativePlaylistsManager() = default;
    // A deep copy; invalid when memory runs out.
    NativePlaylistsManager(const NativePlaylistsManager& other);
    ~NativePlaylistsManager();
    NativePlaylistsManager& operator=(const NativePlaylistsManager&) = delete;

    // Drops every playlist and makes room for `count`; invalid when memory
    // runs out.
    void Init(int32_t count);
    // Each of these makes the manager invalid when its record does not fit:
    // an index out of range, a playlist given twice or missing, a group or
    // element its playlist refuses.
    void AddPlaylist(int32_t index, const PlaylistRecord& record);
    void AddGroup(const PlaylistGroupRecord& record);
    void AddPlaylistElement(const PlaylistElementRecord& record);

    // kNext: the playlist's next element (advancing); kCurrent: its current
    // one; kAtIndex: the element at `index`. Null for none.
    const PlaylistElement* GetElement(int32_t playlist, int mode, int32_t index = 0);
    const PlaylistElement* PeekNextElement(int32_t playlist) const;
    void ResetPlaylist(int32_t playlist);
    void ResetAll();
    void UndoLast(int32_t playlist);
    // Every playlist takes over the position of its counterpart in a
    // manager of the same file; false when the shapes differ.
    bool CopyStateFrom(const NativePlaylistsManager& other);
    // Playlist `to` takes over the position of playlist `from`.
    void SyncPlaylist(int32_t from, int32_t to);

    bool IsValid() const { return mValid; }
    int32_t Count() const { return mCount; }
    // True when every playlist was given and every element names a segment
    // below `segmentCount`.
    bool IsComplete(int32_t segmentCount) const;

private:
    NativePlaylist* Playlist(int32_t index) const { return index >= 0 && index < mCount ? mPlaylists[index] : nullptr; }
    void Release();

    bool mValid = true;
    int32_t mCount = 0;
    int32_t mAdded = 0;
    NativePlaylist** mPlaylists = nullptr;  // owned, each owned
};

}  // namespace aulo
