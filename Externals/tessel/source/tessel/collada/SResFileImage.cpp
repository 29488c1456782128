/*
 * Loads a BRES image into one block of memory and turns the references stored in it into pointers
 * that are checked against that block. load checks the header, fetches the image this one depends
 * on if it names one, and reads the relocation table into a temporary list; relocate then checks
 * the listed slots and marks the image. The table and the tail stay out of the block, so resolve
 * has to shift offsets that lie behind the table. A reference can also lead into the dependency's
 * block.
 */
#include "tessel/collada/SResFileImage.h"

#include <cstring>
#include <utility>
#include <vector>

#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/IReadFile.h"
#include "zkf/core/LittleEndian.h"

namespace tessel::collada {

namespace lay = res::layout;

namespace {

u32 headerU32(const u8* header, u32 offset)
{
    return zkf::ReadLe32(header + offset);
}

// A size of 0 succeeds without a read, which lets an image without relocations through.
bool readExactly(io::IReadFile* reader, void* buffer, u32 size)
{
    return size == 0 || reader->read(buffer, size) == static_cast<s32>(size);
}

}  // namespace

// Returns true because load reports failure as true. The block is released, so later lookups find
// nothing.
bool SResFileImage::fail(std::string why)
{
    Error = std::move(why);
    Image.reset();
    Valid = false;
    return true;
}

bool SResFileImage::load(io::IReadFile* reader, const DependencyLoader& loadDependency)
{
    Valid = false;
    Error.clear();
    if (reader == nullptr) {
        return fail("no file");
    }
    u8 header[lay::HeaderSize];
    const s64 fileSize = reader->getSize();
    if (!reader->seek(0) || !readExactly(reader, header, lay::HeaderSize)) {
        return fail("truncated header");
    }
    if (std::memcmp(header, lay::Magic, 4) != 0) {
        return fail("not a BRES image");
    }
    const u32 headerSize = headerU32(header, lay::HeaderHeaderSize);
    TotalSize = headerU32(header, lay::HeaderTotalSize);
    const u32 count = headerU32(header, lay::HeaderRelocationCount);
    const u32 base = headerU32(header, lay::HeaderBase);
    TailSize = headerU32(header, lay::HeaderTailSize);
    // Every size is checked against the file before anything is allocated:
    // a hostile header must not buy a huge block or a read past the end.
    if (headerSize < lay::HeaderSize || TotalSize > fileSize || headerSize > TotalSize) {
        return fail("header or total size outside the file");
    }
    // Summed in 64 bits because 4 * count can pass 32 bits: a count of 0x40000000 would wrap to 0
    // and slip through.
    const u64 unloaded = static_cast<u64>(TailSize) + 4ull * count;
    if (unloaded > TotalSize - headerSize) {
        return fail("relocation count or tail size outside the file");
    }
    // With a total of 1000, a tail of 100 and 25 relocations, 800 bytes are kept in memory.
    LoadedSize = static_cast<u32>(TotalSize - unloaded);

    Dependency = nullptr;
    // Just an image with base 0 can name a dependency; others keep it null.
    if (base == 0) {
        // The check above left at least headerSize bytes before the tail, so the subtraction of 4
        // below cannot wrap.
        const u32 nameOffset = headerU32(header, lay::HeaderDependencyName);
        u8 lengthBytes[4];
        if (nameOffset > TotalSize - TailSize - 4 || !reader->seek(static_cast<s32>(nameOffset)) ||
            !readExactly(reader, lengthBytes, 4)) {
            return fail("dependency name outside the file");
        }
        const u32 length = zkf::ReadLe32(lengthBytes);
        // The length includes the closing zero, so 1 is an empty name and, like 0, means no
        // dependency.
        if (length > 1) {
            // Names are stored in multiples of four bytes: a length of 5 reads 8.
            const u32 padded = (length + 3) & ~3u;
            if (padded > lay::MaxDependencyName || padded > TotalSize - TailSize - 4 - nameOffset) {
                return fail("dependency name too long");
            }
            char name[lay::MaxDependencyName + 1] = {};
            if (!readExactly(reader, name, padded) || std::memchr(name, 0, length) == nullptr) {
                return fail("dependency name not terminated");
            }
            Dependency = loadDependency ? loadDependency(name) : nullptr;
            if (Dependency == nullptr) {
                return fail("dependency not loaded");
            }
        }
    }

    std::vector<u32> table(count);
    if (!reader->seek(static_cast<s32>(headerSize)) || !readExactly(reader, table.data(), 4 * count)) {
        return fail("truncated relocation table");
    }
    for (u32& entry : table) {
        entry = zkf::ReadLe32(reinterpret_cast<const u8*>(&entry));
    }
    Image.reset(new u8[LoadedSize]);
    std::memcpy(Image.get(), header, lay::HeaderSize);
    const u32 headerRest = headerSize - lay::HeaderSize;
    if (headerRest > 0 && (!reader->seek(static_cast<s32>(lay::HeaderSize)) ||
                           !readExactly(reader, Image.get() + lay::HeaderSize, headerRest))) {
        return fail("truncated header");
    }
    // In the file the table lies between header and data; in memory the data follows the header
    // directly.
    if (!reader->seek(static_cast<s32>(headerSize + 4 * count)) ||
        !readExactly(reader, Image.get() + headerSize, LoadedSize - headerSize)) {
        return fail("truncated data");
    }
    // The flag comes from the file: a file that claims to be relocated
    // already must not skip the checks.
    const u16 flags = static_cast<u16>(Image[lay::HeaderFlags] | (Image[lay::HeaderFlags + 1] << 8));
    const u16 cleared = static_cast<u16>(flags & ~lay::FlagRelocated);
    Image[lay::HeaderFlags] = static_cast<u8>(cleared);
    Image[lay::HeaderFlags + 1] = static_cast<u8>(cleared >> 8);
    if (relocate(table.data(), count) != 0) {
        return fail(Error.empty() ? std::string("bad relocation entry") : Error);
    }
    return !Valid;
}

// Checks the slots without changing them: references stay as stored and are turned into pointers
// by resolve on use. Returns 0 on success and -1 on failure. An image already marked is accepted
// as it is, which is why load clears the mark first.
s32 SResFileImage::relocate(const u32* table, u32 count)
{
    if (!Image || LoadedSize < lay::HeaderSize || std::memcmp(Image.get(), lay::Magic, 4) != 0) {
        return -1;
    }
    if (isRelocated()) {
        Valid = true;
        return 0;
    }
    if (table != nullptr) {
        for (u32 i = 0; i < count; ++i) {
            u8* slot = resolve(table[i], 4);
            if (slot == nullptr) {
                Error = "relocation entry outside the image";
                return -1;
            }
            // The first entry's value is left as it is (our files name the
            // header's table field with it).
            const bool inFile = table[i] - getBase() <= TotalSize;
            // Slots in the dependency are checked for their place alone; the reference they hold
            // is not followed.
            if (i > 0 && inFile && resolve(zkf::ReadLe32(slot), 1) == nullptr) {
                Error = "stored reference outside the image";
                return -1;
            }
        }
    }
    const u16 flags =
        static_cast<u16>(Image[lay::HeaderFlags] | (Image[lay::HeaderFlags + 1] << 8) | lay::FlagRelocated);
    Image[lay::HeaderFlags] = static_cast<u8>(flags);
    Image[lay::HeaderFlags + 1] = static_cast<u8>(flags >> 8);
    Valid = true;
    return 0;
}

// The offset is tested first, so the subtraction cannot wrap. A size of 0 right at the end is
// accepted.
u8* SResFileImage::at(u32 offset, u32 size) const
{
    if (!Image || offset > LoadedSize || size > LoadedSize - offset) {
        return nullptr;
    }
    return Image.get() + offset;
}

// Gives 0 when there is no image or the four bytes do not fit.
u32 SResFileImage::readU32(u32 offset) const
{
    const u8* bytes = at(offset, 4);
    return bytes ? zkf::ReadLe32(bytes) : 0;
}

u32 SResFileImage::getHeaderSize() const
{
    return readU32(lay::HeaderHeaderSize);
}
u32 SResFileImage::getRelocationCount() const
{
    return readU32(lay::HeaderRelocationCount);
}
u32 SResFileImage::getBase() const
{
    return readU32(lay::HeaderBase);
}

bool SResFileImage::isRelocated() const
{
    const u8* flags = at(lay::HeaderFlags, 2);
    return flags && ((flags[0] | (flags[1] << 8)) & lay::FlagRelocated) != 0;
}

u8* SResFileImage::resolve(u32 stored, u32 size) const
{
    // A reference below the base wraps to a huge offset and so falls through to the dependency
    // case: 0x0F00 with base 0x1000 gives 0xFFFFFF00.
    const u32 offset = stored - getBase();
    if (offset <= TotalSize) {
        const u32 headerSize = getHeaderSize();
        // With a 64-byte header and 10 relocations the data starts at 104 in the file, so offset
        // 120 is found at 120 - 40 = 80 in memory.
        const u32 dataStart = getDataStart();
        if (offset < headerSize) {
            return at(offset, size);
        }
        // Between the header and the data lies the relocation table, which
        // is not loaded.
        return offset < dataStart ? nullptr : at(offset - 4 * getRelocationCount(), size);
    }
    // If the base itself had the dependency bit, the bit could not tell this image's references
    // from foreign ones.
    if ((stored & lay::DependencyBit) == 0 || (getBase() & lay::DependencyBit) != 0 || Dependency == nullptr) {
        return nullptr;
    }
    // Into the dependency's data, which follows its header in memory.
    const u32 depOffset = stored & ~lay::DependencyBit;
    // This is the size of the dependency's own table, which is not in its block either, so its
    // offsets shift in the same way.
    const u32 skipped = Dependency->getDataStart() - Dependency->getHeaderSize();
    return depOffset < skipped ? nullptr : Dependency->at(depOffset - skipped, size);
}

// Returns null when the reference does not resolve or no closing zero follows within the block.
const char* SResFileImage::resolveString(u32 stored) const
{
    const u8* first = resolve(stored, 1);
    if (first == nullptr) {
        return nullptr;
    }
    // The string must end inside the block that holds it.
    const SResFileImage* owner = (first >= Image.get() && first < Image.get() + LoadedSize) ? this : Dependency;
    const u8* end = owner->Image.get() + owner->LoadedSize;
    return std::memchr(first, 0, static_cast<size_t>(end - first)) ? reinterpret_cast<const char*>(first) : nullptr;
}

}  // namespace tessel::collada
