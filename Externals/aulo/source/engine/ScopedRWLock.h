#pragma once

#include "aulo/core/RWLock.h"

namespace aulo {

// Holds a readers-writer lock for reading for its lifetime.
class ScopedReadLock {
public:
    explicit ScopedReadLock(RWLock& lock) : mLock(lock) { mLock.LockRead(); }
    ~ScopedReadLock() { mLock.UnlockRead(); }
    ScopedReadLock(const ScopedReadLock&) = delete;
    ScopedReadLock& operator=(const ScopedReadLock&) = delete;

private:
    RWLock& mLock;
};

// The same for writing.
class ScopedWriteLock {
public:
    explicit ScopedWriteLock(RWLock& lock) : mLock(lock) { mLock.LockWrite(); }
    ~ScopedWriteLock() { mLock.UnlockWrite(); }
    ScopedWriteLock(const ScopedWriteLock&) = delete;
    ScopedWriteLock& operator=(const ScopedWriteLock&) = delete;

private:
    RWLock& mLock;
};

}  // namespace aulo
