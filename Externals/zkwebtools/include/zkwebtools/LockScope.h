#pragma once

#include "zkwebtools/Mutex.h"
#include "zkwebtools/NonCopyable.h"

namespace zkwebtools {

// Holds a mutex locked for its lifetime: the form of every critical section
// of the library and of its users.
class LockScope : public NonCopyable {
public:
    explicit LockScope(Mutex* mutex) : mMutex(mutex)
    {
        if (mMutex != nullptr) {
            mMutex->Lock();
        }
    }
    ~LockScope() override
    {
        if (mMutex != nullptr) {
            mMutex->Unlock();
        }
    }

private:
    Mutex* mMutex;
};

}  // namespace zkwebtools
