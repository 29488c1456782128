/*
 * Assembles a binary resource in memory and wraps it in a ZIP package. Callers reserve space in a
 * growing body, fill it by position, and register strings, references and tail blocks along the
 * way. Absolute values cannot be known until everything has been added, so they are recorded and
 * only resolved in finish(), which joins header, relocation table, dependency name, string pool,
 * body and tail in that order. References within the body can also be self-relative, which needs
 * no relocation entry.
 */
#include "bdae/Writer.h"

#include <cstring>
#include <stdexcept>

#include <zlib.h>

#include "tessel/collada/res/ResLayout.h"

namespace bdae {

namespace lay = tessel::collada::res::layout;

namespace {

// Writes the lowest byte first whatever the host's byte order. It does no bounds check, so the
// four bytes must already exist.
void storeU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void storeU32Raw(uint8_t* at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        at[i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

void appendU32(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.resize(bytes.size() + 4);
    storeU32(bytes, bytes.size() - 4, value);
}

void appendU16(std::vector<uint8_t>& bytes, uint16_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}

}  // namespace

// The root has to be the first allocation, so that it sits at the start of the body.
Writer::Writer(uint32_t base) : m_Base(base)
{
    allocate(lay::RootSize);
}

// Sizes are rounded up to a multiple of 4, which keeps every allocation aligned: a request for 6
// bytes takes 8. The new bytes are zero.
uint32_t Writer::allocate(uint32_t size)
{
    const auto position = static_cast<uint32_t>(m_Body.size());
    m_Body.resize(m_Body.size() + ((size + 3) & ~3u), 0);
    return position;
}

void Writer::putU8(uint32_t position, uint8_t value)
{
    m_Body.at(position) = value;
}

void Writer::putU16(uint32_t position, uint16_t value)
{
    // The higher position goes first because at() checks it, which covers the unchecked write of
    // the lower byte.
    m_Body.at(position + 1) = static_cast<uint8_t>(value >> 8);
    m_Body[position] = static_cast<uint8_t>(value);
}

void Writer::putU32(uint32_t position, uint32_t value)
{
    if (position + 4 > m_Body.size()) {
        throw std::out_of_range("bdae::Writer: field outside the body");
    }
    storeU32(m_Body, position, value);
}

void Writer::putF32(uint32_t position, float value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    putU32(position, bits);
}

void Writer::putBytes(uint32_t position, const void* bytes, uint32_t size)
{
    if (position + size > m_Body.size()) {
        throw std::out_of_range("bdae::Writer: bytes outside the body");
    }
    std::memcpy(m_Body.data() + position, bytes, size);
}

// Stores a placeholder and remembers the target; finish() replaces it with the absolute address.
// Writing the zero first also makes a field outside the body throw before it is recorded.
void Writer::putReference(uint32_t field, uint32_t target)
{
    putU32(field, 0);
    m_Stored.push_back({field, Stored::Body, target});
}

// Equal texts share one pool entry. Each entry ends in a zero byte and is padded to 4, so "abc"
// takes 4 bytes and "abcd" takes 8.
uint32_t Writer::poolString(const std::string& text)
{
    const auto found = m_PoolIndex.find(text);
    if (found != m_PoolIndex.end()) {
        return found->second;
    }
    const auto position = static_cast<uint32_t>(m_Pool.size());
    m_Pool.insert(m_Pool.end(), text.begin(), text.end());
    m_Pool.push_back(0);
    m_Pool.resize((m_Pool.size() + 3) & ~size_t{3}, 0);
    m_PoolIndex.emplace(text, position);
    return position;
}

void Writer::putString(uint32_t field, const std::string& text)
{
    putU32(field, 0);
    m_Stored.push_back({field, Stored::Pool, poolString(text)});
}

// The value gets a relocation entry like a reference, but finish() writes it as given, without
// adding the base.
void Writer::putStoredValue(uint32_t field, uint32_t stored)
{
    putU32(field, stored);
    m_Stored.push_back({field, Stored::Raw, stored});
}

// The distance is counted from the field itself, so it holds wherever the body lands. A target
// before the field wraps around: field 100 and target 40 store 0xFFFFFFC4, which is -60 as a
// signed number.
void Writer::putSelfRelative(uint32_t field, uint32_t target)
{
    putU32(field, target - field);
}

// The reference is relative to its own word at field + 4, not to the count.
void Writer::putArray(uint32_t field, uint32_t count, uint32_t first)
{
    putU32(field, count);
    putSelfRelative(field + 4, first);
}

uint32_t Writer::allocateArray(uint32_t field, uint32_t count, uint32_t size)
{
    const uint32_t first = allocate(count * size);
    putArray(field, count, first);
    return first;
}

void Writer::putTailBlock(uint32_t record, const std::vector<uint8_t>& data, const std::vector<uint32_t>& fixups,
                          bool packed)
{
    putTailBlock(record, TailBlock{data, fixups, packed, {}});
}

// Only the record's place is checked here; its contents are written by finish(), which clears the
// whole record first.
void Writer::putTailBlock(uint32_t record, const TailBlock& block)
{
    if (record + lay::BlockSize > m_Body.size()) {
        throw std::out_of_range("bdae::Writer: block record outside the body");
    }
    m_TailBlocks.push_back({record, block});
}

// Appends one block to the tail and fills in its record. Nested blocks come first, because their
// records live inside this block's data and must be complete before that data is copied or
// compressed.
void Writer::layOutBlock(const TailBlock& block, uint32_t tailStart, std::vector<uint8_t>& tail, uint8_t* record)
{
    std::vector<uint8_t> data = block.data;
    for (const auto& [offset, nested] : block.nested) {
        if (offset + lay::BlockSize > data.size()) {
            throw std::out_of_range("bdae::Writer: nested block record outside its parent's data");
        }
        layOutBlock(nested, tailStart, tail, data.data() + offset);
    }
    // Taken after the nested blocks have been appended, since they move the end of the tail.
    const auto position = tailStart + static_cast<uint32_t>(tail.size());
    const auto count = static_cast<uint32_t>(block.fixups.size());
    std::memset(record, 0, lay::BlockSize);
    storeU32Raw(record + lay::BlockPosition, position);
    storeU32Raw(record + lay::BlockUnpackedSize, static_cast<uint32_t>(data.size()));
    record[lay::BlockRelocationCount] = static_cast<uint8_t>(count);
    record[lay::BlockRelocationCount + 1] = static_cast<uint8_t>(count >> 8);
    if (block.packed) {
        uLongf packedSize = compressBound(data.size());
        std::vector<uint8_t> bytes(packedSize);
        compress(bytes.data(), &packedSize, data.data(), data.size());
        tail.insert(tail.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(packedSize));
        storeU32Raw(record + lay::BlockPackedSize, static_cast<uint32_t>(packedSize));
    } else {
        // Entry i is relative to its own position; the data follows the entries.
        for (uint32_t i = 0; i < count; ++i) {
            // With fixups 0 and 8 the entries become 0 + 8 = 8 and 8 + 4 = 12. Counted from their
            // own positions 0 and 4 they reach 8 and 16, which are offsets 0 and 8 in the data
            // that starts at 8.
            appendU32(tail, block.fixups[i] + 4 * (count - i));
        }
        tail.insert(tail.end(), data.begin(), data.end());
    }
    // Padding keeps the next block on a multiple of 4 within the tail; the sizes in the record
    // leave it out.
    tail.resize((tail.size() + 3) & ~size_t{3}, 0);
}

void Writer::putInlineBlock(uint32_t record, uint32_t data, uint32_t size)
{
    putU32(record + lay::BlockUnpackedSize, size);
    putSelfRelative(record + lay::BlockPosition, data);
}

// A length word plus the name with its terminator, padded to 4: a 6-character name takes 4 + 8 =
// 12 bytes, no name just 4.
uint32_t Writer::dependencyBytes() const
{
    return 4 + ((static_cast<uint32_t>(m_Dependency.empty() ? 0 : m_Dependency.size() + 1) + 3) & ~3u);
}

// The result shifts whenever a later call adds a reference, a new string or a dependency name, so
// it is final only once all of them are in.
uint32_t Writer::fileOffset(uint32_t position) const
{
    return lay::HeaderSize + 4 * relocationCount() + dependencyBytes() + static_cast<uint32_t>(m_Pool.size()) +
           position;
}

std::vector<uint8_t> Writer::finish() const
{
    const uint32_t count = relocationCount();
    const uint32_t dataStart = lay::HeaderSize + 4 * count;
    const uint32_t poolStart = dataStart + dependencyBytes();
    const uint32_t rootOffset = fileOffset(Root);
    const uint32_t dataEnd = rootOffset + static_cast<uint32_t>(m_Body.size());

    // Works on a copy because finish() is const: block records and resolved references are patched
    // into it, and the writer's own body keeps its placeholders.
    std::vector<uint8_t> body = m_Body;
    std::vector<uint8_t> tail;
    for (const PendingBlock& pending : m_TailBlocks) {
        layOutBlock(pending.block, dataEnd, tail, body.data() + pending.record);
    }
    const uint32_t total = dataEnd + static_cast<uint32_t>(tail.size());
    std::vector<uint8_t> file(lay::HeaderSize, 0);
    std::memcpy(file.data(), lay::Magic, 4);
    storeU32(file, lay::HeaderHeaderSize, lay::HeaderSize);
    storeU32(file, lay::HeaderTotalSize, total);
    storeU32(file, lay::HeaderRelocationCount, count);
    storeU32(file, lay::HeaderBase, m_Base);
    storeU32(file, lay::HeaderStringsStart, poolStart);
    storeU32(file, lay::HeaderRoot, m_Base + rootOffset);
    storeU32(file, lay::HeaderDependencyName, dataStart);
    storeU32(file, lay::HeaderTailSize, static_cast<uint32_t>(tail.size()));

    // The two header slots lead the table, followed by one entry per stored field. The number
    // appended here has to equal the count used for the offsets above, or everything after the
    // table shifts.
    appendU32(file, m_Base + lay::HeaderTableSlot);
    appendU32(file, m_Base + lay::HeaderRoot);
    for (const Stored& stored : m_Stored) {
        appendU32(file, m_Base + rootOffset + stored.field);
        uint32_t value = stored.value;
        if (stored.kind == Stored::Body) {
            value = m_Base + rootOffset + stored.value;
        } else if (stored.kind == Stored::Pool) {
            value = m_Base + poolStart + stored.value;
        }
        storeU32(body, stored.field, value);
    }
    // An explicitly set length, 0 included, wins over the computed one. It changes only the number
    // written, not the space reserved for the name.
    const uint32_t nameLength = m_DependencyLength >= 0 ? static_cast<uint32_t>(m_DependencyLength)
                                : m_Dependency.empty()  ? 0
                                                        : static_cast<uint32_t>(m_Dependency.size() + 1);
    appendU32(file, nameLength);
    const size_t nameAt = file.size();
    file.resize(file.size() + dependencyBytes() - 4, 0);
    std::memcpy(file.data() + nameAt, m_Dependency.data(), m_Dependency.size());
    file.insert(file.end(), m_Pool.begin(), m_Pool.end());
    file.insert(file.end(), body.begin(), body.end());
    file.insert(file.end(), tail.begin(), tail.end());
    return file;
}

// Builds a ZIP archive with uncompressed entries, so both size fields hold the same number. The
// central directory is collected in parallel and appended after the last entry. Entry counts and
// name lengths must fit in 16 bits, sizes and offsets in 32.
std::vector<uint8_t> writeStoredZip(const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries)
{
    std::vector<uint8_t> zip;
    std::vector<uint8_t> directory;
    for (const auto& [name, data] : entries) {
        const auto crc = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(data.size())));
        const auto size = static_cast<uint32_t>(data.size());
        // Read before the local header is appended, since the directory must point at that header.
        // After a first entry with an 11-character name and 1 byte of data, the next starts at 30
        // + 11 + 1 = 42.
        const auto offset = static_cast<uint32_t>(zip.size());
        appendU32(zip, lay::ZipSignature);
        appendU16(zip, 10);  // version needed
        appendU16(zip, 0);   // flags
        appendU16(zip, 0);   // stored
        appendU32(zip, 0);   // time and date
        appendU32(zip, crc);
        appendU32(zip, size);
        appendU32(zip, size);
        appendU16(zip, static_cast<uint16_t>(name.size()));
        appendU16(zip, 0);
        zip.insert(zip.end(), name.begin(), name.end());
        zip.insert(zip.end(), data.begin(), data.end());

        appendU32(directory, 0x02014b50u);
        appendU16(directory, 20);
        appendU16(directory, 10);
        appendU16(directory, 0);
        appendU16(directory, 0);
        appendU32(directory, 0);
        appendU32(directory, crc);
        appendU32(directory, size);
        appendU32(directory, size);
        appendU16(directory, static_cast<uint16_t>(name.size()));
        for (int i = 0; i < 4; ++i) {
            appendU16(directory, 0);  // extra, comment, disk, internal attributes
        }
        appendU32(directory, 0);
        appendU32(directory, offset);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    const auto directoryOffset = static_cast<uint32_t>(zip.size());
    zip.insert(zip.end(), directory.begin(), directory.end());
    // The closing record lets a reader find the directory from the end of the archive. The entry
    // count appears twice, for this disk and in total, which agree in a single-part archive.
    appendU32(zip, 0x06054b50u);
    appendU16(zip, 0);
    appendU16(zip, 0);
    appendU16(zip, static_cast<uint16_t>(entries.size()));
    appendU16(zip, static_cast<uint16_t>(entries.size()));
    appendU32(zip, static_cast<uint32_t>(directory.size()));
    appendU32(zip, directoryOffset);
    appendU16(zip, 0);
    return zip;
}

std::vector<uint8_t> writePackage(const std::vector<uint8_t>& resource, const std::string& entryName,
                                  const std::string& version)
{
    return writeStoredZip(
        {{lay::EntryVersion, std::vector<uint8_t>(version.begin(), version.end())}, {entryName, resource}});
}

}  // namespace bdae
