/*
 * Owns a fixed table of playlists, addressed by index, and passes each request on to the one
 * named. Init sizes the table, then AddPlaylist, AddGroup and AddPlaylistElement fill it from
 * records, a playlist before its groups and these before their elements, and IsComplete checks the
 * result against the number of segments. A bad record or a failed allocation clears mValid, which
 * stays false until the next Init. Playback calls answer null or do nothing for a playlist that is
 * not there.
 */
#include "aulo/decoder/NativePlaylistsManager.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/decoder/NativePlaylist.h"

namespace aulo {

NativePlaylistsManager::NativePlaylistsManager(const NativePlaylistsManager& other)
{
    Init(other.mCount);
    mValid = mValid && other.mValid;
    for (int32_t i = 0; mValid && i < mCount; ++i) {
        if (other.mPlaylists[i]) {
            mPlaylists[i] = AULO_NEW(NativePlaylist, *other.mPlaylists[i]);
            mValid = mPlaylists[i] && mPlaylists[i]->IsValid();
        }
    }
    // Set last, because Init goes through Release, which puts it back to zero.
    mAdded = other.mAdded;
}

NativePlaylistsManager::~NativePlaylistsManager()
{
    Release();
}

// Leaves an empty table behind, so Init can build a new one and the destructor can run after it.
void NativePlaylistsManager::Release()
{
    for (int32_t i = 0; i < mCount; ++i) {
        Delete(mPlaylists[i]);
    }
    MemoryImpl::Free(mPlaylists);
    mPlaylists = nullptr;
    mCount = 0;
    mAdded = 0;
}

void NativePlaylistsManager::Init(int32_t count)
{
    Release();
    mValid = true;
    if (count < 0) {
        mValid = false;
        return;
    }
    if (count == 0) {
        return;
    }
    mPlaylists = static_cast<NativePlaylist**>(AULO_ALLOC(sizeof(NativePlaylist*) * size_t(count)));
    if (!mPlaylists) {
        mValid = false;
        return;
    }
    // A null slot means not yet added: AddPlaylist refuses a slot that is filled, and IsComplete
    // one that is empty.
    std::memset(static_cast<void*>(mPlaylists), 0, sizeof(NativePlaylist*) * size_t(count));
    // Set only once the table exists, so after a failure every index is out of range.
    mCount = count;
}

void NativePlaylistsManager::AddPlaylist(int32_t index, const PlaylistRecord& record)
{
    if (index < 0 || index >= mCount || mPlaylists[index]) {
        mValid = false;
        return;
    }
    mPlaylists[index] = AULO_NEW(NativePlaylist, record);
    mValid = mValid && mPlaylists[index];
    ++mAdded;
}

// A record for a playlist that was not added clears mValid, as does a record the playlist itself
// refuses.
void NativePlaylistsManager::AddGroup(const PlaylistGroupRecord& record)
{
    NativePlaylist* playlist = record.playlist < uint32_t(mCount) ? mPlaylists[record.playlist] : nullptr;
    if (playlist) {
        playlist->AddGroup(record);
    }
    mValid = mValid && playlist && playlist->IsValid();
}

void NativePlaylistsManager::AddPlaylistElement(const PlaylistElementRecord& record)
{
    NativePlaylist* playlist = record.playlist < uint32_t(mCount) ? mPlaylists[record.playlist] : nullptr;
    if (playlist) {
        playlist->AddPlaylistElement(record);
    }
    mValid = mValid && playlist && playlist->IsValid();
}

// kNext changes the playlist's state through NextElement; kAtIndex reads an element by number, but
// gives null once the playlist is exhausted.
const PlaylistElement* NativePlaylistsManager::GetElement(int32_t playlist, int mode, int32_t index)
{
    NativePlaylist* p = Playlist(playlist);
    if (!p) {
        return nullptr;
    }
    switch (mode) {
    case kNext:
        return p->NextElement();
    case kCurrent:
        return p->CurrentElement();
    case kAtIndex:
        return p->Exhausted() ? nullptr : p->ElementAt(index);
    default:
        return nullptr;
    }
}

const PlaylistElement* NativePlaylistsManager::PeekNextElement(int32_t playlist) const
{
    const NativePlaylist* p = Playlist(playlist);
    return p ? p->PeekNextElement() : nullptr;
}

void NativePlaylistsManager::ResetPlaylist(int32_t playlist)
{
    if (NativePlaylist* p = Playlist(playlist)) {
        p->FullReset();
    }
}

void NativePlaylistsManager::ResetAll()
{
    for (int32_t i = 0; i < mCount; ++i) {
        ResetPlaylist(i);
    }
}

void NativePlaylistsManager::UndoLast(int32_t playlist)
{
    if (NativePlaylist* p = Playlist(playlist)) {
        p->UndoLast();
    }
}

bool NativePlaylistsManager::CopyStateFrom(const NativePlaylistsManager& other)
{
    if (other.mCount != mCount) {
        return false;
    }
    bool ok = true;
    for (int32_t i = 0; i < mCount; ++i) {
        if (mPlaylists[i] && other.mPlaylists[i]) {
            ok = mPlaylists[i]->CopyStateFrom(*other.mPlaylists[i]) && ok;
        } else {
            // Two empty slots match; a slot filled on one side only makes the result false, while
            // the other playlists are still copied.
            ok = ok && !mPlaylists[i] && !other.mPlaylists[i];
        }
    }
    return ok;
}

void NativePlaylistsManager::SyncPlaylist(int32_t from, int32_t to)
{
    NativePlaylist* source = Playlist(from);
    NativePlaylist* target = Playlist(to);
    if (from == to || !source || !target) {
        return;
    }
    target->ContinueFrom(*source);
}

// With segmentCount 4, each element must name a segment from 0 to 3. A table of no playlists
// passes.
bool NativePlaylistsManager::IsComplete(int32_t segmentCount) const
{
    for (int32_t i = 0; i < mCount; ++i) {
        const NativePlaylist* p = mPlaylists[i];
        if (!p) {
            return false;
        }
        for (int32_t e = 0; e < p->ElementCount(); ++e) {
            const int32_t segment = p->ElementAt(e)->segment;
            if (segment < 0 || segment >= segmentCount) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace aulo
