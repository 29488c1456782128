#pragma once

#include <atomic>
#include <cstddef>
#include <string>

#include "zkf/io/Stream.h"

namespace zkf {

class FileStream;
class NativeFile;

// The native stream inside every FileStream: resolves the path, tries the
// alternate data directories, verifies checksums, unmasks masked headers and
// queues asynchronous reads for the framework's file-reading thread.
class FileStreamImpl : public Stream {
public:
    // Asynchronous reads are served in pieces of at most this many bytes.
    static constexpr uint32_t kAsyncPieceSize = 16384;

    FileStreamImpl();
    FileStreamImpl(const char* path, int flags);
    ~FileStreamImpl() override;

    void Close() override;
    int32_t Read(void* buffer, uint32_t count) override;
    int32_t ReadAt(void* buffer, uint32_t count, uint32_t offset) override;
    int32_t Write(const void* buffer, uint32_t count) override;
    using Stream::ReadASync;
    bool CanWrite() override { return (mMode & 2) != 0; }
    bool CanRead() override { return (mMode & 1) != 0; }
    bool IsOpened() override { return mOpened; }
    uint32_t GetSize() override { return mSize; }
    bool CanSeek() override { return true; }
    bool Seek(int32_t offset, int origin) override;
    uint32_t Tell() override;
    int32_t Peek(void* buffer, uint32_t count) override;

    // Queues a read of `size` bytes at `offset` through `stream` (whose
    // implementation this is). Always true.
    bool ReadASync(FileStream* stream, void* buffer, uint32_t size, uint32_t offset, ReadCallback callback, void* user);

    // `reopen` opens a file this stream had open before, as it now is: not
    // truncated or created again, not verified again.
    bool Open(const char* path, int flags, bool reopen = false);
    // With archive lookup on, tries the bare file name first.
    bool OpenWithArchive(const char* path, int flags, bool reopen = false);

    // True once no request of this stream is queued or being served; a
    // negative timeout never expires, 0 polls once.
    bool WaitAsync(int timeoutMs);
    // Removes the first queued request of any stream with this callback and
    // user value; its callback never runs. A request being served is not
    // touched. True when one was removed.
    bool CancelAsync(ReadCallback callback, void* user);
    int32_t GetPendingCount() const { return mPending.load(); }

    bool IsEof() { return Tell() == GetSize(); }
    // Returns the location bits of the mode; copies the resolved path.
    int GetFileName(char* buffer, size_t bufferSize) const;
    const char* GetPath(int* location = nullptr) const;
    int GetMode() const { return mMode; }

private:
    friend class NativeFileDesktop;
    friend class AsyncReader;

    bool OpenNative(const char* requestedPath, bool reopen);
    bool VerifyChecksum(const char* requestedPath, bool reopen);
    // Files with a masked header store byte i (i < 4) increased by i + 1.
    void Unmask(void* buffer, uint32_t fileOffset, int32_t count) const;

    std::string mResolvedPath;
    int32_t mMode = 0;
    std::atomic<int32_t> mPending{0};
    NativeFile* mNative;
};

}  // namespace zkf
