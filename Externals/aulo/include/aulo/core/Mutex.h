#pragma once

#include "zkf/core/Mutex.h"

namespace aulo {

// The engine's lock: re-entrant, so that the owning thread may take it again.
class Mutex {
public:
    Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { mMutex.Lock(); }
    void Unlock() { mMutex.Unlock(); }

private:
    zkf::Mutex mMutex{true};
};

}  // namespace aulo
