/*
 * Loads the tables of a packed archive into one memory block and finds members by hashed name. The
 * constructor runs Load, which checks the header and that the tables fit in the file before
 * reading them. FindEntry then hashes a name with two seeds from the header and searches the
 * sorted entry table, giving the place and size of a member without reading its bytes. A file with
 * the info magic loads its tables too, but answers no lookups.
 */
#include "aulo/io/PackedArchive.h"

#include <cstring>

#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"
#include "zkf/core/Console.h"
#include "zkf/core/LittleEndian.h"

namespace aulo {

namespace {

// Header fields.
constexpr size_t kNamesPresentAt = 12;
// These are byte offsets into the header. The fields from here on are little-endian 32-bit values,
// while the names flag before them is a single byte.
constexpr size_t kCountAt = 16;
constexpr size_t kNamesSizeAt = 20;
// Entry and name offset tables come in two kinds, for bare file names and for full paths.
// mKeepPaths must pick the same kind for both.
constexpr size_t kBaseEntriesAt = 24;
constexpr size_t kFullEntriesAt = 28;
constexpr size_t kBaseNameOffsetsAt = 32;
constexpr size_t kFullNameOffsetsAt = 36;
constexpr size_t kNamesAt = 40;
constexpr size_t kSeed1At = 44;
constexpr size_t kSeed2At = 48;

// Folds ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale.
uint8_t FoldCase(uint8_t c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<uint8_t>(c - 'A' + 'a') : c;
}

// Both slashes count as separators: "ui\icons/a.txt" gives "a.txt". A name that ends in a
// separator gives an empty string.
const char* BaseName(const char* name)
{
    const char* base = name;
    for (const char* p = name; *p; ++p) {
        if (*p == '/' || *p == '\\') {
            base = p + 1;
        }
    }
    return base;
}

// Closes the file however the load ends.
struct FileCloser {
    FileInterface* file;
    ~FileCloser() { FileSystemInterface::ReleaseFile(file); }
};

// Subtracting from the file size avoids overflow in offset + size. In a file of 100 bytes, offset
// 90 with size 20 fails because only 10 are left, while offset 100 with size 0 fits. A negative
// fileSize, from a failed size query, fits nothing.
bool FitsIn(uint64_t offset, uint64_t size, int64_t fileSize)
{
    return fileSize >= 0 && offset <= static_cast<uint64_t>(fileSize) &&
           size <= static_cast<uint64_t>(fileSize) - offset;
}

}  // namespace

// This is MurmurHash2 with each letter folded to lower case first. Words are put together byte by
// byte, so the result is the same on any byte order. It must agree with the hashes stored in the
// archives: any change here makes lookups miss.
uint32_t PackedArchive::HashName(const char* name, size_t length, uint32_t seed)
{
    constexpr uint32_t m = 0x5BD1E995;
    constexpr int r = 24;
    const auto* data = reinterpret_cast<const uint8_t*>(name);
    uint32_t h = seed ^ static_cast<uint32_t>(length);
    while (length >= 4) {
        uint32_t k = static_cast<uint32_t>(FoldCase(data[0])) | (static_cast<uint32_t>(FoldCase(data[1])) << 8) |
                     (static_cast<uint32_t>(FoldCase(data[2])) << 16) |
                     (static_cast<uint32_t>(FoldCase(data[3])) << 24);
        k *= m;
        k ^= k >> r;
        k *= m;
        h *= m;
        h ^= k;
        data += 4;
        length -= 4;
    }
    // Mixes in the last one to three bytes. A name of 6 bytes leaves 2 after the loop, enters at
    // case 2 and falls through to case 1, where the closing multiply is done once.
    switch (length) {
    case 3:
        h ^= static_cast<uint32_t>(FoldCase(data[2])) << 16;
        [[fallthrough]];
    case 2:
        h ^= static_cast<uint32_t>(FoldCase(data[1])) << 8;
        [[fallthrough]];
    case 1:
        h ^= FoldCase(data[0]);
        h *= m;
        break;
    default:
        break;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h;
}

// Accepts the data magic alone. A file with the info magic gives false here although Load can read
// it.
bool PackedArchive::IsPackedArchive(const char* path)
{
    FileSystemInterface* fileSystem = GetFileSystem();
    if (!path || !fileSystem) {
        return false;
    }
    FileCloser file{fileSystem->_OpenFile(path, FileSystemInterface::kModeReadBinary)};
    uint8_t header[kHeaderSize];
    return file.file && file.file->ReadExactly(header, sizeof(header)) &&
           std::memcmp(header, kDataMagic, sizeof(kDataMagic)) == 0;
}

PackedArchive::PackedArchive(const char* path, bool keepPaths, bool namesWanted, bool openFlagsWanted)
    : mKeepPaths(keepPaths), mOpenFlagsWanted(openFlagsWanted), mNamesWanted(namesWanted)
{
    Load(path);
    if (!mValid) {
        // Load may have stopped after some pointers into the block were set, so they are cleared
        // along with it.
        mBlock.Release();
        mEntries = nullptr;
        mNames = nullptr;
        mNameOffsets = nullptr;
        mOpenFlags = nullptr;
        mPath = nullptr;
        mCount = 0;
    }
}

void PackedArchive::Load(const char* path)
{
    FileSystemInterface* fileSystem = GetFileSystem();
    if (!path || !fileSystem) {
        return;
    }
    FileCloser file{fileSystem->_OpenFile(path, FileSystemInterface::kModeReadBinary)};
    if (!file.file) {
        return;
    }
    uint8_t header[kHeaderSize];
    if (!file.file->ReadExactly(header, sizeof(header))) {
        zkf::Console::PrintLn("aulo: %s is too short for a packed archive", path);
        return;
    }
    const bool data = std::memcmp(header, kDataMagic, sizeof(kDataMagic)) == 0;
    if (!data && std::memcmp(header, kInfoMagic, sizeof(kInfoMagic)) != 0) {
        zkf::Console::PrintLn("aulo: %s is not a packed archive", path);
        return;
    }
    const uint8_t namesPresent = header[kNamesPresentAt];
    // An archive without usable names still loads; GetEntryName then gives null.
    if (mNamesWanted && namesPresent != 1 && namesPresent != 2) {
        mNamesWanted = false;
    }
    const int64_t fileSize = file.file->QuerySize();
    const uint32_t count = zkf::ReadLe32(header + kCountAt);
    const uint64_t namesSize = zkf::ReadLe32(header + kNamesSizeAt);
    const uint32_t entriesAt = zkf::ReadLe32(header + (mKeepPaths ? kFullEntriesAt : kBaseEntriesAt));
    const uint32_t nameOffsetsAt = zkf::ReadLe32(header + (mKeepPaths ? kFullNameOffsetsAt : kBaseNameOffsetsAt));
    const uint32_t namesAt = zkf::ReadLe32(header + kNamesAt);
    const uint64_t entriesSize = uint64_t(count) * kEntrySize;
    // Widened to 64 bits before multiplying: a count of 0x40000000 times 4 would wrap to 0 in 32
    // bits and pass the size check.
    const uint64_t nameOffsetsSize = uint64_t(count) * 4;
    if (entriesAt == 0) {
        zkf::Console::PrintLn("aulo: packed archive %s has no entry table", path);
        return;
    }
    // Every table must lie in the file before any memory is asked for it.
    if (!FitsIn(entriesAt, entriesSize, fileSize) ||
        (mNamesWanted &&
         (!FitsIn(nameOffsetsAt, nameOffsetsSize, fileSize) || !FitsIn(namesAt, namesSize, fileSize)))) {
        zkf::Console::PrintLn("aulo: packed archive %s has tables past its end (%u entries)", path, count);
        return;
    }

    const size_t pathLength = std::strlen(path);
    // The Take calls below repeat these reservations in the same order, with the same sizes and
    // alignments. A table added to one list has to be added to the other.
    mBlock.Reserve(entriesSize, 16);
    if (mNamesWanted) {
        mBlock.Reserve(nameOffsetsSize, 8);
        mBlock.Reserve(namesSize + 1, 8);
    }
    if (mOpenFlagsWanted) {
        mBlock.Reserve(count, 8);
    }
    mBlock.Reserve(pathLength + 1, 8);
    if (!mBlock.Allocate()) {
        zkf::Console::PrintLn("aulo: no memory for the tables of packed archive %s", path);
        return;
    }
    auto* entries = static_cast<uint8_t*>(mBlock.Take(entriesSize, 16));
    if (!entries || file.file->Seek(entriesAt, 0) != 0 || !file.file->ReadExactly(entries, entriesSize)) {
        zkf::Console::PrintLn("aulo: cannot read the entry table of packed archive %s", path);
        return;
    }
    mEntries = entries;
    mCount = count;
    mSeed1 = zkf::ReadLe32(header + kSeed1At);
    mSeed2 = zkf::ReadLe32(header + kSeed2At);
    if (mNamesWanted) {
        auto* offsets = static_cast<uint8_t*>(mBlock.Take(nameOffsetsSize, 8));
        auto* names = static_cast<char*>(mBlock.Take(namesSize + 1, 8));
        if (!offsets || !names || file.file->Seek(nameOffsetsAt, 0) != 0 ||
            !file.file->ReadExactly(offsets, nameOffsetsSize) || file.file->Seek(namesAt, 0) != 0 ||
            !file.file->ReadExactly(names, namesSize)) {
            zkf::Console::PrintLn("aulo: cannot read the names of packed archive %s", path);
            return;
        }
        // The block is zeroed, so the blob ends in a terminator.
        mNameOffsets = offsets;
        mNames = names;
        mNamesSize = namesSize;
    }
    if (mOpenFlagsWanted) {
        // One byte per entry, starting at zero because the block is zeroed. FindEntry refuses an
        // entry whose byte is set.
        mOpenFlags = static_cast<uint8_t*>(mBlock.Take(count, 8));
        if (!mOpenFlags) {
            return;
        }
    }
    mPath = static_cast<char*>(mBlock.Take(pathLength + 1, 8));
    if (!mPath) {
        return;
    }
    std::memcpy(mPath, path, pathLength + 1);
    mFileSize = fileSize;
    // Set only once everything is in place, so each early return above leaves the archive invalid
    // and the constructor drops what was loaded.
    mValid = true;
    mHasData = data;
}

// An entry holds its two hashes at 0 and 4, its size at 8 and its offset at 12. Names themselves
// are not compared: a match of both hashes is taken as the member.
bool PackedArchive::FindEntry(const char* name, uint32_t* offset, uint32_t* size) const
{
    if (!mHasData || !name) {
        return false;
    }
    // The table for bare names was chosen at load, so the path has to go before hashing. With
    // paths kept, the separators are hashed as they stand, and "a/b" and "a\b" are different
    // names.
    if (!mKeepPaths) {
        name = BaseName(name);
    }
    const size_t length = std::strlen(name);
    const uint32_t hash1 = HashName(name, length, mSeed1);
    const uint32_t hash2 = HashName(name, length, mSeed2);
    uint32_t lo = 0;
    uint32_t hi = mCount;
    // Halves the range from lo up to but not including hi, which relies on entries sorted by first
    // hash and then second. With 5 entries mid is 2, and the search goes on in 0 to 1 or 3 to 4.
    // An empty table ends at once.
    while (lo != hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        const uint8_t* entry = mEntries + uint64_t(mid) * kEntrySize;
        const uint32_t entry1 = zkf::ReadLe32(entry);
        const uint32_t entry2 = zkf::ReadLe32(entry + 4);
        if (hash1 == entry1 && hash2 == entry2) {
            if (mOpenFlags && mOpenFlags[mid]) {
                return false;
            }
            // A member must lie inside the archive file.
            if (!FitsIn(zkf::ReadLe32(entry + 12), zkf::ReadLe32(entry + 8), mFileSize)) {
                return false;
            }
            if (size) {
                *size = zkf::ReadLe32(entry + 8);
            }
            if (offset) {
                *offset = zkf::ReadLe32(entry + 12);
            }
            return true;
        }
        if (hash1 < entry1 || (hash1 == entry1 && hash2 < entry2)) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return false;
}

const char* PackedArchive::GetName() const
{
    return mHasData && mPath ? mPath : "";
}

// The name returned points into the archive's own block and lasts no longer than the archive. An
// offset outside the names gives null.
const char* PackedArchive::GetEntryName(uint32_t index) const
{
    if (!mNames || index >= mCount) {
        return nullptr;
    }
    const uint32_t at = zkf::ReadLe32(mNameOffsets + uint64_t(index) * 4);
    return at < mNamesSize ? mNames + at : nullptr;
}

}  // namespace aulo
