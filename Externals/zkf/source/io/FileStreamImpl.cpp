/*
 * Reads and writes one file through mNative and adds path resolution, header unmasking, checksum
 * checks and queued reads. An open runs through OpenWithArchive, Open, OpenNative and
 * VerifyChecksum, and a content mismatch in the last step closes the file again. Open sets mMode
 * and mResolvedPath, which steer the later steps and stay set after Close. Read, Write and Seek
 * copy the native offset into mPosition, while ReadAt works from an explicit offset and does not
 * update it.
 */
#include "zkf/io/FileStreamImpl.h"

#include <cstring>
#include <memory>
#include <new>

#include "io/AsyncReader.h"
#include "io/NativeFileDesktop.h"
#include "io/StreamProfiler.h"
#include "zkf/core/Atomic.h"
#include "zkf/core/Console.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsChecksumVerifier.h"

namespace zkf {

FileStreamImpl::FileStreamImpl() : mNative(new NativeFileDesktop(*this)) {}

FileStreamImpl::FileStreamImpl(const char* path, int flags) : FileStreamImpl()
{
    OpenWithArchive(path, flags);
}

FileStreamImpl::~FileStreamImpl()
{
    Close();
    delete mNative;
}

void FileStreamImpl::Close()
{
    debugger::ProfilerScope scope("[zkf] FileStreamImpl::Close", nullptr, StreamCategory());
    mNative->Close();
    mOpened = false;
}

void FileStreamImpl::Unmask(void* buffer, uint32_t fileOffset, int32_t count) const
{
    // Only file offsets 0 to 3 are masked. The count check also stops a failed read: cast to
    // unsigned, -1 would pass as a huge count and bytes that were never read would be changed.
    if (!(mMode & FsFlag::MaskedHeader) || fileOffset >= 4 || count <= 0) {
        return;
    }
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    // The amount subtracted depends on the file offset, not on the buffer index. A read of 5 bytes
    // from offset 2 takes 3 from bytes[0] and 4 from bytes[1], then stops because offset 4 is
    // reached.
    for (uint32_t i = 0; fileOffset + i < 4 && i < static_cast<uint32_t>(count); ++i) {
        bytes[i] = static_cast<uint8_t>(bytes[i] - (fileOffset + i + 1));
    }
}

int32_t FileStreamImpl::Read(void* buffer, uint32_t count)
{
    debugger::ProfilerScope scope("[zkf] FileStreamImpl::Read", nullptr, StreamCategory());
    // Taken before the read moves the offset, because Unmask needs to know where the first byte
    // came from.
    const uint32_t start = mNative->Tell();
    const int32_t read = mNative->Read(buffer, count);
    if (read >= 0) {
        Unmask(buffer, start, read);
        mPosition = mNative->Tell();
    }
    mLastError = 0;
    return read;
}

int32_t FileStreamImpl::ReadAt(void* buffer, uint32_t count, uint32_t offset)
{
    const int32_t read = mNative->ReadAt(buffer, count, offset);
    Unmask(buffer, offset, read);
    return read;
}

int32_t FileStreamImpl::Write(const void* buffer, uint32_t count)
{
    debugger::ProfilerScope scope("[zkf] FileStreamImpl::Write", nullptr, StreamCategory());
    const int32_t written = mNative->Write(buffer, count);
    if (written >= 0) {
        // The bookkeeping follows the native offset, which never goes below 0.
        mPosition = mNative->Tell();
        // Overwriting inside the file leaves the size alone. With mSize 100, ending at 60 changes
        // nothing, while ending at 105 raises it to 105.
        if (mPosition > mSize) {
            mSize = mPosition;
        }
    }
    mLastError = 0;
    return written;
}

bool FileStreamImpl::Seek(int32_t offset, int origin)
{
    const bool result = mNative->Seek(offset, origin);
    // Read back even when the seek fails, so that mPosition follows the native offset and not the
    // requested one.
    mPosition = mNative->Tell();
    mLastError = 0;
    return result;
}

uint32_t FileStreamImpl::Tell()
{
    return mNative->Tell();
}

int32_t FileStreamImpl::Peek(void* buffer, uint32_t count)
{
    // Going through Read means peeked header bytes are unmasked too. A peek of 4 bytes at offset
    // 10 seeks back to 10 whatever the read returned.
    const uint32_t position = Tell();
    const int32_t read = Read(buffer, count);
    Seek(static_cast<int32_t>(position), SeekBegin);
    mLastError = 0;
    return read;
}

bool FileStreamImpl::ReadASync(FileStream* stream, void* buffer, uint32_t size, uint32_t offset, ReadCallback callback,
                               void* user)
{
    // Counted before the request is queued; otherwise WaitAsync could find 0 and return while this
    // read was on its way.
    AtomicIncrement(mPending);
    debugger::ProfilerScope scope("[zkf] FileStreamImpl::ReadASync", nullptr, StreamCategory());
    AsyncReader::Instance().Queue(
        AsyncReader::Request{stream, this, callback, static_cast<uint8_t*>(buffer), offset, size, user});
    return true;
}

bool FileStreamImpl::WaitAsync(int timeoutMs)
{
    if (mPending.load() == 0) {
        return true;
    }
    return AsyncReader::Instance().Wait(*this, timeoutMs);
}

bool FileStreamImpl::CancelAsync(ReadCallback callback, void* user)
{
    return AsyncReader::Instance().Cancel(callback, user);
}

bool FileStreamImpl::OpenWithArchive(const char* path, int flags, bool reopen)
{
    Fs* fs = Fs::GetInstance();
    if (path && fs && fs->IsArchiveLookupOn(flags)) {
        const char* slash = std::strrchr(path, '/');
        const char* backslash = std::strrchr(path, '\\');
        // The later of the two separators wins, so "a/b\c.bin" is first tried as "c.bin". If that
        // fails, or there is no separator, the path is opened as given.
        if (backslash && (!slash || backslash > slash)) {
            slash = backslash;
        }
        if (slash && Open(slash + 1, flags, reopen)) {
            return true;
        }
    }
    return Open(path, flags, reopen);
}

bool FileStreamImpl::Open(const char* path, int flags, bool reopen)
{
    Close();
    debugger::ProfilerDescScope scope(StreamCategory(), "[zkf] FileStreamImpl::Open", path);
    mSize = 0;
    mPosition = 0;
    if (!path) {
        return false;
    }

    char resolved[Fs::kPathBufferSize];
    int resolvedFlags = flags;
    if (Fs* fs = Fs::GetInstance()) {
        // Without an Fs the path is used as it stands, provided it fits with its terminator. A
        // longer one becomes an empty string, which is refused below.
        resolvedFlags = fs->ResolvePath(path, flags, resolved, sizeof(resolved));
    } else if (std::strlen(path) < sizeof(resolved)) {
        std::memcpy(resolved, path, std::strlen(path) + 1);
    } else {
        resolved[0] = '\0';
    }
    const char* native = resolved;
    // Strips repeated prefixes, so "././a.bin" becomes "a.bin". The test on native[2] keeps a bare
    // "./" from shrinking to an empty path.
    while (native[0] == '.' && (native[1] == '/' || native[1] == '\\') && native[2] != '\0') {
        native += 2;
    }
    // Only these two bits are taken from the resolver; the rest of the mode is what the caller
    // passed.
    const int mode = flags | (resolvedFlags & (FsFlag::MaskedHeader | FsFlag::VerifyChecksum));
    // A reopen, possibly from the file-reading thread, stores the same values
    // again: leave them alone for the owner's lock-free getters.
    if (mMode != mode) {
        mMode = mode;
    }
    if (mResolvedPath != native) {
        mResolvedPath.assign(native);
    }
    if (native[0] == '\0') {
        return false;
    }
    return OpenNative(path, reopen);
}

bool FileStreamImpl::OpenNative(const char* requestedPath, bool reopen)
{
    // The bits are dropped for this native open only; mMode keeps them.
    const int nativeFlags = reopen ? mMode & ~(FsFlag::Truncate | FsFlag::Create) : static_cast<int>(mMode);
    // Alternate directories hold relative data trees; an absolute path
    // appended to one would name an unrelated file.
    if (mResolvedPath[0] != '/') {
        const int count = Fs::GetAlternateDataDirCount();
        for (int i = 0; i < count; ++i) {
            const char* dir = Fs::GetAlternateDataDir(i);
            if (dir[0] == '\0') {
                continue;
            }
            const std::string alternate = Fs::AppendPath(dir, mResolvedPath.c_str());
            if (mNative->Open(alternate.c_str(), nativeFlags)) {
                // The first directory whose file opens decides the result. If its checksum fails,
                // neither the later directories nor the plain path are tried.
                return VerifyChecksum(requestedPath, reopen);
            }
        }
    }
    if (!mNative->Open(mResolvedPath.c_str(), nativeFlags)) {
        return false;
    }
    return VerifyChecksum(requestedPath, reopen);
}

bool FileStreamImpl::VerifyChecksum(const char* requestedPath, bool reopen)
{
    mOpened = true;
    mPosition = mNative->Tell();
    Fs* fs = Fs::GetInstance();
    FsChecksumVerifier* verifier = fs ? fs->GetChecksumVerifier() : nullptr;
    // A write-only file cannot be read back to be checked; a reopened one was
    // checked when first opened and may have been written since.
    if (reopen || !(mMode & FsFlag::VerifyChecksum) || !(mMode & FsFlag::Read) || !verifier ||
        !verifier->Has(requestedPath)) {
        mLastError = 0;
        return true;
    }
    if (mSize == 0) {
        Console::PrintLn("Empty file. No crc check to do : %s", requestedPath);
        mLastError = 0;
        return true;
    }
    std::unique_ptr<uint8_t[]> content(new (std::nothrow) uint8_t[mSize]);
    // ReadAt unmasks the header, so the verifier sees the same bytes a reader would. A failed
    // allocation or a short read counts as a mismatch.
    const bool matches = content && ReadAt(content.get(), mSize, 0) == static_cast<int32_t>(mSize) &&
                         verifier->Check(requestedPath, content.get(), mSize);
    if (!matches) {
        Console::PrintLn("Corrupted file : %s", requestedPath);
        Close();
        mLastError = 1;
        return false;
    }
    mLastError = 0;
    return true;
}

int FileStreamImpl::GetFileName(char* buffer, size_t bufferSize) const
{
    if (buffer && bufferSize > 0) {
        size_t length = mResolvedPath.size();
        // One byte is kept for the terminator: with a bufferSize of 8, "data/a.bin" is cut to the
        // 7 characters "data/a.". The location is returned even without a buffer.
        if (length > bufferSize - 1) {
            length = bufferSize - 1;
        }
        std::memcpy(buffer, mResolvedPath.data(), length);
        buffer[length] = '\0';
    }
    return mMode & FsLocation::Mask;
}

const char* FileStreamImpl::GetPath(int* location) const
{
    if (location) {
        *location = mMode & FsLocation::Mask;
    }
    // The pointer belongs to mResolvedPath, so a later open of another path can invalidate it.
    return mResolvedPath.c_str();
}

}  // namespace zkf
