/*
 * Builds a lookup table of the entries in a zip archive and answers where an entry's bytes lie.
 * The table is filled either by Scan, which walks the local headers from the stream's current
 * position, or by LoadIndex, which reads a list written by SaveIndex; both paths end in Store.
 * Find turns a name into a key by the same case and flattening options that Store applied, then
 * looks it up. Scanning moves the position of the shared stream, so nothing else may use that
 * stream meanwhile.
 */
#include "zkf/io/ZipArchive.h"

#include <cstring>
#include <limits>

#include "zkf/core/Assert.h"
#include "zkf/core/LittleEndian.h"
#include "zkf/io/Stream.h"
#include "zkf/io/ZipCentralDirectory.h"

namespace zkf {

namespace {

constexpr uint32_t kDescriptorSignature = 0x08074B50;
constexpr size_t kKeyBufferSize = 1024;

// Offsets of the local header's fields.
constexpr size_t kLocalFlagsAt = 6;
constexpr size_t kLocalMethodAt = 8;
constexpr size_t kLocalCrcAt = 14;
constexpr size_t kLocalCompressedAt = 18;
constexpr size_t kLocalUncompressedAt = 22;
constexpr size_t kLocalNameLengthAt = 26;
constexpr size_t kLocalExtraLengthAt = 28;

// Writes the lowest byte first whatever the host's byte order: 0x08074B50 becomes 50 4B 07 08.
void PutLe32(uint8_t* p, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        p[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// Changes only A to Z, so the result does not depend on the locale and the bytes of UTF-8
// sequences stay intact.
char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Streams seek with signed 32-bit offsets.
bool SeekTo(Stream& stream, uint64_t offset)
{
    return offset <= static_cast<uint64_t>(std::numeric_limits<int32_t>::max()) &&
           stream.Seek(static_cast<int32_t>(offset), Stream::SeekBegin);
}

// A short read counts as failure. A count of zero succeeds without touching the stream, which lets
// empty names through.
bool ReadExactly(Stream& stream, void* buffer, uint32_t count)
{
    return count == 0 || stream.Read(buffer, count) == static_cast<int32_t>(count);
}

}  // namespace

// The accessors decode the raw header on each call, so they see the sizes that ReadLocalHeader
// patches into it.
uint16_t ZipArchive::Entry::Flags() const
{
    return ReadLe16(header + kLocalFlagsAt);
}

uint16_t ZipArchive::Entry::Method() const
{
    return ReadLe16(header + kLocalMethodAt);
}

uint32_t ZipArchive::Entry::CompressedSize() const
{
    return ReadLe32(header + kLocalCompressedAt);
}

uint32_t ZipArchive::Entry::UncompressedSize() const
{
    return ReadLe32(header + kLocalUncompressedAt);
}

ZipArchive::ZipArchive(Stream* stream, const char* name, bool lowerCase, bool flatten, bool scan)
    : mStream(stream), mName(name ? name : ""), mLowerCase(lowerCase), mFlatten(flatten)
{
    if (mStream && scan) {
        Scan();
    }
}

// The archive closes the stream but does not delete it, so the stream object must outlive the
// archive.
ZipArchive::~ZipArchive()
{
    if (mStream) {
        mStream->Close();
    }
}

void ZipArchive::Scan(size_t maxNameLength)
{
    if (!mStream) {
        return;
    }
    // Both variables live across the whole walk so that the central directory is read at most
    // once, and only if an entry needs it.
    std::map<uint32_t, Sizes> centralSizes;
    bool centralRead = false;
    while (ReadLocalHeader(centralSizes, centralRead, maxNameLength)) {}
}

// Reads one entry at the current position, stores it and moves the stream to the next header.
// False ends the scan, though an entry stored by this call or an earlier one stays in the table.
bool ZipArchive::ReadLocalHeader(std::map<uint32_t, Sizes>& centralSizes, bool& centralRead, size_t maxNameLength)
{
    Stream& stream = *mStream;
    const uint64_t archiveSize = stream.GetSize();
    const uint32_t start = stream.Tell();
    Entry entry;
    if (!ReadExactly(stream, entry.header, kHeaderSize)) {
        return false;
    }
    const uint32_t signature = ReadLe32(entry.header);
    // This is also the normal end of a scan: after the last entry comes a record with another
    // signature, such as the central directory.
    if (signature != kSignature && signature != kAlternateSignature) {
        return false;
    }
    const uint16_t nameLength = ReadLe16(entry.header + kLocalNameLengthAt);
    if (nameLength > maxNameLength) {
        ZKF_ASSERT_MSG(false, "zip %s: entry name of %u bytes at offset %u is longer than %zu", mName.c_str(),
                       nameLength, start, maxNameLength);
        return false;
    }
    std::string name(nameLength, '\0');
    if (!ReadExactly(stream, name.data(), nameLength)) {
        ZKF_ASSERT_MSG(false, "zip %s: truncated entry name at offset %u", mName.c_str(), start);
        return false;
    }
    // The sum is 64-bit so that a header near the 32-bit limit cannot wrap. With a 30-byte header
    // at 100, a name of 8 bytes and an extra field of 4, the data starts at 142.
    const uint64_t dataOffset =
        static_cast<uint64_t>(start) + kHeaderSize + nameLength + ReadLe16(entry.header + kLocalExtraLengthAt);

    // The data descriptor follows the data, so the local header cannot give
    // the size needed to reach the next header: the central directory does.
    const bool hasDescriptor = (entry.Flags() & kFlagDataDescriptor) != 0;
    if (hasDescriptor) {
        if (!centralRead) {
            ReadCentralDirectory(centralSizes);
            centralRead = true;
        }
        // The central record is matched by the offset of its local header, so offsets in the
        // archive must count from the start of the stream.
        const auto found = centralSizes.find(start);
        if (found == centralSizes.end()) {
            ZKF_ASSERT_MSG(false, "zip %s: entry %s has a data descriptor but no central record", mName.c_str(),
                           name.c_str());
            return false;
        }
        // Patching the header itself lets the size accessors, and an index saved later, carry the
        // real values.
        PutLe32(entry.header + kLocalCrcAt, found->second.crc);
        PutLe32(entry.header + kLocalCompressedAt, found->second.compressed);
        PutLe32(entry.header + kLocalUncompressedAt, found->second.uncompressed);
    }

    uint64_t next = dataOffset + entry.CompressedSize();
    if (next > archiveSize) {
        ZKF_ASSERT_MSG(false, "zip %s: entry %s ends past the archive (%llu > %llu)", mName.c_str(), name.c_str(),
                       static_cast<unsigned long long>(next), static_cast<unsigned long long>(archiveSize));
        return false;
    }
    entry.dataOffset = static_cast<uint32_t>(dataOffset);
    Store(std::move(entry), name.data(), name.size());

    if (hasDescriptor) {
        uint8_t word[4] = {};
        if (SeekTo(stream, next) && ReadExactly(stream, word, sizeof(word))) {
            // The descriptor's signature is optional: CRC and two sizes take 12 bytes, or 16 with
            // the signature in front.
            next += ReadLe32(word) == kDescriptorSignature ? 16 : 12;
        }
    }
    // An offset above the signed 32-bit seek range also ends the scan here.
    return next < archiveSize && SeekTo(stream, next);
}

// Collects CRC and sizes keyed by local header offset; if two records name the same offset, the
// later one wins. An unusable directory leaves the map empty, and ReadLocalHeader then stops at
// the entry that needed it.
void ZipArchive::ReadCentralDirectory(std::map<uint32_t, Sizes>& sizes)
{
    Stream& stream = *mStream;
    const uint32_t position = stream.Tell();
    const auto readAt = [&stream](uint64_t offset, void* buffer, uint32_t count) {
        return SeekTo(stream, offset) && ReadExactly(stream, buffer, count);
    };
    // Only entries with data descriptors need the directory, so it is read
    // leniently: the local headers list the archive.
    ZipCentralDirectory directory;
    const ZipCentralDirectory::Status status =
        directory.Open(stream.GetSize(), readAt, ZipCentralDirectory::Bounds::Sized);
    if (directory.NeedsZip64()) {
        ZKF_ASSERT_MSG(false, "zip %s: %s", mName.c_str(), ZipCentralDirectory::kZip64Text);
    }
    if (status == ZipCentralDirectory::Status::NoEndRecord || status == ZipCentralDirectory::Status::DirectoryOutside) {
        ZKF_ASSERT_MSG(false, "zip %s: no valid central directory", mName.c_str());
    }
    // After a failed Open there is no directory loaded, so Next reports the end at once and the
    // loop does not run.
    ZipCentralDirectory::Record record;
    while (directory.Next(record) == ZipCentralDirectory::Status::Ok) {
        sizes[record.localHeaderOffset] = Sizes{record.crc, record.compressedSize, record.uncompressedSize};
    }
    // ReadLocalHeader had just read the name, so the position is put back where it was before the
    // directory was visited.
    SeekTo(stream, position);
}

// Derives the entry's names and files it under its key. With both options on, "Data/Icons/A.PNG"
// gets the name "data/icons/a.png", the directory "data/icons/" and the key "a.png". A later entry
// with the same key replaces the earlier one, which flattening makes possible for equal file names
// in different directories.
void ZipArchive::Store(Entry&& entry, const char* name, size_t nameLength)
{
    entry.name.assign(name, nameLength);
    if (mLowerCase) {
        for (char& c : entry.name) {
            c = LowerAscii(c);
        }
    }
    const size_t slash = entry.name.rfind('/');
    if (slash != std::string::npos) {
        entry.directory.assign(entry.name, 0, slash + 1);
    }
    entry.key = mFlatten && slash != std::string::npos ? entry.name.substr(slash + 1) : entry.name;
    // The key is copied first because the entry that holds it is moved into the map by the same
    // call.
    std::string key = entry.key;
    mEntries.insert_or_assign(std::move(key), std::move(entry));
}

// Applies the archive's options to a requested name. The result has to fit with its terminator, so
// a 1024-byte buffer takes up to 1023 characters; longer names fail rather than being cut to a
// wrong key.
bool ZipArchive::MakeKey(const char* name, char* out, size_t outSize) const
{
    if (!name) {
        return false;
    }
    if (mFlatten) {
        for (const char* p = name; *p; ++p) {
            if (*p == '/' || *p == '\\') {
                name = p + 1;
            }
        }
    }
    const size_t length = std::strlen(name);
    if (length >= outSize) {
        return false;
    }
    for (size_t i = 0; i <= length; ++i) {
        out[i] = mLowerCase ? LowerAscii(name[i]) : name[i];
    }
    return true;
}

// The key is compared exactly as given, so callers must already have applied lower-casing and
// flattening, as MakeKey does.
const ZipArchive::Entry* ZipArchive::GetEntry(const char* key) const
{
    if (!key) {
        return nullptr;
    }
    const auto found = mEntries.find(std::string_view(key));
    return found == mEntries.end() ? nullptr : &found->second;
}

bool ZipArchive::Find(const char* name, uint32_t* offset, uint32_t* size) const
{
    char key[kKeyBufferSize];
    if (!MakeKey(name, key, sizeof(key))) {
        return false;
    }
    const Entry* entry = GetEntry(key);
    // Only method 0, stored without compression, qualifies: the caller gets a raw byte range,
    // which for compressed data would not be the content.
    if (!entry || entry->Method() != 0) {
        return false;
    }
    // Index files are outside input too: an entry must lie inside the archive.
    if (mStream && static_cast<uint64_t>(entry->dataOffset) + entry->UncompressedSize() > mStream->GetSize()) {
        return false;
    }
    if (offset) {
        *offset = entry->dataOffset;
    }
    if (size) {
        *size = entry->UncompressedSize();
    }
    return true;
}

// Appends to out without clearing it and returns how many names were added. The prefix is matched
// against the full name, not the key, and is cut off: "ui/" turns "ui/a.png" into "a.png". It is
// not lower-cased here, so it must match the stored case.
int ZipArchive::List(const char* prefix, std::vector<std::string>& out) const
{
    const std::string_view start(prefix ? prefix : "");
    int appended = 0;
    for (const auto& [key, entry] : mEntries) {
        // A name equal to its own directory part ends in a slash and denotes a directory, not a
        // file.
        if (entry.name.compare(0, start.size(), start) != 0 || entry.name == entry.directory) {
            continue;
        }
        out.push_back(entry.name.substr(start.size()));
        ++appended;
    }
    return appended;
}

// Reads a 32-bit count, then for each entry the name length, the name, the data offset and the raw
// local header. Entries read before a fault stay stored, and the return value counts them.
int ZipArchive::LoadIndex(Stream& stream)
{
    uint8_t word[4];
    if (!ReadExactly(stream, word, sizeof(word))) {
        return 0;
    }
    const uint32_t count = ReadLe32(word);
    int loaded = 0;
    // A corrupt count cannot run the loop past the data: every entry needs
    // bytes that must actually be read.
    for (uint32_t i = 0; i < count; ++i) {
        if (!ReadExactly(stream, word, sizeof(word))) {
            ZKF_ASSERT_MSG(false, "zip index of %s: %u of %u entries present", mName.c_str(), i, count);
            break;
        }
        const uint32_t nameLength = ReadLe32(word);
        // The limit must be checked before the read below, which fills a fixed array of this size.
        if (nameLength > kMaxIndexNameLength) {
            ZKF_ASSERT_MSG(false, "zip index of %s: entry %u has a name of %u bytes", mName.c_str(), i, nameLength);
            break;
        }
        char name[kMaxIndexNameLength];
        Entry entry;
        // The order of these reads is the file format; word is reused and holds the data offset
        // afterwards.
        if (!ReadExactly(stream, name, nameLength) || !ReadExactly(stream, word, sizeof(word)) ||
            !ReadExactly(stream, entry.header, kHeaderSize)) {
            ZKF_ASSERT_MSG(false, "zip index of %s: entry %u is truncated", mName.c_str(), i);
            break;
        }
        entry.dataOffset = ReadLe32(word);
        // The name length read here, not the header's: only these bytes exist.
        Store(std::move(entry), name, nameLength);
        ++loaded;
    }
    return loaded;
}

// Writes the layout that LoadIndex reads. Keys are left out, since Store derives them again under
// the options of the archive that loads the index.
bool ZipArchive::SaveIndex(Stream& stream) const
{
    uint8_t word[4];
    PutLe32(word, static_cast<uint32_t>(mEntries.size()));
    bool complete = stream.Write(word, sizeof(word)) == sizeof(word);
    for (const auto& [key, entry] : mEntries) {
        const uint32_t nameLength = static_cast<uint32_t>(entry.name.size());
        PutLe32(word, nameLength);
        // Once a write has failed, && skips the remaining ones, so nothing is written after a gap.
        complete = complete && stream.Write(word, sizeof(word)) == sizeof(word);
        complete = complete && stream.Write(entry.name.data(), nameLength) == static_cast<int32_t>(nameLength);
        PutLe32(word, entry.dataOffset);
        complete = complete && stream.Write(word, sizeof(word)) == sizeof(word);
        complete = complete && stream.Write(entry.header, kHeaderSize) == static_cast<int32_t>(kHeaderSize);
    }
    return complete;
}

}  // namespace zkf
