#pragma once

#include <cstdint>

#include "zkf/core/Condition.h"
#include "zkf/core/Mutex.h"

namespace zkf {

// Blocking shared/exclusive lock. The write owner may take read and write
// access again without blocking. New readers are admitted while a writer
// waits, so a stream of readers can keep a writer waiting. Must be free when
// destroyed.
class ReadWriteMutexLock {
public:
    ReadWriteMutexLock();
    ~ReadWriteMutexLock();

    ReadWriteMutexLock(const ReadWriteMutexLock&) = delete;
    ReadWriteMutexLock& operator=(const ReadWriteMutexLock&) = delete;

    // Timeouts in milliseconds, 0 = no limit; false on time-out.
    bool AcquireRead(unsigned int timeoutMs = 0);
    bool AcquireWrite(unsigned int timeoutMs = 0);
    bool TryAcquireRead();
    bool TryAcquireWrite();
    bool ReleaseRead();
    bool ReleaseWrite();

    class ScopedReadLock {
    public:
        explicit ScopedReadLock(ReadWriteMutexLock& lock) : mLock(lock) { mLock.AcquireRead(0); }
        ~ScopedReadLock() { mLock.ReleaseRead(); }

        ScopedReadLock(const ScopedReadLock&) = delete;
        ScopedReadLock& operator=(const ScopedReadLock&) = delete;

    private:
        ReadWriteMutexLock& mLock;
    };

    class ScopedWriteLock {
    public:
        explicit ScopedWriteLock(ReadWriteMutexLock& lock) : mLock(lock) { mLock.AcquireWrite(0); }
        ~ScopedWriteLock() { mLock.ReleaseWrite(); }

        ScopedWriteLock(const ScopedWriteLock&) = delete;
        ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;

    private:
        ReadWriteMutexLock& mLock;
    };

private:
    Mutex mMutex;
    Condition mReadersCondition;
    Condition mWritersCondition;
    int32_t Readers = 0;
    int32_t Writers = 0;  // the write owner's recursion
    uint32_t WriteAccessOwner = 0;
};

}  // namespace zkf
