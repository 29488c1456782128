/*
 * Limits how many files are open at once by suspending the streams that have gone unused the
 * longest. A registered stream is in mActiveList while its file is open and in mInactiveList while
 * suspended, and changes to both lists are made under mLock. Touch brings a suspended stream back
 * and pins it, and Release unpins it. AddActive picks its victim by the stamps that Open and Touch
 * hand out from one shared counter.
 */
#include "zkf/io/FileStreamManager.h"

#include <algorithm>
#include <cstdio>

#include "zkf/core/Assert.h"
#include "zkf/io/FileStream.h"

namespace zkf {

namespace {

FileStreamManager* sFileStreamManager = nullptr;

bool RemoveFrom(std::vector<FileStream*>& list, FileStream* stream)
{
    const auto found = std::find(list.begin(), list.end(), stream);
    if (found == list.end()) {
        return false;
    }
    list.erase(found);
    return true;
}

}  // namespace

FileStreamManager::FileStreamManager()
{
    ZKF_ASSERT(sFileStreamManager == 0);
    if (!sFileStreamManager) {
        sFileStreamManager = this;
    }
    // Opening and touching streams must not allocate once the lists are full.
    mActiveList.reserve(kMaxActive + 1);
    mInactiveList.reserve(kMaxActive);
}

FileStreamManager::~FileStreamManager()
{
    ZKF_ASSERT(mActiveList.size() == 0);
    ZKF_ASSERT(mInactiveList.size() == 0);
    // Streams left open fall back to closing themselves.
    for (FileStream* stream : mActiveList) {
        stream->mManager = nullptr;
    }
    for (FileStream* stream : mInactiveList) {
        stream->mManager = nullptr;
    }
    if (sFileStreamManager == this) {
        sFileStreamManager = nullptr;
    }
}

FileStreamManager* FileStreamManager::GetInstance()
{
    return sFileStreamManager;
}

bool FileStreamManager::Open(FileStream& stream, const char* path, int flags)
{
    // Opening comes before AddActive, so a failed open suspends no other stream. In return,
    // kMaxActive + 1 files can be open for a moment.
    if (!stream.OpenNow(path, flags)) {
        return false;
    }
    {
        RecursiveMutex::ScopedLock lock(mLock);
        stream.mManager = this;
        AddActive(&stream);
    }
    Stamp(stream);
    return true;
}

void FileStreamManager::Close(FileStream& stream)
{
    RecursiveMutex::ScopedLock lock(mLock);
    // A stream found in neither list is left alone, so a repeated call does not run FinalClose
    // again.
    if (RemoveFrom(mActiveList, &stream) || RemoveFrom(mInactiveList, &stream)) {
        stream.FinalClose();
    }
}

void FileStreamManager::Touch(FileStream& stream)
{
    {
        RecursiveMutex::ScopedLock lock(mLock);
        if (stream.GetState() == FileStream::StateSuspended) {
            RemoveFrom(mInactiveList, &stream);
            // Makes room first: this may close another stream's file before Resume opens this one.
            AddActive(&stream);
            stream.Resume();
            std::printf("A: %d, I: %d\n", static_cast<int>(mActiveList.size()), static_cast<int>(mInactiveList.size()));
            std::fflush(stdout);
        }
        // Pinned under the lock, so that no open chooses it as its victim
        // between this check and the transfer.
        stream.mPins.fetch_add(1);
    }
    Stamp(stream);
}

void FileStreamManager::Release(FileStream& stream)
{
    stream.mPins.fetch_sub(1);
}

void FileStreamManager::SuspendAll()
{
    RecursiveMutex::ScopedLock lock(mLock);
    size_t kept = 0;
    for (FileStream* stream : mActiveList) {
        if (stream->IsPinned()) {
            // Pinned streams are packed to the front in place. With A, B and C active and only B
            // pinned, B moves to slot 0 and the resize to 1 drops the rest. Since kept never
            // passes the loop's position, no unvisited entry is overwritten.
            mActiveList[kept++] = stream;
            continue;
        }
        stream->Suspend();
        mInactiveList.push_back(stream);
    }
    mActiveList.resize(kept);
}

size_t FileStreamManager::GetActiveCount()
{
    RecursiveMutex::ScopedLock lock(mLock);
    return mActiveList.size();
}

size_t FileStreamManager::GetInactiveCount()
{
    RecursiveMutex::ScopedLock lock(mLock);
    return mInactiveList.size();
}

void FileStreamManager::AddActive(FileStream* stream)
{
    if (mActiveList.size() < kMaxActive) {
        mActiveList.push_back(stream);
        return;
    }
    // The least recently used stream that no transfer is using.
    auto victim = mActiveList.end();
    for (auto it = mActiveList.begin(); it != mActiveList.end(); ++it) {
        if ((*it)->IsPinned()) {
            continue;
        }
        // A smaller stamp means an older use: among stamps 12, 5 and 9 the victim is 5, or 9 if
        // the stream with 5 is pinned.
        if (victim == mActiveList.end() || (*it)->GetLastAccess() < (*victim)->GetLastAccess()) {
            victim = it;
        }
    }
    if (victim == mActiveList.end()) {
        // Every stream is mid-transfer: go past the limit rather than wait.
        mActiveList.push_back(stream);
        return;
    }
    // Copied out first, because the erase invalidates the iterator.
    FileStream* suspended = *victim;
    mActiveList.erase(victim);
    suspended->Suspend();
    mActiveList.push_back(stream);
    mInactiveList.push_back(suspended);
}

void FileStreamManager::Stamp(FileStream& stream)
{
    // fetch_add returns the value before the addition, so a counter at 7 gives this stream 8 and
    // no two calls share a stamp until the counter wraps.
    stream.SetLastAccess(mAccessCounter.fetch_add(1) + 1);
}

}  // namespace zkf
