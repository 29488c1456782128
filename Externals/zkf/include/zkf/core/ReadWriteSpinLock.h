#pragma once

#include <atomic>
#include <cstdint>

#include "zkf/core/Thread.h"

namespace zkf {

// Busy-waiting shared/exclusive lock indexed by sequential thread id (1 to
// ZKF_MAX_THREADS, slot id - 1). Readers touch only their own count, so
// readers on different threads never contend; a writer announces itself and
// then waits for the counts to drain. A reader may take the write lock and
// gets its read count back when it releases it. A thread without a sequential
// id is refused (LockRead and LockWrite report it and return false).
class ReadWriteSpinLock {
public:
    ReadWriteSpinLock() = default;

    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    // Timeouts in milliseconds; false once more than that has passed since
    // the first moment a wait was needed.
    bool LockRead(uint32_t timeoutMs = 0xFFFFFFFFu);
    bool LockWrite(uint32_t timeoutMs = 0xFFFFFFFFu);
    bool UnlockRead();
    bool UnlockWrite();

    // Reading or writing.
    bool IsLockedByMe() const;
    bool IsWriteLockedByMe() const;
    // Sequential id of the writer, 0 when none.
    uint32_t GetWriter() const { return mWriter.load(); }

private:
    // Changed only by their owner thread, read by a writer thread.
    std::atomic<uint8_t> mReaders[ZKF_MAX_THREADS] = {};
    // Each slot is touched only by the thread that owns the id.
    uint8_t mSavedReaders[ZKF_MAX_THREADS] = {};
    std::atomic<uint32_t> mWriter{0};
    // Touched only by the writer.
    uint8_t mWriteRecursion = 0;
};

}  // namespace zkf
