/*
 * Opens a sound package and serves its two parts: the metadata, loaded whole into memory and
 * walked with the Read methods and Seek, and the segment data, read from the file on demand
 * through cursors. The constructor parses the header in read mode and closes the file again if it
 * is not accepted. Metadata reads share one position, while file reads carry their own offset and
 * are serialised by a mutex.
 */
#include "aulo/vs/VSStream.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/core/ScopedLock.h"
#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/vs/VSBufferStreamCursor.h"
#include "aulo/vs/VSFileStreamCursor.h"

namespace aulo::vs {

namespace {

constexpr const char* kVersions[] = {"0.0.1", "0.0.2", "0.0.3"};
// "wb": a package being written.
constexpr int kModeWriteBinary = 7;

uint32_t LoadU32(const uint8_t* bytes)
{
    // Assembled byte by byte, lowest first, so the result does not depend on the machine's byte
    // order.
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

}  // namespace

VSStream::VSStream(const char* path, int mode) : mMode(mode)
{
    FileSystemInterface* fileSystem = GetFileSystem();
    if (!path || !fileSystem || (mode != kModeRead && mode != kModeCreate)) {
        return;
    }
    mFile = fileSystem->OpenFile(path, mode == kModeRead ? FileSystemInterface::kModeReadBinary : kModeWriteBinary);
    if (mode == kModeRead && mFile && !ParseHeader()) {
        CloseFile();
    }
}

VSStream::~VSStream()
{
    CloseFile();
    MemoryImpl::Free(mMeta);
}

void VSStream::CloseFile()
{
    if (!mFile) {
        return;
    }
    if (FileSystemInterface* fileSystem = GetFileSystem()) {
        fileSystem->CloseFile(mFile);
    } else {
        FileSystemInterface::ReleaseFile(mFile);
    }
    mFile = nullptr;
}

bool VSStream::ParseHeader()
{
    mValid = false;
    if (!mFile) {
        return false;
    }
    // The metadata area counts from the start of the file and must lie in
    // it whole: bytes past the end would otherwise be walked as chunks.
    const int64_t fileSize = mFile->QuerySize();
    uint8_t header[kHeaderSize];
    if (fileSize < kHeaderSize || mFile->Seek(0, 0) != 0 || !mFile->ReadExactly(header, sizeof(header))) {
        return false;
    }
    if (std::memcmp(header, "Alvs", 4) != 0) {
        return false;
    }
    std::memcpy(mVersion, header + 8, 8);
    mVersion[8] = 0;
    mVersionRank = -1;
    for (int i = 0; i < 3; ++i) {
        // Six bytes include the terminator, so a longer version text that merely starts the same
        // does not match.
        if (std::memcmp(header + 8, kVersions[i], 6) == 0 && std::memcmp(header + 14, "\0\0", 2) == 0) {
            mVersionRank = i;
        }
    }
    if (mVersionRank < 0) {
        return false;
    }
    const uint32_t metaSize = LoadU32(header + 16);
    mReserved = LoadU32(header + 20);
    // The size includes the header, so it cannot be smaller than that.
    if (metaSize < uint32_t(kHeaderSize) || int64_t(metaSize) > fileSize || metaSize > uint32_t(INT32_MAX)) {
        return false;
    }
    MemoryImpl::Free(mMeta);
    mMeta = static_cast<uint8_t*>(AULO_ALLOC(metaSize));
    mMetaSize = 0;
    // Read again from the start of the file, so positions in mMeta equal file offsets and the
    // first read returns the header.
    if (!mMeta || mFile->Seek(0, 0) != 0 || !mFile->ReadExactly(mMeta, metaSize)) {
        MemoryImpl::Free(mMeta);
        mMeta = nullptr;
        return false;
    }
    mMetaSize = int32_t(metaSize);
    mPosition = 0;
    mValid = true;
    return true;
}

int32_t VSStream::ReadBytes(void* buffer, int32_t count)
{
    // All or nothing: a request that passes the end copies nothing and leaves the position alone.
    if (!mMeta || mMode != kModeRead || count < 0 || count > mMetaSize - mPosition) {
        return 0;
    }
    std::memcpy(buffer, mMeta + mPosition, size_t(count));
    mPosition += count;
    return count;
}

bool VSStream::ReadUInt32(uint32_t& value)
{
    uint8_t bytes[4];
    if (ReadBytes(bytes, 4) != 4) {
        return false;
    }
    value = LoadU32(bytes);
    return true;
}

bool VSStream::ReadFloat(float& value)
{
    uint32_t bits;
    if (!ReadUInt32(bits)) {
        return false;
    }
    // Copying the bits reinterprets them as a float without breaking the aliasing rules.
    std::memcpy(&value, &bits, sizeof(value));
    return true;
}

bool VSStream::ReadTagAndSize(uint32_t& tag, uint32_t& size)
{
    if (mMetaSize - mPosition < 8 || !mMeta) {
        return false;
    }
    return ReadUInt32(tag) && ReadUInt32(size);
}

bool VSStream::Seek(int64_t offset, int origin)
{
    int64_t target = 0;
    if (!ResolveSeek(offset, origin, mPosition, mMetaSize, target)) {
        return false;
    }
    // True means the target was outside the metadata and the position now stands at its end. A
    // seek that lands inside returns false, as does one that could not be resolved.
    if (target < 0 || target >= mMetaSize) {
        mPosition = mMetaSize;
        return true;
    }
    mPosition = int32_t(target);
    return false;
}

VSStreamCursor* VSStream::CreateNewCursor(int32_t offset, int32_t size, bool buffered)
{
    // Without loaded metadata, as in a package being written, there are no cursors.
    if (mMetaSize <= 0) {
        return nullptr;
    }
    if (buffered) {
        return AULO_NEW(VSBufferStreamCursor, this, offset, size);
    }
    return AULO_NEW(VSFileStreamCursor, this, offset, size);
}

int32_t VSStream::ReadFileAt(int64_t offset, void* buffer, int32_t count)
{
    // The cursors share one file position, so seek and read must not be split by another thread.
    // The result may be shorter than asked, and is 0 on failure.
    ScopedLock lock(mFileMutex);
    if (!mFile || count <= 0 || mFile->Seek(offset, 0) != 0) {
        return 0;
    }
    const int64_t read = mFile->Read(buffer, 1, size_t(count));
    return read > 0 ? int32_t(read) : 0;
}

}  // namespace aulo::vs
