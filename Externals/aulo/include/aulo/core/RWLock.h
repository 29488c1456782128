#pragma once

#include "zkf/core/ReadWriteMutexLock.h"

namespace aulo {

// The object store's readers-writer lock. Waiters sleep on a condition
// instead of polling; new readers are admitted while a writer waits, so a
// steady stream of readers can keep a writer waiting.
class RWLock {
public:
    RWLock() = default;
    RWLock(const RWLock&) = delete;
    RWLock& operator=(const RWLock&) = delete;

    void LockRead() { mLock.AcquireRead(0); }
    void UnlockRead() { mLock.ReleaseRead(); }
    void LockWrite() { mLock.AcquireWrite(0); }
    void UnlockWrite() { mLock.ReleaseWrite(); }

private:
    zkf::ReadWriteMutexLock mLock;
};

}  // namespace aulo
