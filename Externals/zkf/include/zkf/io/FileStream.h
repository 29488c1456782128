#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "zkf/io/FileStreamImpl.h"

namespace zkf {

class FileStreamManager;

// A file opened through the framework's file system. The file stream manager
// bounds the number of native files: a stream may be suspended (its native
// file closed) and is reopened, at the same position, by its next use.
//
// A stream is used by one thread at a time, except that the file-reading
// thread serves its asynchronous reads meanwhile; Close waits for them.
class FileStream : public Stream {
public:
    enum State { StateOpen = 1, StateClosed = 2, StateSuspended = 3 };

    FileStream() = default;
    FileStream(const char* path, int flags);
    ~FileStream() override;

    bool Open(const char* path, int flags);
    void Close() override;
    int32_t Read(void* buffer, uint32_t count) override;
    int32_t ReadAt(void* buffer, uint32_t count, uint32_t offset) override;
    int32_t Write(const void* buffer, uint32_t count) override;
    bool ReadASync(void* buffer, uint32_t count, uint32_t offset, ReadCallback callback, void* user) override;
    bool CanWrite() override { return mImpl.CanWrite(); }
    bool CanRead() override { return mImpl.CanRead(); }
    bool IsOpened() override { return mState.load() != StateClosed; }
    // The file's size when it was opened.
    uint32_t GetSize() override { return mCachedSize; }
    bool CanSeek() override { return mImpl.CanSeek(); }
    bool Seek(int32_t offset, int origin) override;
    uint32_t Tell() override;
    int32_t Peek(void* buffer, uint32_t count) override;

    bool IsEof();
    bool WaitAsync(int timeoutMs) { return mImpl.WaitAsync(timeoutMs); }
    bool CancelAsync(ReadCallback callback, void* user) { return mImpl.CancelAsync(callback, user); }
    int GetFileName(char* buffer, size_t bufferSize) const { return mImpl.GetFileName(buffer, bufferSize); }
    const char* GetPath(int* location = nullptr) const { return mImpl.GetPath(location); }
    int GetLastError() const { return mImpl.GetLastError(); }
    State GetState() const { return static_cast<State>(mState.load()); }

    // The per-frame hook; nothing to do on this platform.
    static void Update() {}

    void SetLastAccess(uint64_t stamp) { mLastAccess.store(stamp, std::memory_order_relaxed); }
    uint64_t GetLastAccess() const { return mLastAccess.load(std::memory_order_relaxed); }

private:
    friend class FileStreamManager;
    class Use;

    // Operations of the manager, called under its lock.
    bool OpenNow(const char* path, int flags);
    void FinalClose();
    void Suspend();
    void Resume();
    bool IsPinned() const { return mPins.load() > 0; }

    FileStreamImpl mImpl;
    uint32_t mCachedSize = 0;
    std::string mPath;
    int32_t mMode = 0;
    uint32_t mSavedPosition = 0;
    std::atomic<uint64_t> mLastAccess{0};
    std::atomic<int32_t> mState{StateClosed};
    // Transfers in progress; the manager never suspends a pinned stream.
    std::atomic<int32_t> mPins{0};
    // The manager the stream is registered with; null when unmanaged.
    FileStreamManager* mManager = nullptr;
};

}  // namespace zkf
