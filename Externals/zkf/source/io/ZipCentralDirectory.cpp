#include "zkf/io/ZipCentralDirectory.h"

#include <cstring>
#include <limits>
#include <new>

#include "zkf/core/LittleEndian.h"

namespace zkf {

namespace {

constexpr uint32_t kEndSignature = 0x06054B50;
constexpr uint32_t kCentralSignature = 0x02014B50;
constexpr uint32_t kZip64LocatorSignature = 0x07064B50;
constexpr size_t kEndRecordSize = 22;
constexpr size_t kZip64LocatorSize = 20;
constexpr size_t kCentralHeaderSize = 46;
// The end record may be followed by a comment of up to 65535 bytes.
constexpr size_t kMaxCommentSize = 0xFFFF;

// Offsets of the end record's fields.
constexpr size_t kDiskCountAt = 8;
constexpr size_t kCountAt = 10;
constexpr size_t kDirectorySizeAt = 12;
constexpr size_t kDirectoryOffsetAt = 16;
constexpr size_t kCommentLengthAt = 20;

// Offsets of a central record's fields.
constexpr size_t kFlagsAt = 8;
constexpr size_t kMethodAt = 10;
constexpr size_t kCrcAt = 16;
constexpr size_t kCompressedAt = 20;
constexpr size_t kUncompressedAt = 24;
constexpr size_t kNameLengthAt = 28;
constexpr size_t kExtraLengthAt = 30;
constexpr size_t kCommentAt = 32;
constexpr size_t kLocalOffsetAt = 42;

size_t RecordSize(const uint8_t* record)
{
    return kCentralHeaderSize + ReadLe16(record + kNameLengthAt) + ReadLe16(record + kExtraLengthAt) +
           ReadLe16(record + kCommentAt);
}

}  // namespace

ZipCentralDirectory::Status ZipCentralDirectory::Open(uint64_t archiveSize, const ReadAt& readAt, Bounds bounds)
{
    *this = ZipCentralDirectory();
    mBounds = bounds;
    const Status found = FindEndRecord(archiveSize, readAt);
    if (found != Status::Ok) {
        return found;
    }
    mCount = ReadLe16(mEndRecord + kCountAt);
    const uint64_t directoryOffset = ReadLe32(mEndRecord + kDirectoryOffsetAt);
    uint64_t directoryEnd = mEndRecordPosition;
    if (bounds == Bounds::Counted) {
        // Between its offset and the end record: its size is bounded by the
        // archive's whatever the stored size says.
        if (directoryOffset > mEndRecordPosition) {
            return Status::DirectoryOutside;
        }
    } else {
        directoryEnd = directoryOffset + ReadLe32(mEndRecord + kDirectorySizeAt);
        if (directoryEnd > archiveSize) {
            return Status::DirectoryOutside;
        }
    }
    const uint64_t directorySize = directoryEnd - directoryOffset;
    if (directorySize > std::numeric_limits<uint32_t>::max()) {
        return Status::UnreadableDirectory;
    }
    std::unique_ptr<uint8_t[]> directory(new (std::nothrow) uint8_t[directorySize + 1]);
    if (!directory || !readAt(directoryOffset, directory.get(), static_cast<uint32_t>(directorySize))) {
        return Status::UnreadableDirectory;
    }
    mDirectory = std::move(directory);
    mDirectorySize = static_cast<size_t>(directorySize);
    return Status::Ok;
}

ZipCentralDirectory::Status ZipCentralDirectory::FindEndRecord(uint64_t archiveSize, const ReadAt& readAt)
{
    if (archiveSize < kEndRecordSize) {
        return Status::TooShort;
    }
    const size_t tailSize = static_cast<size_t>(
        archiveSize < kEndRecordSize + kMaxCommentSize ? archiveSize : kEndRecordSize + kMaxCommentSize);
    const uint64_t tailStart = archiveSize - tailSize;
    std::unique_ptr<uint8_t[]> tail(new (std::nothrow) uint8_t[tailSize]);
    if (!tail || !readAt(tailStart, tail.get(), static_cast<uint32_t>(tailSize))) {
        return Status::UnreadableEnd;
    }
    for (size_t at = tailSize - kEndRecordSize + 1; at-- > 0;) {
        const uint8_t* candidate = tail.get() + at;
        if (ReadLe32(candidate) != kEndSignature) {
            continue;
        }
        // A signature inside the comment is not the end record when the
        // comment must end where the archive does.
        if (mBounds == Bounds::Counted && at + kEndRecordSize + ReadLe16(candidate + kCommentLengthAt) != tailSize) {
            continue;
        }
        std::memcpy(mEndRecord, candidate, kEndRecordSize);
        mEndRecordPosition = tailStart + at;
        CheckForZip64(tailStart, tail.get(), readAt);
        return Status::Ok;
    }
    return Status::NoEndRecord;
}

void ZipCentralDirectory::CheckForZip64(uint64_t tailStart, const uint8_t* tail, const ReadAt& readAt)
{
    // A writer that runs out of a field's range stores all ones in it and
    // the true value in the zip64 record.
    mNeedsZip64 = ReadLe16(mEndRecord + kDiskCountAt) == 0xFFFF || ReadLe16(mEndRecord + kCountAt) == 0xFFFF ||
                  ReadLe32(mEndRecord + kDirectorySizeAt) == 0xFFFFFFFF ||
                  ReadLe32(mEndRecord + kDirectoryOffsetAt) == 0xFFFFFFFF;
    if (mNeedsZip64 || mEndRecordPosition < kZip64LocatorSize) {
        return;
    }
    // The zip64 locator, when there is one, sits just before the end record.
    const uint64_t locatorAt = mEndRecordPosition - kZip64LocatorSize;
    uint8_t signature[4];
    if (locatorAt >= tailStart) {
        std::memcpy(signature, tail + (locatorAt - tailStart), sizeof(signature));
    } else if (!readAt(locatorAt, signature, sizeof(signature))) {
        return;
    }
    mNeedsZip64 = ReadLe32(signature) == kZip64LocatorSignature;
}

ZipCentralDirectory::Status ZipCentralDirectory::Next(Record& record)
{
    if (!mDirectory) {
        return Status::End;
    }
    const size_t left = mPosition < mDirectorySize ? mDirectorySize - mPosition : 0;
    const uint8_t* at = mDirectory.get() + mPosition;
    if (mBounds == Bounds::Counted) {
        if (mRecordsRead == mCount) {
            return Status::End;
        }
        if (left < kCentralHeaderSize) {
            return Status::FewerRecordsThanCount;
        }
        if (ReadLe32(at) != kCentralSignature) {
            return Status::BadRecordSignature;
        }
        if (left < RecordSize(at)) {
            return Status::RecordPastDirectory;
        }
    } else if (left < kCentralHeaderSize || ReadLe32(at) != kCentralSignature) {
        return Status::End;
    }
    record.flags = ReadLe16(at + kFlagsAt);
    record.method = ReadLe16(at + kMethodAt);
    record.crc = ReadLe32(at + kCrcAt);
    record.compressedSize = ReadLe32(at + kCompressedAt);
    record.uncompressedSize = ReadLe32(at + kUncompressedAt);
    record.localHeaderOffset = ReadLe32(at + kLocalOffsetAt);
    // Sized walks need only the fixed part whole; a name running past the
    // directory ends the walk at the next call.
    mPosition += RecordSize(at);
    ++mRecordsRead;
    return Status::Ok;
}

size_t ZipCentralDirectory::GetCapacity() const
{
    return mDirectorySize / kCentralHeaderSize;
}

}  // namespace zkf
