#pragma once

#include <cstddef>

#include "tessel/io/IReadFile.h"
#include "zkf/core/SpinLock.h"

namespace tessel::io {

// One asynchronous read of a stream file, from the request to its completion.
struct SReadRequest {
    IReadFile* file = nullptr;
    ReadAsyncCallback callback = nullptr;
    void* userData = nullptr;
    s32 offset = 0;
    u32 size = 0;
    void* buffer = nullptr;
    SReadRequest* next = nullptr;
};

// The process-wide pool of request records: requests come from any thread and
// complete on the file-reading thread, so records are taken and given back
// under a lock. Records are allocated in blocks and never freed; the free
// list is kept in address order so that a steady load keeps reusing the same
// few records.
class CReadRequestPool {
public:
    static CReadRequestPool& instance();

    // Null only when memory runs out.
    SReadRequest* acquire();
    void release(SReadRequest* request);

    size_t getCapacity();

private:
    CReadRequestPool() = default;

    static constexpr size_t kBlockSize = 32;

    zkf::SpinLock m_lock;
    SReadRequest* m_free = nullptr;
    size_t m_capacity = 0;
};

}  // namespace tessel::io
