#pragma once

#include "zkwebtools/NonCopyable.h"

namespace zkf {
class Mutex;
}

namespace zkwebtools {

// A lock over a framework mutex of its own. When that mutex could not be
// made, every Lock and Unlock does nothing.
class Mutex : public NonCopyable {
public:
    Mutex();
    // Takes `adopted` as its framework mutex; none behaves as a failed
    // allocation.
    explicit Mutex(zkf::Mutex* adopted);
    ~Mutex() override;

    void Lock();
    // Takes the mutex unless another thread holds it (waiting at most 1 ms);
    // true without a framework mutex, like Lock.
    bool TryLock();
    void Unlock();

    // The framework mutex (for conditions bound to it); null when none.
    zkf::Mutex* GetFrameworkMutex() const { return mMutex; }

private:
    zkf::Mutex* mMutex;
};

}  // namespace zkwebtools
