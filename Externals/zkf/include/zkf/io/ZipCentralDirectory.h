#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace zkf {

// The central directory of a zip archive: the end record is searched for
// backwards from the archive's end, the directory it points at is read whole,
// and its records are handed out one at a time. The framework's ZipArchive
// and the engine's zip reader both read directories through it; they trust
// the end record to different degrees, which Bounds chooses.
//
// Zip64 is not read. An archive that needs it (a saturated count, offset or
// size in the end record, or a zip64 locator before it) is still read as far
// as its 16- and 32-bit fields go, and NeedsZip64 says so: the caller must
// report it, because entries past the 65535th would otherwise go unlisted
// without a word.
class ZipCentralDirectory {
public:
    // Reads exactly `size` bytes at the absolute `offset`; false otherwise.
    using ReadAt = std::function<bool(uint64_t offset, void* buffer, uint32_t size)>;

    enum class Bounds {
        // The directory lists the archive. The end record counts only when
        // its comment ends exactly at the archive's end, the directory runs
        // from its offset up to the end record, and the end record's count
        // says how many records there are: falling short of it is an error.
        Counted,
        // The directory only backs up the local headers. The last end
        // signature found counts, the directory's stored size bounds it, and
        // records are taken for as long as they are whole and signed.
        Sized,
    };

    enum class Status {
        Ok,
        // From Open.
        TooShort,  // smaller than an end record
        UnreadableEnd,
        NoEndRecord,
        DirectoryOutside,
        UnreadableDirectory,
        // From Next.
        End,
        FewerRecordsThanCount,
        BadRecordSignature,
        RecordPastDirectory,
    };

    // The fields of one central record that readers use.
    struct Record {
        uint16_t flags = 0;
        uint16_t method = 0;
        uint32_t crc = 0;
        uint32_t compressedSize = 0;
        uint32_t uncompressedSize = 0;
        uint32_t localHeaderOffset = 0;
    };

    // What both readers report for an archive that needs zip64.
    static constexpr const char kZip64Text[] = "Zip archive needs zip64, which is not read: entries may be missing";

    // Finds the end record and reads the directory; Ok or why not.
    Status Open(uint64_t archiveSize, const ReadAt& readAt, Bounds bounds);
    // The next record: Ok with `record` filled, End after the last one, or
    // the fault that stops the walk (Counted bounds only).
    Status Next(Record& record);

    bool NeedsZip64() const { return mNeedsZip64; }
    // The end record's 16-bit entry count.
    uint32_t GetCount() const { return mCount; }
    // The most records the directory's bytes can hold.
    size_t GetCapacity() const;

private:
    Status FindEndRecord(uint64_t archiveSize, const ReadAt& readAt);
    void CheckForZip64(uint64_t tailStart, const uint8_t* tail, const ReadAt& readAt);

    Bounds mBounds = Bounds::Counted;
    // The end record as read, and where it starts in the archive.
    uint8_t mEndRecord[22] = {};
    uint64_t mEndRecordPosition = 0;
    uint32_t mCount = 0;
    bool mNeedsZip64 = false;
    std::unique_ptr<uint8_t[]> mDirectory;
    size_t mDirectorySize = 0;
    size_t mPosition = 0;
    uint32_t mRecordsRead = 0;
};

}  // namespace zkf
