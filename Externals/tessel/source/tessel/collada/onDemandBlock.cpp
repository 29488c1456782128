/*
 * Loads blocks of a resource file on demand: it reads a block's record, fetches the data through
 * the reader, checks it and publishes it in the file, where later lookups find it. Records of the
 * image and records nested in another block's data both end in loadAt, which reads only if nothing
 * is published for the record yet. readCopy does the reading, either of a zlib stream or of plain
 * data preceded by a relocation table. publishInline instead publishes data that already lies in
 * the image.
 */
#include "tessel/collada/res/onDemandBlock.h"

#include <cstring>
#include <memory>
#include <vector>

#include <zlib.h>

#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/res/ResLayout.h"
#include "zkf/core/LittleEndian.h"

namespace tessel::collada::res {

namespace lay = layout;

namespace {

struct BlockFields {
    u32 relocations;
    // Read in two ways: readCopy takes it as an offset for the reader, publishInline as a signed
    // distance from this field's own place in the image.
    u32 position;
    u32 unpacked;
    // Zero means that the data is stored plain.
    u32 packed;
};

bool readFields(const u8* bytes, BlockFields& fields)
{
    if (bytes == nullptr) {
        return false;
    }
    fields.relocations =
        static_cast<u32>(bytes[lay::BlockRelocationCount] | (bytes[lay::BlockRelocationCount + 1] << 8));
    fields.position = zkf::ReadLe32(bytes + lay::BlockPosition);
    fields.unpacked = zkf::ReadLe32(bytes + lay::BlockUnpackedSize);
    fields.packed = zkf::ReadLe32(bytes + lay::BlockPackedSize);
    // The relocation count is a signed 16-bit field: negative counts are bad.
    return fields.relocations < 0x8000 && fields.unpacked % 4 == 0 && fields.unpacked > 0;
}

// Every fixed-up field and the offset it holds stay inside the data.
bool checkFixups(const std::vector<u32>& entries, const u8* data, u32 size)
{
    const auto count = static_cast<u32>(entries.size());
    for (u32 i = 0; i < count; ++i) {
        // An entry counts from its own place in the table, which ends where the data starts. With
        // 3 entries, entry 1 sits 8 bytes before the data, so a value of 16 names the field at
        // byte 8.
        const s64 target = static_cast<s32>(entries[i]) + 4 * (static_cast<s64>(i) - count);
        if (target < 0 || target > static_cast<s64>(size) - 4 || target % 4 != 0) {
            return false;
        }
        // The field holds a signed distance from itself: at byte 8, a value of -8 points to byte
        // 0.
        const s64 pointed = target + static_cast<s32>(zkf::ReadLe32(data + target));
        if (pointed < 0 || pointed >= static_cast<s64>(size)) {
            return false;
        }
    }
    return true;
}

}  // namespace

const u32* onDemandBlock::get(const CColladaResFile& file, u32 record)
{
    return file.getBlockData(record);
}

// A refused record gives 0, which cannot be mistaken for a size because readFields accepts no
// empty block.
u32 onDemandBlock::unpackedSize(const u8* record)
{
    BlockFields fields{};
    return readFields(record, fields) ? fields.unpacked : 0;
}

const u32* onDemandBlock::load(CColladaResFile& file, u32 record, CColladaOnDemandReader& reader, bool kept)
{
    return loadAt(file, file.blockFields(record), reader, kept);
}

const u32* onDemandBlock::loadNested(CColladaResFile& file, const u32* parent, u32 parentSize, u32 offset,
                                     CColladaOnDemandReader& reader, bool kept)
{
    return loadAt(file, nestedFields(parent, parentSize, offset), reader, kept);
}

u8* onDemandBlock::nestedFields(const u32* parent, u32 parentSize, u32 offset)
{
    // The offset is compared before the subtraction, which would otherwise wrap: 8 - 12 in
    // unsigned arithmetic would look like plenty of room.
    if (parent == nullptr || offset % 4 != 0 || offset > parentSize || parentSize - offset < lay::BlockSize) {
        return nullptr;
    }
    // The parent's data is owned by the file's side table; its nested
    // records are written like those of the image.
    return reinterpret_cast<u8*>(const_cast<u32*>(parent)) + offset;
}

// Returns a copy owned by the caller, or null with size 0. Relocations are checked but not
// applied, so the offsets in the data stay relative to their fields.
std::unique_ptr<u8[]> onDemandBlock::readCopy(CColladaResFile& file, const u8* record, CColladaOnDemandReader& reader,
                                              u32& size)
{
    size = 0;
    BlockFields fields{};
    if (!readFields(record, fields)) {
        return nullptr;
    }
    const u32 window = static_cast<u32>(file.getWindowSize());
    // zlib never expands a byte of its stream to more than 1032: a larger
    // unpacked size is a damaged record, refused before it is allocated.
    constexpr u64 kMaxInflateRatio = 1032;
    std::unique_ptr<u8[]> data;
    if (fields.packed != 0) {
        if (fields.relocations != 0 || fields.position > window || fields.packed > window - fields.position ||
            fields.unpacked > kMaxInflateRatio * fields.packed) {
            return nullptr;
        }
        // Bytes, so that a buffer made from the data can take it over.
        data.reset(new u8[fields.unpacked]);
        std::vector<u8> packed(fields.packed);
        if (reader.read(fields.packed, fields.position, packed.data()) != static_cast<s32>(fields.packed)) {
            return nullptr;
        }
        // Goes in as the buffer's capacity and comes back as the bytes produced. A stream that
        // ends early still gives Z_OK, so the count is compared as well.
        uLongf unpacked = fields.unpacked;
        if (uncompress(reinterpret_cast<Bytef*>(data.get()), &unpacked, packed.data(), fields.packed) != Z_OK ||
            unpacked != fields.unpacked) {
            return nullptr;
        }
    } else {
        // Summed in 64 bits so that large fields cannot wrap past the window check.
        const u64 end = static_cast<u64>(fields.position) + 4ull * fields.relocations + fields.unpacked;
        if (end > window) {
            return nullptr;
        }
        data.reset(new u8[fields.unpacked]);
        std::vector<u32> entries(fields.relocations);
        // The table comes first and the data follows it: position 100 with 3 relocations puts the
        // data at 112.
        if (reader.read(4 * fields.relocations, fields.position, entries.data()) !=
                static_cast<s32>(4 * fields.relocations) ||
            reader.read(fields.unpacked, fields.position + 4 * fields.relocations, data.get()) !=
                static_cast<s32>(fields.unpacked)) {
            return nullptr;
        }
        for (u32& entry : entries) {
            entry = zkf::ReadLe32(reinterpret_cast<const u8*>(&entry));
        }
        if (!checkFixups(entries, reinterpret_cast<const u8*>(data.get()), fields.unpacked)) {
            return nullptr;
        }
    }
    size = fields.unpacked;
    return data;
}

const u32* onDemandBlock::loadAt(CColladaResFile& file, u8* record, CColladaOnDemandReader& reader, bool kept)
{
    if (record == nullptr) {
        return nullptr;
    }
    if (const u32* published = file.getBlockDataAt(record)) {
        return published;
    }
    u32 size = 0;
    std::unique_ptr<u8[]> data = readCopy(file, record, reader, size);
    if (!data) {
        return nullptr;
    }
    // Ownership moves to the file here, so callers must use the pointer that publishBlockAt
    // returns.
    return file.publishBlockAt(record, std::move(data), kept);
}

const u32* onDemandBlock::publishInline(CColladaResFile& file, u32 record)
{
    BlockFields fields{};
    if (!readFields(file.blockFields(record), fields)) {
        return nullptr;
    }
    const u64 start = static_cast<u64>(record) + lay::BlockPosition + static_cast<s32>(fields.position);
    const u8* data = file.getImage().at(static_cast<u32>(start), fields.unpacked);
    // A sum below zero wraps to a huge 64-bit value and fails the range test. The image lookup saw
    // only the low 32 bits, so its result counts only together with that test.
    if (start > 0xffffffffu || data == nullptr || reinterpret_cast<uintptr_t>(data) % 4 != 0) {
        return nullptr;
    }
    return file.publishBlock(record, reinterpret_cast<const u32*>(data), true);
}

}  // namespace tessel::collada::res
