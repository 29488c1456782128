#pragma once

#include <cstdint>

#include "zkf/core/Assert.h"

namespace zkf {

// A byte stream. Transfers return the number of bytes moved (short at the
// end), or -1 when the underlying call failed.
class Stream {
public:
    // Called when an asynchronous read is done, on the framework's
    // file-reading thread: the bytes read, or -1 when fewer than asked.
    using ReadCallback = void (*)(int32_t result, Stream* stream, void* user);

    enum SeekOrigin { SeekBegin = 0, SeekCurrent = 1, SeekEnd = 2 };

    Stream() = default;
    virtual ~Stream();

    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    virtual void Close() = 0;
    virtual int32_t Read(void* buffer, uint32_t count);
    // Reads at `offset`; the position does not move.
    virtual int32_t ReadAt(void* buffer, uint32_t count, uint32_t offset);
    virtual int32_t Write(const void* buffer, uint32_t count);
    // True when the request was accepted.
    virtual bool ReadASync(void* buffer, uint32_t count, uint32_t offset, ReadCallback callback, void* user);
    virtual bool CanWrite() = 0;
    virtual bool CanRead() = 0;
    virtual bool IsOpened();
    virtual uint32_t GetSize() = 0;
    virtual bool CanSeek() = 0;
    virtual bool Seek(int32_t offset, int origin);
    virtual uint32_t Tell() = 0;
    // Reads without moving the position.
    virtual int32_t Peek(void* buffer, uint32_t count);

    bool IsEof() { return Tell() >= GetSize(); }

    // Reads N elements of T; returns the byte count.
    template <typename T, uint32_t N>
    int32_t ReadArray(T* buffer)
    {
        const int32_t read = Read(buffer, N * static_cast<uint32_t>(sizeof(T)));
        ZKF_ASSERT_MSG(read < 0 || (read % sizeof(T)) == 0, "%s", "(read % sizeof(T)) == 0");
        return read;
    }

    // 0 after a successful operation, 1 when a file failed its checksum.
    int32_t GetLastError() const { return mLastError; }

protected:
    // Position bookkeeping, without bounds checks: a position past the size
    // simply transfers nothing.
    bool SeekPosition(int32_t offset, int origin);
    void AdvanceRead(int32_t count);
    void AdvanceWrite(int32_t count);

    int32_t mLastError = 0;
    bool mOpened = false;
    uint32_t mSize = 0;
    uint32_t mPosition = 0;
};

}  // namespace zkf
