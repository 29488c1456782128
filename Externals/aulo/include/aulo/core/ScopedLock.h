#pragma once

#include "aulo/core/Mutex.h"

namespace aulo {

// Holds an engine mutex for its lifetime.
class ScopedLock {
public:
    explicit ScopedLock(Mutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
    ~ScopedLock() { mMutex.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

private:
    Mutex& mMutex;
};

}  // namespace aulo
