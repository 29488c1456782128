#pragma once

#include <cstddef>
#include <cstdint>

#include "aulo/io/FileArchive.h"

namespace zkf {
class ZipArchive;
}

namespace aulo {

class ArchiveIndexTrailer;
class ArchiveStream;

// A zip archive of stored entries, mounted by reading the "ZET_" index in
// front of its trailer when it has one, else by scanning its local headers
// (the framework's walk; sizes of entries with data descriptors come from
// the central directory). Keys are the full names, or with ignorePaths the
// part after the last '/'; with ignoreCase A..Z fold to a..z.
class ZipArchive : public FileArchive {
public:
    // Scanned names longer than this end the scan.
    static constexpr size_t kMaxScannedNameLength = 1015;
    // An index entry takes at least this many bytes of the payload.
    static constexpr uint32_t kMinIndexEntrySize = 22;
    // A name length of this or more ends the index.
    static constexpr uint32_t kIndexNameLimit = 1024;
    static constexpr uint32_t kIndexSignature = 0x05044C51;

    ZipArchive(const char* path, bool ignoreCase, bool ignorePaths);
    ~ZipArchive() override;
    ZipArchive(const ZipArchive&) = delete;
    ZipArchive& operator=(const ZipArchive&) = delete;

    bool FindEntry(const char* name, uint32_t* offset, uint32_t* size) const override;
    const char* GetName() const override;
    bool IsValid() const override { return mValid; }
    uint32_t GetEntryCount() const override;
    bool IsPacked() const override { return false; }
    bool IsIndexed() const { return mIndexed; }

private:
    bool ReadIndex(ArchiveIndexTrailer& trailer);

    ArchiveStream* mStream = nullptr;
    zkf::ZipArchive* mZip = nullptr;
    bool mIgnoreCase;
    bool mIgnorePaths;
    bool mValid = false;
    bool mIndexed = false;
};

}  // namespace aulo
