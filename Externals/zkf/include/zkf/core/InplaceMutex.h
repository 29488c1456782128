#pragma once

#include <cstddef>

namespace zkf {

class MutexImpl;

// The same lock as Mutex, stored inside the object (no allocation) and
// without profiler events; for the developer tools, which must not report
// their own locking.
class InplaceMutex {
public:
    InplaceMutex();
    ~InplaceMutex();

    InplaceMutex(const InplaceMutex&) = delete;
    InplaceMutex& operator=(const InplaceMutex&) = delete;

    void Lock();
    bool TryLock();
    void Unlock();

    class ScopedLock {
    public:
        explicit ScopedLock(InplaceMutex& mutex) : mMutex(mutex) { mMutex.Lock(); }
        ~ScopedLock() { mMutex.Unlock(); }

        ScopedLock(const ScopedLock&) = delete;
        ScopedLock& operator=(const ScopedLock&) = delete;

    private:
        InplaceMutex& mMutex;
    };

    // Room for the implementation; a pthread mutex is 40 bytes on x86-64.
    static constexpr size_t kStorageSize = 64;

private:
    alignas(16) unsigned char mStorage[kStorageSize];
    MutexImpl* mImpl;
};

}  // namespace zkf
