/*
 * Lists the entries of a zip archive once, at construction, and afterwards opens them by index or
 * name as read files. The scan takes local header offsets from the central directory, reads each
 * local header it points to and keeps the entries that fit inside the archive; the list is then
 * sorted by lookup name. Deflated entries are unpacked whole into memory and checked, while stored
 * ones are read in place through a limited window on the archive. Open handles on the archive are
 * shared state, guarded by m_poolLock.
 */
#include "tessel/io/CZipReader.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>

#include "ArchiveEntryNames.h"
#include "tessel/io/CLimitReadFile.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CPooledLimitReadFile.h"
#include "tessel/os/Printer.h"
#include "zkf/core/Assert.h"
#include "zkf/core/LittleEndian.h"
#include "zkf/io/ZipCentralDirectory.h"

namespace tessel::io {

namespace {

constexpr u32 LOCAL_HEADER = 0x04034b50;

// Fixed texts: the assertion reports name the failed check in these exact
// words, and callers and tests match them verbatim. Keep them as they are.
constexpr const char kEndRecordCheck[] = "eocd.Sig == END_OF_CENTRAL_DIRECTORY_SIGN";
constexpr const char kCentralRecordCheck[] = "cdHeader.Sig == CENTRAL_DIRECTORY_FILE_HEADER";
constexpr const char kLocalHeaderCheck[] = "entry.Header.Sig == LOCAL_HEADER";

// The fixed part only; name and extra field follow it. A header at offset 100 with an 8-byte name
// and no extra field has its data at 138.
constexpr u32 kLocalHeaderSize = 30;

constexpr u16 kMethodStored = 0;
constexpr u16 kMethodDeflate = 8;
// Sizes and CRC-32 follow the data in a descriptor; the local header has zeros.
constexpr u16 kFlagDataDescriptor = 0x0008;

// No deflate stream expands by more than this factor; a header claiming more
// is corrupt, and believing it would mean a hostile-sized allocation.
constexpr u64 kMaxDeflateRatio = 1032;

// Offsets and entry sizes are held to this limit because they are later cast to s32.
constexpr s32 kMaxReadFileSize = std::numeric_limits<s32>::max();

// Reads exactly `size` bytes at the absolute `offset`.
bool readAt(IReadFile& file, u64 offset, void* buffer, u32 size)
{
    // The range is tested before the cast, which would turn an offset such as 0x80000000 into a
    // negative position.
    if (offset > static_cast<u64>(kMaxReadFileSize) || !file.seek(static_cast<s32>(offset))) {
        return false;
    }
    // A short read counts as failure. A size of 0 needs only the seek to succeed.
    return size == 0 || file.read(buffer, size) == static_cast<s32>(size);
}

void logError(const char* text, const std::string& hint)
{
    os::Printer::log(text, hint.c_str(), ELL_ERROR);
}

// Reports why the central directory could not be read or walked to its
// count. Each check keeps an assertion of its own, so that answering
// "ignore" to one does not silence the others.
void reportDirectoryFault(zkf::ZipCentralDirectory::Status status, const std::string& archiveName)
{
    using Status = zkf::ZipCentralDirectory::Status;
    switch (status) {
    // Neither is a fault: scanArchive also passes the End that follows a complete walk.
    case Status::Ok:
    case Status::End:
        return;
    case Status::TooShort:
        ZKF_ASSERT_MSG(false, "%s", kEndRecordCheck);
        logError("Not a zip archive: no end of central directory", archiveName);
        return;
    case Status::NoEndRecord:
        ZKF_ASSERT_MSG(false, "%s", kEndRecordCheck);
        logError("Not a zip archive: no end of central directory", archiveName);
        return;
    case Status::UnreadableEnd:
        logError("Cannot read the end of the zip archive", archiveName);
        return;
    case Status::DirectoryOutside:
        logError("Zip central directory lies outside the archive", archiveName);
        return;
    case Status::UnreadableDirectory:
        logError("Cannot read the zip central directory", archiveName);
        return;
    case Status::FewerRecordsThanCount:
        logError("Zip central directory holds fewer entries than its count", archiveName);
        return;
    case Status::BadRecordSignature:
        ZKF_ASSERT_MSG(false, "%s", kCentralRecordCheck);
        logError("Bad zip central directory record", archiveName);
        return;
    case Status::RecordPastDirectory:
        logError("Zip central directory record runs past the directory", archiveName);
        return;
    }
}

}  // namespace

CZipReader::CZipReader(boost::intrusive_ptr<IReadFile> file, bool ignoreCase, bool ignorePaths, u32 handlePoolSize,
                       bool leaveOutDirectories)
    : m_file(std::move(file))
{
    if (ignoreCase) {
        m_options |= OPTION_IGNORE_CASE;
    }
    if (ignorePaths) {
        m_options |= OPTION_IGNORE_PATHS;
    }
    if (leaveOutDirectories) {
        m_options |= OPTION_LEAVE_OUT_DIRECTORIES;
    }
    if (handlePoolSize != 0) {
        m_options |= OPTION_POOLED_HANDLES;
    }
    if (m_file) {
        scanArchive();
    }
    // Sorting moves entries about, so an index has its final meaning only from here on.
    heapSortByLookupName(m_fileList);
    // The archive's own file serves as handle 0, so a pool of 4 needs 3 further slots. This is a
    // reservation, not a limit: acquireHandle adds slots when all are busy.
    if (handlePoolSize > 1) {
        m_handlePool.reserve(handlePoolSize - 1);
    }
}

CZipReader::~CZipReader() = default;

void CZipReader::scanArchive()
{
    using zkf::ZipCentralDirectory;
    const std::string archiveName = m_file->getFileName();
    const s32 fileSize = m_file->getSize();
    ZipCentralDirectory directory;
    // A negative size is clamped to 0, since the cast to u64 would otherwise make it huge.
    ZipCentralDirectory::Status status = directory.Open(
        static_cast<u64>(std::max(fileSize, 0)),
        [this](u64 offset, void* buffer, u32 size) { return readAt(*m_file, offset, buffer, size); },
        ZipCentralDirectory::Bounds::Counted);
    // Said first, so that a fault that stops the reading stays the last word.
    if (directory.NeedsZip64()) {
        logError(ZipCentralDirectory::kZip64Text, archiveName);
    }
    if (status != ZipCentralDirectory::Status::Ok) {
        reportDirectoryFault(status, archiveName);
        return;
    }
    // The count is read from the archive, so it is capped by the directory's capacity and a large
    // count alone cannot force a large allocation.
    m_fileList.reserve(std::min<size_t>(directory.GetCount(), directory.GetCapacity()));

    ZipCentralDirectory::Record record;
    while ((status = directory.Next(record)) == ZipCentralDirectory::Status::Ok) {
        SZipFileDataHeader central;
        central.generalBitFlag = record.flags;
        central.crc32 = record.crc;
        central.compressedSize = record.compressedSize;
        central.uncompressedSize = record.uncompressedSize;
        // When this stops the scan, the entries listed so far stay usable, and readEntry has
        // already logged the reason.
        if (!readEntry(record.localHeaderOffset, central, fileSize)) {
            return;
        }
    }
    reportDirectoryFault(status, archiveName);
}

// Appends the entry whose local header lies at the given offset. Only a wrong signature returns
// false and ends the scan; an entry that is merely left out returns true, so that the walk goes on
// to the next record.
bool CZipReader::readEntry(u32 localHeaderOffset, const SZipFileDataHeader& central, s32 fileSize)
{
    const std::string archiveName = m_file->getFileName();
    u8 raw[kLocalHeaderSize];
    // Summed in 64 bits: in 32 bits an offset of 0xFFFFFFF0 plus 30 would wrap to 14 and pass the
    // test.
    if (static_cast<u64>(localHeaderOffset) + kLocalHeaderSize > static_cast<u64>(fileSize) ||
        !readAt(*m_file, localHeaderOffset, raw, kLocalHeaderSize)) {
        logError("Zip entry header lies outside the archive", archiveName);
        return true;
    }

    SZipFileEntry entry;
    SZipFileDataHeader& header = entry.header;
    header.sig = zkf::ReadLe32(raw);
    if (header.sig != LOCAL_HEADER) {
        ZKF_ASSERT_MSG(false, "%s", kLocalHeaderCheck);
        logError("Bad zip local file header", archiveName);
        return false;
    }
    header.versionToExtract = zkf::ReadLe16(raw + 4);
    header.generalBitFlag = zkf::ReadLe16(raw + 6);
    header.compressionMethod = zkf::ReadLe16(raw + 8);
    header.lastModFileTime = zkf::ReadLe16(raw + 10);
    header.lastModFileDate = zkf::ReadLe16(raw + 12);
    header.crc32 = zkf::ReadLe32(raw + 14);
    header.compressedSize = zkf::ReadLe32(raw + 18);
    header.uncompressedSize = zkf::ReadLe32(raw + 22);
    header.filenameLength = zkf::ReadLe16(raw + 26);
    header.extraFieldLength = zkf::ReadLe16(raw + 28);
    // The flag of the local header decides, not that of the central record. Without the central
    // values such an entry would be taken for an empty one.
    if (header.generalBitFlag & kFlagDataDescriptor) {
        header.crc32 = central.crc32;
        header.compressedSize = central.compressedSize;
        header.uncompressedSize = central.uncompressedSize;
    }

    // readAt left the position just behind the fixed header, so the name is read without another
    // seek.
    entry.zipFileName.resize(header.filenameLength);
    if (header.filenameLength != 0 &&
        m_file->read(entry.zipFileName.data(), header.filenameLength) != static_cast<s32>(header.filenameLength)) {
        logError("Zip entry name lies outside the archive", archiveName);
        return true;
    }

    // Positions in read files are signed 32-bit: an entry that does not fit
    // whole inside the archive is left out rather than wrapped.
    const u64 dataPosition =
        static_cast<u64>(localHeaderOffset) + kLocalHeaderSize + header.filenameLength + header.extraFieldLength;
    // openStored serves uncompressedSize bytes, so for a stored entry the larger size must fit:
    // with 10 compressed and 500 uncompressed, 500 bytes are checked.
    const u64 dataSize = header.compressionMethod == kMethodStored
                             ? std::max(header.compressedSize, header.uncompressedSize)
                             : header.compressedSize;
    if (header.uncompressedSize > static_cast<u32>(kMaxReadFileSize)) {
        logError("Zip entry too large for a read file", entry.zipFileName);
        return true;
    }
    if (dataPosition + dataSize > static_cast<u64>(fileSize)) {
        logError("Zip entry data lies outside the archive", entry.zipFileName);
        return true;
    }
    // The cast loses nothing, because the check above keeps the position within fileSize, itself
    // an s32.
    entry.dataPosition = static_cast<s32>(dataPosition);

    // Done before the split, so that the names taken from it are in lower case too. findFile
    // builds its key from the same two options; both sides must keep matching.
    if (hasOption(OPTION_IGNORE_CASE)) {
        core::makeLower(entry.zipFileName);
    }
    splitStoredName(entry.zipFileName, hasOption(OPTION_IGNORE_PATHS), entry);
    // A trailing slash, as in "maps/", marks a directory. Without the option it is listed like any
    // other entry.
    if (hasOption(OPTION_LEAVE_OUT_DIRECTORIES) && !entry.zipFileName.empty() && entry.zipFileName.back() == '/') {
        return true;
    }
    m_fileList.push_back(std::move(entry));
    return true;
}

s32 CZipReader::findFile(const char* name) const
{
    return findByLookupName(m_fileList,
                            makeLookupKey(name, hasOption(OPTION_IGNORE_CASE), hasOption(OPTION_IGNORE_PATHS)));
}

// The pointer leads into m_fileList, so it must not be used after the reader is gone.
const SZipFileEntry* CZipReader::getFileInfo(s32 index) const
{
    if (index < 0 || static_cast<size_t>(index) >= m_fileList.size()) {
        return nullptr;
    }
    return &m_fileList[static_cast<size_t>(index)];
}

// The position is written as soon as the name is found, even if opening the entry then fails.
boost::intrusive_ptr<IReadFile> CZipReader::createAndOpenFile(const char* name, s32* dataPosition)
{
    const s32 index = findFile(name);
    if (index < 0) {
        return nullptr;
    }
    if (dataPosition) {
        *dataPosition = m_fileList[static_cast<size_t>(index)].dataPosition;
    }
    return openFile(index);
}

boost::intrusive_ptr<IReadFile> CZipReader::openFile(s32 index)
{
    const SZipFileEntry* entry = getFileInfo(index);
    if (!entry) {
        return nullptr;
    }
    switch (entry->header.compressionMethod) {
    case kMethodDeflate:
        return openDeflated(*entry);
    case kMethodStored:
        return openStored(*entry);
    default:
        logError("file has unsupported compression method.", entry->lookupName);
        return nullptr;
    }
}

// Reads the compressed bytes through a borrowed handle, inflates them in one call and checks
// length and CRC-32. Any failure is logged and gives null, so a caller never sees partly unpacked
// data.
boost::intrusive_ptr<IReadFile> CZipReader::openDeflated(const SZipFileEntry& entry)
{
    const u32 compressedSize = entry.header.compressedSize;
    const u32 uncompressedSize = entry.header.uncompressedSize;
    // Tested before allocating. For 100 compressed bytes the limit is 101 * 1032 = 104232; the
    // added 1 leaves some room for tiny entries.
    if (uncompressedSize > (static_cast<u64>(compressedSize) + 1) * kMaxDeflateRatio) {
        logError("Error decompressing", entry.lookupName);
        return nullptr;
    }

    // At least one byte is allocated, so that an empty entry also has a real buffer. With nothrow,
    // a failed allocation gives null and is reported below instead of throwing.
    std::unique_ptr<u8[]> uncompressed(new (std::nothrow) u8[std::max<u32>(uncompressedSize, 1)]);
    std::unique_ptr<u8[]> compressed(new (std::nothrow) u8[std::max<u32>(compressedSize, 1)]);
    if (!uncompressed || !compressed) {
        logError("Not enough memory for decompressing", entry.lookupName);
        return nullptr;
    }

    // A handle of our own: the archive file itself may be lent to a stored
    // entry that another thread is reading.
    boost::intrusive_ptr<IReadFile> handleFile;
    const s32 handle = acquireHandle(handleFile);
    if (handle < 0) {
        logError("Error decompressing", entry.lookupName);
        return nullptr;
    }
    const bool readAll = readAt(*handleFile, static_cast<u64>(entry.dataPosition), compressed.get(), compressedSize);
    // Our reference goes first: once the slot is free, another thread may borrow the file or
    // releaseIdleHandles may drop it. The handle is returned before inflating, which needs only
    // the buffer.
    handleFile.reset();
    releaseHandle(handle);
    if (!readAll) {
        logError("Error decompressing", entry.lookupName);
        return nullptr;
    }

    z_stream stream{};
    stream.next_in = compressed.get();
    stream.avail_in = compressedSize;
    stream.next_out = uncompressed.get();
    stream.avail_out = uncompressedSize;
    // Negative window bits select raw deflate: zip entries carry no zlib header or trailer, which
    // is also why the checksum is compared separately below.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) {
        logError("Error decompressing", entry.lookupName);
        return nullptr;
    }
    // All input and the full output buffer are at hand, so one call with Z_FINISH must reach the
    // end of the stream.
    const int result = inflate(&stream, Z_FINISH);
    const uLong produced = stream.total_out;
    inflateEnd(&stream);
    compressed.reset();
    // Both tests are needed: a stream that ends properly after 80 bytes when the header promised
    // 100 gives Z_STREAM_END, and only the length reveals it.
    if (result != Z_STREAM_END || produced != uncompressedSize) {
        logError("Error decompressing", entry.lookupName);
        return nullptr;
    }
    if (crc32(0L, uncompressed.get(), uncompressedSize) != entry.header.crc32) {
        logError("Checksum mismatch after decompressing", entry.lookupName);
        return nullptr;
    }
    // release gives up the buffer, so the unique_ptr no longer frees it once the read file has it.
    return createMemoryReadFile(uncompressed.release(), static_cast<s32>(uncompressedSize), entry.zipFileName.c_str(),
                                true);
}

boost::intrusive_ptr<IReadFile> CZipReader::openStored(const SZipFileEntry& entry)
{
    const s32 size = static_cast<s32>(entry.header.uncompressedSize);
    if (!hasOption(OPTION_POOLED_HANDLES)) {
        // Without pooling each opened entry gets a clone of its own, so that its seeks and reads
        // do not move the position of another.
        boost::intrusive_ptr<IReadFile> own = m_file->clone(false);
        if (!own || !own->seek(entry.dataPosition)) {
            logError("Cannot open zip entry", entry.lookupName);
            return nullptr;
        }
        return new CLimitReadFile(own, size, entry.lookupName.c_str(), nullptr, false);
    }

    boost::intrusive_ptr<IReadFile> handleFile;
    const s32 handle = acquireHandle(handleFile);
    // A negative handle holds no slot and must not be released; after a failed seek the slot is
    // held and has to be given back.
    if (handle < 0 || !handleFile->seek(entry.dataPosition)) {
        if (handle >= 0) {
            handleFile.reset();
            releaseHandle(handle);
        }
        logError("Cannot open zip entry", entry.lookupName);
        return nullptr;
    }
    // The handle is still marked in use on return. It travels with the new file so that it can be
    // given back through releaseHandle.
    return new CPooledLimitReadFile(this, handle, std::move(handleFile), size, entry.lookupName.c_str());
}

// Lends a file open on the archive: handle 0 is m_file itself, k + 1 is pool slot k, and -1 means
// that cloning failed. An idle open slot is preferred to an empty one, which needs a new clone.
// Each successful call must be matched by one releaseHandle.
s32 CZipReader::acquireHandle(boost::intrusive_ptr<IReadFile>& handleFile)
{
    size_t slot = 0;
    {
        zkf::SpinLock::ScopedLock guard(m_poolLock);
        ++m_handlesInUse;
        if (!m_archiveHandleInUse) {
            m_archiveHandleInUse = true;
            handleFile = m_file;
            return 0;
        }
        // The pool's size stands for "no empty slot found"; otherwise the loop leaves the lowest
        // empty index here.
        size_t emptySlot = m_handlePool.size();
        for (size_t k = 0; k < m_handlePool.size(); ++k) {
            SPooledHandle& pooled = m_handlePool[k];
            if (pooled.inUse) {
                continue;
            }
            if (pooled.file) {
                pooled.inUse = true;
                handleFile = pooled.file;
                return static_cast<s32>(k + 1);
            }
            emptySlot = std::min(emptySlot, k);
        }
        if (emptySlot == m_handlePool.size()) {
            m_handlePool.emplace_back();
        }
        // Marked while still locked, so that no other thread picks this slot before its file is
        // set.
        m_handlePool[emptySlot].inUse = true;
        // Only the index is kept across the unlocked stretch: another thread may grow m_handlePool
        // meanwhile and move its elements.
        slot = emptySlot;
    }

    // The slot is ours; opening the clone (a file open for stream files)
    // happens outside the lock.
    boost::intrusive_ptr<IReadFile> clone = m_file->clone(false);
    zkf::SpinLock::ScopedLock guard(m_poolLock);
    if (!clone) {
        m_handlePool[slot].inUse = false;
        --m_handlesInUse;
        return -1;
    }
    m_handlePool[slot].file = clone;
    handleFile = std::move(clone);
    return static_cast<s32>(slot + 1);
}

// Takes a handle that acquireHandle returned, never -1. Handle 3 frees slot 2, whose file stays
// open for the next borrower.
void CZipReader::releaseHandle(s32 handle)
{
    zkf::SpinLock::ScopedLock guard(m_poolLock);
    --m_handlesInUse;
    if (handle == 0) {
        m_archiveHandleInUse = false;
        return;
    }
    m_handlePool[static_cast<size_t>(handle - 1)].inUse = false;
}

// Empties idle slots but does not erase them, because lent handles are slot numbers and would
// shift. acquireHandle fills an emptied slot again. Returns how many files were given up.
s32 CZipReader::releaseIdleHandles()
{
    // Closed after the lock is given up.
    std::vector<boost::intrusive_ptr<IReadFile>> released;
    {
        zkf::SpinLock::ScopedLock guard(m_poolLock);
        for (SPooledHandle& pooled : m_handlePool) {
            if (!pooled.inUse && pooled.file) {
                released.push_back(std::move(pooled.file));
            }
        }
    }
    return static_cast<s32>(released.size());
}

// Looks only at the first four bytes, so an archive that does not begin with a local header gives
// false, as does a shorter file. The caller's position is put back whether or not the read
// succeeds.
bool isZipFile(IReadFile* file)
{
    if (!file) {
        return false;
    }
    const s32 position = file->getPos();
    u8 signature[4];
    const bool read = file->seek(0) && file->read(signature, sizeof signature) == static_cast<s32>(sizeof signature);
    file->seek(position);
    return read && zkf::ReadLe32(signature) == LOCAL_HEADER;
}

}  // namespace tessel::io
