#pragma once

#include "zkwebtools/Mutex.h"

namespace tolmar {

// The configuration facade the core owns: its lock is the facade lock of
// the configuration slot. The configuration operations join it later.
class Tolmar_Oberl {
public:
    Tolmar_Oberl() = default;
    Tolmar_Oberl(const Tolmar_Oberl&) = delete;
    Tolmar_Oberl& operator=(const Tolmar_Oberl&) = delete;

    zkwebtools::Mutex* GetMutex() { return &mLock; }
    // Nothing of the configuration is outstanding yet. Always 0.
    int32_t CancelAllRequests() { return 0; }

private:
    zkwebtools::Mutex mLock;
};

}  // namespace tolmar
