/*
 * Keeps one loaded resource image and, beside it, tables of the objects that belong to its
 * records. The constructor gets the image through the manager and loads the files it depends on in
 * the same pass; the destructor may have those files dropped from the cache. Block data is reached
 * by a handle written into the image record, one more than the index in m_Blocks, so 0 means none;
 * both buffer tables number their entries the same way. m_SideLock guards the block table and the
 * reference counts in the records, m_BufferLock the two buffer tables.
 */
#include "tessel/collada/CColladaResFile.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/IReadFile.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/IBuffer.h"

namespace tessel::collada {

CColladaResFile::CColladaResFile(const char* name, io::IReadFile* file, CColladaResFileManager& manager)
    : m_Name(name), m_Manager(&manager)
{
    if (file == nullptr) {
        m_Image.Error = "no file";
        return;
    }
    auto [resource, position] = manager.openPackagedFile(file);
    if (!resource) {
        m_Image.Error = "the package holds no resource entry";
        return;
    }
    m_WindowPosition = position;
    m_WindowSize = resource->getSize();
    // A dependency is loaded while this file is still being built, so the manager is re-entered
    // from inside its own load. It joins m_Dependencies before its image is handed out, since the
    // returned pointer has to outlive the local reference.
    m_Image.load(resource.get(), [this, &manager](const char* dependencyName) -> const SResFileImage* {
        boost::intrusive_ptr<CColladaResFile> dependency = manager.load(dependencyName, 0);
        if (!dependency) {
            return nullptr;
        }
        addDependency(dependency);
        return &dependency->getImage();
    });
}

CColladaResFile::~CColladaResFile()
{
    // Dependencies that only the cache and this file hold leave the cache.
    for (boost::intrusive_ptr<CColladaResFile>& dependency : m_Dependencies) {
        // A count of 2 is the cache's reference plus this one. Ours goes first, because unload
        // without force keeps a file whose count is still 2. The name is copied since unload may
        // destroy the file that owns the string.
        if (m_Manager != nullptr && dependency->getReferenceCount() == 2) {
            const std::string name = dependency->getName();
            dependency.reset();
            m_Manager->unload(name.c_str(), false);
        }
    }
}

u8* CColladaResFile::getRoot() const
{
    if (!m_Image.Valid) {
        return nullptr;
    }
    return m_Image.resolve(m_Image.readU32(res::layout::HeaderRoot), res::layout::RootSize);
}

u32 CColladaResFile::getRootOffset() const
{
    const u8* root = getRoot();
    return root != nullptr ? static_cast<u32>(root - m_Image.Image.get()) : 0;
}

namespace {

// Block records are updated in place with atomic operations: a record that a
// hostile offset puts off a 4-byte boundary is refused.
bool alignedFields(const u8* fields)
{
    return fields != nullptr && reinterpret_cast<uintptr_t>(fields) % 4 == 0;
}

}  // namespace

u8* CColladaResFile::blockFields(u32 record) const
{
    return record % 4 == 0 ? m_Image.at(record, res::layout::BlockSize) : nullptr;
}

const u32* CColladaResFile::publishBlock(u32 record, std::unique_ptr<u8[]> data, bool kept)
{
    return publishBlockAt(blockFields(record), std::move(data), kept);
}

const u32* CColladaResFile::publishBlock(u32 record, const u32* inlineData, bool kept)
{
    return publish(blockFields(record), {nullptr, inlineData}, kept);
}

const u32* CColladaResFile::publishBlockAt(u8* fields, std::unique_ptr<u8[]> data, bool kept)
{
    // Read before the move: once data has been moved into the slot, get() would give null.
    const u32* words = reinterpret_cast<const u32*>(data.get());
    return publish(fields, {std::move(data), words}, kept);
}

// Stores the slot first, then tries to put its handle into the record; the third slot, for
// example, gets handle 3 and sits at m_Blocks[2]. If another thread wins, its data is returned and
// the bytes passed in are freed, so a caller must go on with the returned pointer, not its own.
const u32* CColladaResFile::publish(u8* fields, SBlockSlot slot, bool kept)
{
    if (!alignedFields(fields)) {
        return nullptr;
    }
    const u32* data = slot.data;
    slot.fields = fields;
    u32 handle = 0;
    {
        std::lock_guard<std::mutex> guard(m_SideLock);
        m_Blocks.push_back(std::move(slot));
        handle = static_cast<u32>(m_Blocks.size());
    }
    std::atomic_ref<u8>(fields[res::layout::BlockKept]).store(kept ? 1 : 0);
    std::atomic_ref<u32> field(*reinterpret_cast<u32*>(fields + res::layout::BlockData));
    // A failed exchange loads the field's value into expected. If the file left 7 there and
    // m_Blocks has 3 slots, ownsSlot refuses 7 and the next round exchanges 7 for the new handle.
    u32 expected = 0;
    while (!field.compare_exchange_strong(expected, handle)) {
        std::lock_guard<std::mutex> guard(m_SideLock);
        if (ownsSlot(fields, expected)) {
            // Another thread published first: its data serves, ours goes.
            m_Blocks[handle - 1] = SBlockSlot{};
            return m_Blocks[expected - 1].data;
        }
        // A handle the record held from the file names nothing: replaced.
    }
    return data;
}

// The caller must hold m_SideLock. The stored fields pointer has to match as well, because a
// number that came with the file may happen to lie within the table and name another record's
// slot.
bool CColladaResFile::ownsSlot(const u8* fields, u32 handle) const
{
    return handle != 0 && handle <= m_Blocks.size() && m_Blocks[handle - 1].fields == fields &&
           m_Blocks[handle - 1].data != nullptr;
}

const u32* CColladaResFile::getBlockData(u32 record) const
{
    return getBlockDataAt(blockFields(record));
}

const u32* CColladaResFile::getBlockDataAt(const u8* fields) const
{
    if (!alignedFields(fields)) {
        return nullptr;
    }
    const u32 handle =
        std::atomic_ref<u32>(*reinterpret_cast<u32*>(const_cast<u8*>(fields) + res::layout::BlockData)).load();
    std::lock_guard<std::mutex> guard(m_SideLock);
    return ownsSlot(fields, handle) ? m_Blocks[handle - 1].data : nullptr;
}

void CColladaResFile::grabBlock(u8* fields)
{
    if (!alignedFields(fields)) {
        return;
    }
    std::lock_guard<std::mutex> guard(m_SideLock);
    ++*reinterpret_cast<s32*>(fields + res::layout::BlockRefCount);
}

void CColladaResFile::dropBlock(u8* fields)
{
    if (!alignedFields(fields)) {
        return;
    }
    // Under the side lock, so that no user grabs the block between the last
    // drop and the freeing of its data.
    std::lock_guard<std::mutex> guard(m_SideLock);
    // A count of 2 falls to 1 and the data stays; from 1 it falls to 0 and the data goes, unless
    // the kept flag is set. A drop without a matching grab finds 0 and changes nothing.
    s32& count = *reinterpret_cast<s32*>(fields + res::layout::BlockRefCount);
    if (count <= 0 || --count > 0 || std::atomic_ref<u8>(fields[res::layout::BlockKept]).load() != 0) {
        return;
    }
    std::atomic_ref<u32> field(*reinterpret_cast<u32*>(fields + res::layout::BlockData));
    const u32 handle = field.load();
    if (ownsSlot(fields, handle)) {
        // With the field at 0 the block reads as absent and can be published again. The emptied
        // slot stays in the table so that other handles keep their meaning.
        field.store(0);
        m_Blocks[handle - 1] = SBlockSlot{};
    }
}

// Moves the bytes out to the caller if there is at most one reference and the slot owns them;
// shared or inline data gives null. The kept flag is not consulted. The count is set to 0, so a
// later dropBlock for the old reference does nothing.
std::unique_ptr<u8[]> CColladaResFile::takeBlockBytesAt(u8* fields)
{
    if (!alignedFields(fields)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(m_SideLock);
    const s32 count = *reinterpret_cast<const s32*>(fields + res::layout::BlockRefCount);
    std::atomic_ref<u32> field(*reinterpret_cast<u32*>(fields + res::layout::BlockData));
    const u32 handle = field.load();
    if (count > 1 || !ownsSlot(fields, handle) || !m_Blocks[handle - 1].owned) {
        return nullptr;
    }
    std::unique_ptr<u8[]> bytes = std::move(m_Blocks[handle - 1].owned);
    m_Blocks[handle - 1] = SBlockSlot{};
    field.store(0);
    *reinterpret_cast<s32*>(fields + res::layout::BlockRefCount) = 0;
    return bytes;
}

u32 CColladaResFile::getPublishedBlockCount() const
{
    std::lock_guard<std::mutex> guard(m_SideLock);
    return static_cast<u32>(
        std::count_if(m_Blocks.begin(), m_Blocks.end(), [](const SBlockSlot& s) { return s.data != nullptr; }));
}

std::pair<CColladaResFile*, u32> CColladaResFile::getLink(u32 field) const
{
    const auto found = m_Links.find(field);
    return found != m_Links.end() ? found->second : std::pair<CColladaResFile*, u32>{nullptr, 0};
}

// A file holding itself would never be freed, and a duplicate entry would raise the count that the
// destructor compares with 2.
void CColladaResFile::addDependency(const boost::intrusive_ptr<CColladaResFile>& other)
{
    if (other && other.get() != this &&
        std::find(m_Dependencies.begin(), m_Dependencies.end(), other) == m_Dependencies.end()) {
        m_Dependencies.push_back(other);
    }
}

u32 CColladaResFile::addBuffer(const boost::intrusive_ptr<video::IBuffer>& buffer)
{
    if (!buffer) {
        return 0;
    }
    const std::lock_guard<std::mutex> lock(m_BufferLock);
    m_Buffers.push_back(buffer);
    return static_cast<u32>(m_Buffers.size());
}

video::IBuffer* CColladaResFile::getBuffer(u32 handle) const
{
    const std::lock_guard<std::mutex> lock(m_BufferLock);
    return handle != 0 && handle <= m_Buffers.size() ? m_Buffers[handle - 1].get() : nullptr;
}

void CColladaResFile::releaseBuffer(u32 handle)
{
    // Declared outside the locked scope, so that a buffer destroyed here goes after m_BufferLock
    // is free. Its slot stays behind as null and later handles do not shift.
    boost::intrusive_ptr<video::IBuffer> released;
    {
        const std::lock_guard<std::mutex> lock(m_BufferLock);
        if (handle != 0 && handle <= m_Buffers.size()) {
            released.swap(m_Buffers[handle - 1]);
        }
    }
}

u32 CColladaResFile::addMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer)
{
    if (!buffer) {
        return 0;
    }
    const std::lock_guard<std::mutex> lock(m_BufferLock);
    m_MeshBuffers.push_back(buffer);
    return static_cast<u32>(m_MeshBuffers.size());
}

scene::CMeshBuffer* CColladaResFile::getMeshBuffer(u32 handle) const
{
    const std::lock_guard<std::mutex> lock(m_BufferLock);
    return handle != 0 && handle <= m_MeshBuffers.size() ? m_MeshBuffers[handle - 1].get() : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CColladaResFile::getBindingMap(u32 record) const
{
    const auto found = m_BindingMaps.find(record);
    return found != m_BindingMaps.end() ? found->second : nullptr;
}

void CColladaResFile::setBindingMap(u32 record, const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
{
    m_BindingMaps[record] = map;
}

}  // namespace tessel::collada
