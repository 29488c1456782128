#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace bdae {

// Builds a relocatable "BRES" resource in memory. Records are allocated in a
// body whose first record is the database root; positions handed out are
// body positions, and the writer turns them into file offsets, stored
// references (each with its relocation entry) and self-relative offsets when
// it finishes. The file is laid out as: header, relocation table, dependency
// name, string pool, body (root first), then the tail that holds the
// on-demand blocks.
class Writer {
public:
    // The root record's body position.
    static constexpr uint32_t Root = 0;

    // `base` is 0 for a main file, 0x80000000 for a file that others depend on.
    explicit Writer(uint32_t base = 0);

    // A zero-filled record of `size` bytes (rounded up to 4); its position.
    uint32_t allocate(uint32_t size);
    void putU8(uint32_t position, uint8_t value);
    void putU16(uint32_t position, uint16_t value);
    void putU32(uint32_t position, uint32_t value);
    void putS32(uint32_t position, int32_t value) { putU32(position, static_cast<uint32_t>(value)); }
    void putF32(uint32_t position, float value);
    void putBytes(uint32_t position, const void* bytes, uint32_t size);

    // A stored reference to a body position, with its relocation entry.
    void putReference(uint32_t field, uint32_t target);
    // A stored reference to a pooled, zero-terminated copy of `text`.
    void putString(uint32_t field, const std::string& text);
    // A raw stored value (a bit-31 reference into the dependency, or a
    // deliberately bad one), with its relocation entry.
    void putStoredValue(uint32_t field, uint32_t stored);
    void putSelfRelative(uint32_t field, uint32_t target);
    // A counted array: the count at `field`, at `field` + 4 the self-relative
    // offset to the first element.
    void putArray(uint32_t field, uint32_t count, uint32_t first);
    // Allocates `count` elements of `size` bytes and points the array at them.
    uint32_t allocateArray(uint32_t field, uint32_t count, uint32_t size);

    // Fills the 24-byte on-demand block record at `record` with data stored in
    // the tail: zlib-packed when `packed`, else unpacked, preceded by one
    // relocation entry for each data offset in `fixups` (each names a 32-bit
    // self-relative offset inside the data).
    void putTailBlock(uint32_t record, const std::vector<uint8_t>& data, const std::vector<uint32_t>& fixups,
                      bool packed);

    // A block stored in the tail that may itself hold block records (mesh
    // and skin data do): each nested block's record is written into this
    // block's data at its offset, pointing at the nested data, which the
    // tail stores before this block's.
    struct TailBlock {
        std::vector<uint8_t> data;
        std::vector<uint32_t> fixups;
        bool packed = false;
        std::vector<std::pair<uint32_t, TailBlock>> nested;
    };
    void putTailBlock(uint32_t record, const TailBlock& block);
    // Fills the record for data already in the body (an inline animation block).
    void putInlineBlock(uint32_t record, uint32_t data, uint32_t size);

    void setDependency(const std::string& name) { m_Dependency = name; }
    // The dependency name's length word, even 0 or 1 (tests of empty names).
    void setDependencyLength(uint32_t length) { m_DependencyLength = length; }

    // The finished file.
    std::vector<uint8_t> finish() const;
    // The file offset of a body position (valid once nothing more is pooled).
    uint32_t fileOffset(uint32_t position) const;
    uint32_t relocationCount() const { return 2 + static_cast<uint32_t>(m_Stored.size()); }

private:
    struct Stored {
        uint32_t field;
        enum { Body, Pool, Raw } kind;
        uint32_t value;
    };
    struct PendingBlock {
        uint32_t record;
        TailBlock block;
    };

    uint32_t poolString(const std::string& text);
    // Appends `block` (its nested blocks first) to `tail`, which starts at
    // file offset `tailStart`, and fills the 24-byte `record` for it.
    static void layOutBlock(const TailBlock& block, uint32_t tailStart, std::vector<uint8_t>& tail, uint8_t* record);
    uint32_t dependencyBytes() const;

    uint32_t m_Base;
    std::vector<uint8_t> m_Body;
    std::vector<uint8_t> m_Pool;
    std::map<std::string, uint32_t> m_PoolIndex;
    std::vector<Stored> m_Stored;
    // Laid out by `finish`, once the body's size (where the tail starts) is known.
    std::vector<PendingBlock> m_TailBlocks;
    std::string m_Dependency;
    int64_t m_DependencyLength = -1;  // -1: from the name
};

// A zip archive whose entries are stored (not compressed), so that the
// engine reads the resource entry in place through its data position.
std::vector<uint8_t> writeStoredZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries);

// A ".bdae" package: "version.nfo" holding `version`, then the resource
// under `entryName`.
std::vector<uint8_t> writePackage(const std::vector<uint8_t>& resource,
                                  const std::string& entryName = "little_endian_not_quantized.bdae",
                                  const std::string& version = "0,0,0,893");

}  // namespace bdae
