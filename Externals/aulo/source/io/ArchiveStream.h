#pragma once

#include <cstdint>

#include "zkf/io/Stream.h"

namespace aulo {

class FileInterface;

// The framework's stream over an engine file object, so that the framework's
// zip walk reads the engine's archives. Its size is taken at construction
// and kept after Close, so that entries can still be held to the archive's
// size once the file is closed.
class ArchiveStream : public zkf::Stream {
public:
    // `file` (owned; may be null) is closed by Close.
    ArchiveStream(FileInterface* file, int64_t size);
    ~ArchiveStream() override;

    void Close() override;
    int32_t Read(void* buffer, uint32_t count) override;
    bool CanWrite() override { return false; }
    bool CanRead() override { return mFile != nullptr; }
    uint32_t GetSize() override { return mSize; }
    bool CanSeek() override { return mFile != nullptr; }
    bool Seek(int32_t offset, int origin) override;
    uint32_t Tell() override;

private:
    FileInterface* mFile;
};

}  // namespace aulo
