#pragma once

#include "zkf/io/Stream.h"

namespace zkf {

// A stream over a fixed block of memory. It never grows: writes stop at the
// end. Reported as readable and seekable, not writable, although Write works.
class MemoryStream : public Stream {
public:
    MemoryStream() = default;
    MemoryStream(void* buffer, uint32_t size, bool owns);
    // Copies what is left of a readable stream from its current position into
    // an owned block.
    explicit MemoryStream(Stream& source);
    ~MemoryStream() override;

    // Takes the buffer (freed with delete[] when owned). True when not null.
    bool Open(void* buffer, uint32_t size, bool owns);
    void Close() override;
    int32_t Read(void* buffer, uint32_t count) override;
    int32_t Write(const void* buffer, uint32_t count) override;
    bool CanWrite() override { return false; }
    bool CanRead() override { return true; }
    uint32_t GetSize() override { return mSize; }
    bool CanSeek() override { return true; }
    bool Seek(int32_t offset, int origin) override { return SeekPosition(offset, origin); }
    uint32_t Tell() override { return mPosition; }

    const uint8_t* GetBuffer() const { return mBuffer; }
    bool OwnsBuffer() const { return mOwnsBuffer; }

private:
    bool mOwnsBuffer = false;
    uint8_t* mBuffer = nullptr;
};

}  // namespace zkf
