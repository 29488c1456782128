/*
 * Finds an index appended to the end of a file and hands out its bytes in order. Open inspects the
 * last kTrailerSize bytes and, when the tag and length there hold up, leaves the file positioned
 * on the first index byte, so the read calls that follow simply run forward. mState tells whether
 * an index was found, and mConsumed keeps those reads in front of the trailer.
 */
#include "aulo/io/ArchiveIndexTrailer.h"

#include <cstring>

#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"
#include "zkf/core/Console.h"
#include "zkf/core/LittleEndian.h"

namespace aulo {

void ArchiveIndexTrailer::Open(const char* name, int mode)
{
    Close();
    mMode = mode;
    mPayloadLength = 0;
    mConsumed = 0;
    mState = kNotOpen;
    mFileSize = -1;
    FileSystemInterface* fileSystem = GetFileSystem();
    if (!name || !fileSystem) {
        return;
    }
    mFile = fileSystem->_OpenFile(name, FileSystemInterface::kModeReadBinary);
    if (!mFile) {
        return;
    }
    ReadTrailer();
}

void ArchiveIndexTrailer::ReadTrailer()
{
    mFileSize = mFile->QuerySize();
    uint8_t tail[kTrailerSize];
    if (mFileSize < int64_t(kTrailerSize) || mFile->Seek(-int64_t(kTrailerSize), 2) != 0 ||
        !mFile->ReadExactly(tail, sizeof(tail)) || std::memcmp(tail, kTag, sizeof(kTag)) != 0) {
        mState = kNoTrailer;
        return;
    }
    const uint32_t total = zkf::ReadLe32(tail + 4);
    // The index lies inside the file, in front of the trailer, with at least
    // one byte: a larger length is damage, not an index.
    if (total <= kTrailerSize || total > mFileSize) {
        zkf::Console::PrintLn("aulo: %s ends in an index trailer of %u bytes in a file of %lld", mFile->GetName(),
                              total, static_cast<long long>(mFileSize));
        // mState stays kNotOpen here, which keeps a damaged trailer apart from a file that has
        // none.
        return;
    }
    // total counts index and trailer together, so going back total bytes from the end lands on the
    // first index byte.
    mPayloadLength = total - kTrailerSize;
    if (mFile->Seek(-int64_t(total), 2) != 0) {
        return;
    }
    mState = kFound;
}

const char* ArchiveIndexTrailer::GetFileName() const
{
    return mFile ? mFile->GetName() : nullptr;
}

// Gives all of count or 0. With a payload of 10 bytes and 8 consumed, a request for 4 is refused
// before the file moves, while a request for 2 succeeds.
size_t ArchiveIndexTrailer::ReadBytes(void* buffer, size_t count)
{
    // The trailer itself is not payload: an index cut short must not read
    // its tag and length as entry fields.
    if (mState != kFound || mMode != 0 || !mFile || count > mPayloadLength - mConsumed) {
        return 0;
    }
    const int64_t read = mFile->Read(buffer, 1, count);
    if (read > 0) {
        // A short read still counts, because the file position has moved even though the caller
        // gets 0.
        mConsumed += static_cast<uint32_t>(read);
    }
    return read == int64_t(count) ? count : 0;
}

int ArchiveIndexTrailer::ReadU32(uint32_t* out)
{
    uint8_t bytes[4];
    if (ReadBytes(bytes, sizeof(bytes)) != sizeof(bytes)) {
        return 0;
    }
    *out = zkf::ReadLe32(bytes);
    return 1;
}

int ArchiveIndexTrailer::ReadU16(uint16_t* out)
{
    uint8_t bytes[2];
    if (ReadBytes(bytes, sizeof(bytes)) != sizeof(bytes)) {
        return 0;
    }
    *out = zkf::ReadLe16(bytes);
    return 1;
}

void ArchiveIndexTrailer::Abandon()
{
    Close();
    mState = kNotOpen;
}

void ArchiveIndexTrailer::Close()
{
    FileSystemInterface::ReleaseFile(mFile);
    mFile = nullptr;
}

}  // namespace aulo
