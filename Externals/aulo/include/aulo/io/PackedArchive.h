#pragma once

#include <cstddef>
#include <cstdint>

#include "aulo/core/LinAlloc.h"
#include "aulo/io/FileArchive.h"

namespace aulo {

// The engine's own archive: a 128-byte header, then tables of 16-byte
// entries (hash 1, hash 2, size, offset) sorted by the two MurmurHash2 values
// of the case-folded names, so that a name is found by hashing and bisection
// without reading a directory. "Aularch1" files carry the data, "Aulinfo1"
// files only the index. All tables live in one block.
class PackedArchive : public FileArchive {
public:
    static constexpr size_t kHeaderSize = 128;
    static constexpr size_t kEntrySize = 16;
    static constexpr char kDataMagic[8] = {'A', 'u', 'l', 'a', 'r', 'c', 'h', '1'};
    static constexpr char kInfoMagic[8] = {'A', 'u', 'l', 'i', 'n', 'f', 'o', '1'};

    // True when the file opens and its first 128 bytes start with "Aularch1".
    static bool IsPackedArchive(const char* path);
    // MurmurHash2 over `name` with A..Z taken as a..z.
    static uint32_t HashName(const char* name, size_t length, uint32_t seed);

    PackedArchive(const char* path, bool keepPaths, bool namesWanted, bool openFlagsWanted);
    ~PackedArchive() override = default;
    PackedArchive(const PackedArchive&) = delete;
    PackedArchive& operator=(const PackedArchive&) = delete;

    bool FindEntry(const char* name, uint32_t* offset, uint32_t* size) const override;
    const char* GetName() const override;
    bool IsValid() const override { return mValid; }
    uint32_t GetEntryCount() const override { return mHasData ? mCount : 0; }
    bool IsPacked() const override { return true; }

    bool HasNames() const { return mNamesWanted; }
    // The name of entry `index` when names were read; null otherwise.
    const char* GetEntryName(uint32_t index) const;

private:
    void Load(const char* path);

    bool mHasData = false;
    bool mKeepPaths;
    bool mOpenFlagsWanted;
    bool mNamesWanted;
    bool mValid = false;
    LinAlloc mBlock;
    uint32_t mCount = 0;
    int64_t mFileSize = 0;
    const uint8_t* mEntries = nullptr;
    char* mPath = nullptr;
    uint32_t mSeed1 = 0;
    uint32_t mSeed2 = 0;
    const uint8_t* mNameOffsets = nullptr;
    const char* mNames = nullptr;
    uint64_t mNamesSize = 0;
    uint8_t* mOpenFlags = nullptr;
};

}  // namespace aulo
