#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zkf/core/RecursiveMutex.h"

namespace zkf {

class FileStream;

// Keeps every open FileStream on an active list and bounds the number of
// native files: past kMaxActive the least recently used stream that no
// thread is transferring through is suspended, to be reopened by its next
// use. One per process. Streams are opened, used and closed from any thread.
class FileStreamManager {
public:
    static constexpr size_t kMaxActive = 224;

    FileStreamManager();
    ~FileStreamManager();

    FileStreamManager(const FileStreamManager&) = delete;
    FileStreamManager& operator=(const FileStreamManager&) = delete;

    static FileStreamManager* GetInstance();

    bool Open(FileStream& stream, const char* path, int flags);
    void Close(FileStream& stream);
    // Reopens a suspended stream, renews its stamp and pins it until Release.
    void Touch(FileStream& stream);
    void Release(FileStream& stream);
    void SuspendAll();

    size_t GetActiveCount();
    size_t GetInactiveCount();

private:
    void AddActive(FileStream* stream);
    void Stamp(FileStream& stream);

    std::vector<FileStream*> mActiveList;
    std::vector<FileStream*> mInactiveList;
    RecursiveMutex mLock;
    std::atomic<uint64_t> mAccessCounter{0};
};

}  // namespace zkf
