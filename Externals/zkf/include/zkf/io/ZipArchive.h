#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zkf {

class Stream;

// One zip archive mounted by the framework: its stream and a directory of its
// entries, built by scanning the local file headers or from an index file.
// Only stored (uncompressed) entries can be located.
class ZipArchive {
public:
    static constexpr size_t kHeaderSize = 30;
    static constexpr uint32_t kSignature = 0x04034B50;
    static constexpr uint32_t kAlternateSignature = 0x05044C51;
    // General-purpose flag: sizes and CRC follow the data (data descriptor).
    static constexpr uint16_t kFlagDataDescriptor = 8;
    // Index files hold names up to this length.
    static constexpr uint32_t kMaxIndexNameLength = 1023;
    // No limit on the names of scanned entries beyond the header's 16 bits.
    static constexpr size_t kAnyNameLength = 0xFFFF;

    struct Entry {
        std::string name;
        std::string key;
        std::string directory;
        uint32_t dataOffset = 0;
        // The local file header as stored, little-endian; for entries with a
        // data descriptor the CRC and sizes come from the central directory.
        uint8_t header[kHeaderSize] = {};

        uint16_t Flags() const;
        uint16_t Method() const;
        uint32_t CompressedSize() const;
        uint32_t UncompressedSize() const;
    };

    // `stream` is not owned; the destructor closes it. With a stream and
    // `scan`, reads local headers from the stream's current position.
    ZipArchive(Stream* stream, const char* name, bool lowerCase, bool flatten, bool scan);
    virtual ~ZipArchive();

    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    // The data offset and size of a stored entry; false for an unknown or
    // compressed entry, or one whose data lies past the archive's end.
    virtual bool Find(const char* name, uint32_t* offset, uint32_t* size) const;

    const char* GetName() const { return mName.c_str(); }
    size_t GetCount() const { return mEntries.size(); }
    const Entry* GetEntry(const char* key) const;

    // Appends, in key order, the names below `prefix` (prefix removed),
    // skipping directory entries. Returns the number appended.
    int List(const char* prefix, std::vector<std::string>& out) const;

    // Adds the entries of an index file; stops at a name longer than
    // kMaxIndexNameLength or at the end of the data. Returns the number read.
    int LoadIndex(Stream& stream);
    // False when a write came up short.
    bool SaveIndex(Stream& stream) const;

    // Reads local headers from the stream's current position until one fails;
    // a name longer than `maxNameLength` ends the scan too (for readers that
    // keep names in fixed buffers). For an archive made with `scan` false.
    void Scan(size_t maxNameLength = kAnyNameLength);

    // Adds an entry under the key of `name` (folded and flattened as the
    // archive says), replacing an entry with the same key: for indexes other
    // than the framework's index file.
    void Store(Entry&& entry, const char* name, size_t nameLength);

private:
    struct Sizes {
        uint32_t crc;
        uint32_t compressed;
        uint32_t uncompressed;
    };

    // Reads one local header at the current position; false ends the scan.
    bool ReadLocalHeader(std::map<uint32_t, Sizes>& centralSizes, bool& centralRead, size_t maxNameLength);
    // Maps local header offsets to the sizes the central directory gives.
    void ReadCentralDirectory(std::map<uint32_t, Sizes>& sizes);
    // The lookup key of a requested name (flattened, lower-cased); false when
    // it does not fit.
    bool MakeKey(const char* name, char* out, size_t outSize) const;

    Stream* mStream;
    std::string mName;
    bool mLowerCase;
    bool mFlatten;
    std::map<std::string, Entry, std::less<>> mEntries;
};

}  // namespace zkf
