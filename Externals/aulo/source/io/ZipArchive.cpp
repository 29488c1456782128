/*
 * Opens a zip archive for lookup by name, filling the framework's archive in one of two ways. If
 * the file carries an index trailer, the entries are stored from it and the file is not kept open;
 * if it has none, the file is opened and scanned. Other trailer states leave the archive invalid.
 * Lookups, the name and the count then go to the framework's archive, and without one they report
 * nothing found, an empty name and 0.
 */
#include "aulo/io/ZipArchive.h"

#include <cstring>

#include "aulo/core/Memory.h"
#include "aulo/io/ArchiveIndexTrailer.h"
#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"
#include "io/ArchiveStream.h"
#include "zkf/core/Console.h"
#include "zkf/io/ZipArchive.h"

namespace aulo {

namespace {

// Writes byte by byte, so the result does not depend on the host's byte order: 0x1234 is stored as
// 34 12.
void PutLe16(uint8_t* p, uint16_t value)
{
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* p, uint32_t value)
{
    PutLe16(p, static_cast<uint16_t>(value));
    PutLe16(p + 2, static_cast<uint16_t>(value >> 16));
}

// One entry of the index, laid out as the local header it stands for.
struct IndexEntry {
    uint32_t offset = 0;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t compressedSize = 0;
    uint32_t uncompressedSize = 0;
    uint16_t extraLength = 0;

    // The fields follow one another in the index in exactly this order, so the reads cannot be
    // rearranged. The chain stops at the first one that fails, leaving later fields at 0.
    bool Read(ArchiveIndexTrailer& trailer)
    {
        return trailer.ReadU32(&offset) && trailer.ReadU16(&flags) && trailer.ReadU16(&method) &&
               trailer.ReadU32(&compressedSize) && trailer.ReadU32(&uncompressedSize) && trailer.ReadU16(&extraLength);
    }

    // Writes the 30 fixed bytes of a local header, so that indexed entries look like scanned ones
    // to the framework's archive. Fields the index does not keep are filled with ones.
    void FillHeader(uint8_t* header, uint16_t nameLength) const
    {
        // Signature, version needed, flags, method, time, date, CRC, sizes,
        // name and extra lengths; the index keeps no version, time or CRC.
        PutLe32(header + 0, ZipArchive::kIndexSignature);
        PutLe16(header + 4, 0xFFFF);
        PutLe16(header + 6, flags);
        PutLe16(header + 8, method);
        PutLe16(header + 10, 0xFFFF);
        PutLe16(header + 12, 0xFFFF);
        PutLe32(header + 14, 0xFFFFFFFF);
        PutLe32(header + 18, compressedSize);
        PutLe32(header + 22, uncompressedSize);
        PutLe16(header + 26, nameLength);
        PutLe16(header + 28, extraLength);
    }
};

}  // namespace

ZipArchive::ZipArchive(const char* path, bool ignoreCase, bool ignorePaths)
    : mIgnoreCase(ignoreCase), mIgnorePaths(ignorePaths)
{
    FileSystemInterface* fileSystem = GetFileSystem();
    if (!path || !fileSystem) {
        return;
    }
    ArchiveIndexTrailer trailer;
    trailer.Open(path, 0);
    switch (trailer.GetState()) {
    case ArchiveIndexTrailer::kFound:
        mIndexed = true;
        // The file is not kept open; its size still bounds the entries.
        mStream = AULO_NEW(ArchiveStream, nullptr, trailer.GetFileSize());
        mZip = mStream ? AULO_NEW(zkf::ZipArchive, mStream, trailer.GetFileName(), ignoreCase, ignorePaths, false)
                       : nullptr;
        // ReadIndex stores into mZip, so the archive has to exist before it runs.
        mValid = mZip && ReadIndex(trailer);
        break;
    case ArchiveIndexTrailer::kNoTrailer: {
        trailer.Abandon();
        FileInterface* file = fileSystem->_OpenFile(path, FileSystemInterface::kModeReadBinary);
        if (!file) {
            break;
        }
        const int64_t size = file->QuerySize();
        mStream = AULO_NEW(ArchiveStream, file, size);
        if (!mStream) {
            // Without a stream nothing else holds the file, so it is released here.
            FileSystemInterface::ReleaseFile(file);
            break;
        }
        mZip = AULO_NEW(zkf::ZipArchive, mStream, file->GetName(), ignoreCase, ignorePaths, false);
        if (mZip) {
            mStream->Seek(0, zkf::Stream::SeekBegin);
            mZip->Scan(kMaxScannedNameLength);
            mValid = true;
        }
        break;
    }
    default:
        if (trailer.GetFileName()) {
            zkf::Console::PrintLn("aulo: %s has no usable index trailer", path);
        }
        break;
    }
    trailer.Close();
}

ZipArchive::~ZipArchive()
{
    // The framework's archive closes the stream; the stream closes the file.
    Delete(mZip);
    Delete(mStream);
}

bool ZipArchive::ReadIndex(ArchiveIndexTrailer& trailer)
{
    uint32_t count = 0;
    if (!trailer.ReadU32(&count)) {
        zkf::Console::PrintLn("aulo: the index of %s has no entry count", trailer.GetFileName());
        return false;
    }
    // The count itself took 4 bytes of the payload. The rest, divided by the smallest possible
    // entry, caps the count, so a damaged one cannot promise more than the payload can hold: with
    // room for 10 entries, a count of 5000 becomes 10.
    const uint32_t room = (trailer.GetPayloadLength() - 4) / kMinIndexEntrySize;
    if (count > room) {
        zkf::Console::PrintLn("aulo: the index of %s counts %u entries but has room for %u", trailer.GetFileName(),
                              count, room);
        count = room;
    }
    char name[kIndexNameLimit];
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t nameLength = 0;
        if (!trailer.ReadU32(&nameLength)) {
            zkf::Console::PrintLn("aulo: the index of %s ends inside entry %u", trailer.GetFileName(), i);
            break;
        }
        // The name has to fit the local buffer. Stopping here keeps the entries stored so far.
        if (nameLength >= kIndexNameLimit) {
            break;
        }
        IndexEntry read;
        if (trailer.ReadBytes(name, nameLength) != nameLength || !read.Read(trailer)) {
            zkf::Console::PrintLn("aulo: the index of %s ends inside entry %u", trailer.GetFileName(), i);
            break;
        }
        zkf::ZipArchive::Entry entry;
        read.FillHeader(entry.header, static_cast<uint16_t>(nameLength));
        entry.dataOffset = read.offset;
        // The name travels with its length because nothing terminates it in the buffer, which
        // still holds bytes of longer names read before.
        mZip->Store(std::move(entry), name, nameLength);
    }
    // Only a missing count makes the index fail; one that breaks off later still gives a valid
    // archive with the entries before the break.
    return true;
}

bool ZipArchive::FindEntry(const char* name, uint32_t* offset, uint32_t* size) const
{
    return mZip && mZip->Find(name, offset, size);
}

const char* ZipArchive::GetName() const
{
    return mZip ? mZip->GetName() : "";
}

uint32_t ZipArchive::GetEntryCount() const
{
    return mZip ? static_cast<uint32_t>(mZip->GetCount()) : 0;
}

}  // namespace aulo
