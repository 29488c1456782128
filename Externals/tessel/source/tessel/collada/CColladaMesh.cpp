#include "tessel/collada/CColladaMesh.h"

#include <atomic>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

#include "tessel/collada/CColladaOnDemandReader.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/core/EngineStatics.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "zkf/core/Assert.h"
#include "zkf/core/Mutex.h"

// The two creation-on-first-instance reports keep the positions the
// developer tools list them by, whatever edits this file sees.
#define TESSEL_COLLADA_MESH_REPORT(line, text)                                                       \
    do {                                                                                             \
        static std::atomic<bool> colladaMeshNeverAgain_{false};                                      \
        if (!colladaMeshNeverAgain_.load(std::memory_order_relaxed) && ::zkf::AreAssertsEnabled()) { \
            ::zkf::detail::OnAssertResult(::zkf::Assert(kColladaMeshSource, line, "%s", text),       \
                                          colladaMeshNeverAgain_);                                   \
        }                                                                                            \
    } while (0)

namespace tessel::collada {

namespace {

namespace geolay = res::layout;

constexpr const char* kColladaMeshSource = "source/tessel/collada/CColladaMesh";

const core::aabbox3df kEmptyMeshBox(core::vector3df(std::numeric_limits<f32>::max()),
                                    core::vector3df(-std::numeric_limits<f32>::max()));

// The five per-source arrays of a geometry block: count at `field - 4`,
// self-relative first element at `field`, one word per source.
constexpr u32 kGeoSourceArrays[] = {geolay::MeshStrides, geolay::MeshInputOffsets, geolay::MeshValueTypes,
                                    geolay::MeshComponentCounts, geolay::MeshDecodes};

// Offsets of the source-index bytes of a primitive group; lists of four end
// at their first negative entry, as the mesh buffer reads them.
struct SGeoInputList {
    u32 offset;
    u32 length;
};
constexpr SGeoInputList kGeoInputLists[] = {
    {geolay::MeshPartPosition, 1},   {geolay::MeshPartNormal, 1},      {geolay::MeshPartColors, 1},
    {geolay::MeshPartColors + 1, 1}, {geolay::MeshPartTexCoords, 4},   {geolay::MeshPartBinormals, 4},
    {geolay::MeshPartTangents, 4},   {geolay::MeshPartSkinWeights, 1}, {geolay::MeshPartSkinIndices, 1},
};

constexpr u32 kGeoPrimitiveKinds = 5;

u32 geoWord(const u8* data, u32 at)
{
    return core::loadBytes<u32>(data + at);
}

std::atomic_ref<u32> geoHandle(const u8* data, u32 at)
{
    return std::atomic_ref<u32>(*reinterpret_cast<u32*>(const_cast<u8*>(data) + at));
}

// The data offset the self-relative field at `field` names for `bytes`
// bytes, or 0 when that range is not inside the `size` bytes of the block.
u32 geoTarget(const u8* data, u32 size, u32 field, u64 bytes)
{
    if (static_cast<u64>(field) + 4 > size) {
        return 0;
    }
    const s64 at = static_cast<s64>(field) + static_cast<s32>(geoWord(data, field));
    if (at <= 0 || at % 4 != 0 || static_cast<u64>(at) + bytes > size) {
        return 0;
    }
    return static_cast<u32>(at);
}

// The data offset of the primitive-group records, or 0 without groups or
// with an array that is not inside the block.
u32 geoGroups(const u8* data, u32 size, u32& count)
{
    count = geoWord(data, geolay::MeshParts);
    return count == 0 ? 0
                      : geoTarget(data, size, geolay::MeshParts + 4, static_cast<u64>(count) * geolay::MeshPartSize);
}

// Why the geometry block of `size` bytes at `data` cannot be drawn from, or
// null when every field the meshes and their buffers read is inside it.
const char* geoCheckBlock(const u8* data, u32 size)
{
    if (size < geolay::MeshHeaderSize) {
        return "the geometry block is shorter than its header";
    }
    u32 counts[ZKF_ASIZEOF(kGeoSourceArrays)];
    u32 firsts[ZKF_ASIZEOF(kGeoSourceArrays)];
    for (u32 a = 0; a < ZKF_ASIZEOF(kGeoSourceArrays); ++a) {
        counts[a] = geoWord(data, kGeoSourceArrays[a] - 4);
        firsts[a] = counts[a] == 0 ? 0 : geoTarget(data, size, kGeoSourceArrays[a], 4ull * counts[a]);
        if (counts[a] != 0 && firsts[a] == 0) {
            return "a vertex source array lies outside the geometry block";
        }
    }
    u32 groupCount = 0;
    const u32 groups = geoGroups(data, size, groupCount);
    if (groupCount != 0 && groups == 0) {
        return "the primitive groups lie outside the geometry block";
    }
    if (groupCount == 0) {
        return nullptr;
    }
    const u8* vertexFields =
        res::onDemandBlock::nestedFields(reinterpret_cast<const u32*>(data), size, geolay::MeshInnerBlock);
    const u64 vertexBytes = res::onDemandBlock::unpackedSize(vertexFields);
    if (vertexBytes == 0) {
        return "the vertex data of the geometry is missing";
    }
    for (u32 g = 0; g < groupCount; ++g) {
        const u32 at = groups + g * geolay::MeshPartSize;
        const u8* group = data + at;
        if (geoWord(group, geolay::MeshPartKind) >= kGeoPrimitiveKinds) {
            return "a primitive group has an unknown primitive type";
        }
        const u32 smallest = geoWord(group, geolay::MeshPartSmallest);
        const u32 largest = geoWord(group, geolay::MeshPartLargest);
        if (largest < smallest) {
            return "a primitive group's vertex range is reversed";
        }
        for (const SGeoInputList& list : kGeoInputLists) {
            for (u32 k = 0; k < list.length; ++k) {
                const auto number = static_cast<s8>(group[list.offset + k]);
                if (number < 0) {
                    break;
                }
                const auto source = static_cast<u32>(number);
                for (u32 a = 0; a < ZKF_ASIZEOF(kGeoSourceArrays); ++a) {
                    if (source >= counts[a]) {
                        return "a primitive group names a vertex source past the source count";
                    }
                }
                const u32 stride = geoWord(data, firsts[0] + 4 * source);
                const u32 offset = geoWord(data, firsts[1] + 4 * source);
                const u32 componentSize = video::getComponentTypeSize(geoWord(data, firsts[2] + 4 * source));
                const u32 components = geoWord(data, firsts[3] + 4 * source);
                if (stride == 0 || stride > 0xFFFF) {
                    return "a vertex source has a stride of 0 or past 65535";
                }
                if (componentSize == 0 || components == 0 || components > 4) {
                    return "a vertex source has an unknown component type or count";
                }
                const u64 end =
                    offset + static_cast<u64>(stride) * largest + static_cast<u64>(components) * componentSize;
                if (end > vertexBytes) {
                    return "a primitive group's vertex range lies past the vertex data";
                }
            }
        }
        const u8* indexFields =
            res::onDemandBlock::nestedFields(reinterpret_cast<const u32*>(data), size, at + geolay::MeshPartBlock);
        const u64 indexBytes = res::onDemandBlock::unpackedSize(indexFields);
        const u64 vertexCount = static_cast<u64>(largest) - smallest + 1;
        const u64 width = vertexCount <= 0xFFFF ? 2 : 4;
        const u64 indexCount = geoWord(group, geolay::MeshPartIndexCount);
        if (indexCount * width > indexBytes) {
            return "a primitive group's indices lie past its index data";
        }
    }
    return nullptr;
}

// The bytes of the nested block at `fields`, for a buffer to own: moved out
// of the block when the caller's reference is the last one, else copied
// (another holder still reads them, and a buffer without contents would
// draw garbage). `loaded` is the block's data, which the caller holds.
std::unique_ptr<u8[]> geoTakeBytes(CColladaResFile& file, u8* fields, const u32* loaded, u32 size)
{
    std::unique_ptr<u8[]> bytes = file.takeBlockBytesAt(fields);
    if (bytes) {
        return bytes;
    }
    bytes.reset(new u8[size]);
    std::memcpy(bytes.get(), loaded, size);
    file.dropBlock(fields);
    return bytes;
}

// Loads the nested block at `offset` of the geometry block and makes the
// buffer of `type` from its bytes; 0 when the data cannot be read or the
// driver makes no buffer.
u32 geoCreateBuffer(CColladaResFile& file, video::IVideoDriver* driver, const u8* block, u32 blockSize, u32 offset,
                    u16 type, const SBufferDescriptor& descriptor, CColladaOnDemandReader& reader)
{
    u8* fields = res::onDemandBlock::nestedFields(reinterpret_cast<const u32*>(block), blockSize, offset);
    const u32 size = res::onDemandBlock::unpackedSize(fields);
    if (fields == nullptr || size == 0) {
        return 0;
    }
    // Counted first, so that no other user frees the data under us.
    file.grabBlock(fields);
    const u32* loaded = res::onDemandBlock::loadAt(file, fields, reader, true);
    if (loaded == nullptr) {
        file.dropBlock(fields);
        return 0;
    }
    std::unique_ptr<u8[]> bytes = geoTakeBytes(file, fields, loaded, size);
    video::SBufferDesc desc(type, static_cast<u8>(descriptor.usage), size, bytes.get(), true, 1);
    boost::intrusive_ptr<video::IBuffer> buffer = driver != nullptr ? driver->createBuffer(desc) : nullptr;
    if (!buffer) {
        return 0;
    }
    // The buffer owns the bytes from here on.
    bytes.release();
    if (descriptor.bindOnCreation) {
        buffer->bind(descriptor.bindFlags, 0);
    }
    return file.addBuffer(buffer);
}

}  // namespace

CColladaMesh::CColladaMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* geometry,
                           const SBufferDescriptor& vertexBuffer, const SBufferDescriptor& indexBuffer, bool sharing,
                           u32 extra)
    : IColladaMesh(kEmptyMeshBox),
      m_Database(database),
      m_Geometry(geometry),
      m_VertexBuffer(vertexBuffer),
      m_IndexBuffer(indexBuffer),
      m_Sharing(sharing)
{
    if (geometry != nullptr) {
        setName(database.getId(geometry));
    }
    CColladaResFile* file = database.getResFile().get();
    u8* fields =
        geometry != nullptr && file != nullptr ? database.getSelfRelative(geometry + 12, geolay::BlockSize) : nullptr;
    if (fields == nullptr) {
        // A geometry without mesh data: an empty mesh.
        return;
    }
    // The reference this mesh keeps, taken before anything is read.
    file->grabBlock(fields);
    const auto ready = [&] { return std::atomic_ref<u8>(fields[geolay::BlockKept]).load(std::memory_order_acquire); };
    const u32* data = file->getBlockDataAt(fields);
    bool created = false;
    if (data == nullptr || ready() == 0) {
        zkf::Mutex::ScopedLock lock(core::getGeometryCreationMutex());
        if (file->getBlockDataAt(fields) == nullptr || ready() == 0) {
            created = true;
            m_Valid = createOnFirstInstance(*file, fields, driver, extra);
        }
        data = file->getBlockDataAt(fields);
    }
    if (!m_Valid || data == nullptr) {
        m_Valid = false;
        file->dropBlock(fields);
        return;
    }
    const u32 size = res::onDemandBlock::unpackedSize(fields);
    if (!created) {
        takeFromCompleteBlock(*file, reinterpret_cast<const u8*>(data), size, extra);
    }
    m_GeometryBlock = res::onDemandPointer(file, fields);
    const auto* bytes = reinterpret_cast<const u8*>(data);
    setBoundingBox(core::aabbox3df(
        core::loadBytes<f32>(bytes + geolay::MeshBox), core::loadBytes<f32>(bytes + geolay::MeshBox + 4),
        core::loadBytes<f32>(bytes + geolay::MeshBox + 8), core::loadBytes<f32>(bytes + geolay::MeshBox + 12),
        core::loadBytes<f32>(bytes + geolay::MeshBox + 16), core::loadBytes<f32>(bytes + geolay::MeshBox + 20)));
}

bool CColladaMesh::createOnFirstInstance(CColladaResFile& file, u8* blockFields, video::IVideoDriver* driver, u32 extra)
{
    std::optional<CColladaOnDemandReader> reader;
    const u32* words = file.getBlockDataAt(blockFields);
    if (words == nullptr) {
        reader.emplace(&file);
        // Not ready yet: the ready byte is written once the buffers exist.
        words = res::onDemandBlock::loadAt(file, blockFields, *reader, false);
    }
    const char* name = getName();
    if (words == nullptr) {
        os::Printer::logf(ELL_ERROR, "database %s: the geometry block of \"%s\" cannot be read",
                          m_Database.getFileName(), name);
        return false;
    }
    const auto* data = reinterpret_cast<const u8*>(words);
    const u32 size = res::onDemandBlock::unpackedSize(blockFields);
    if (const char* problem = geoCheckBlock(data, size)) {
        os::Printer::logf(ELL_ERROR, "database %s: geometry \"%s\" builds no mesh: %s", m_Database.getFileName(), name,
                          problem);
        return false;
    }
    if (driver == nullptr) {
        os::Printer::logf(ELL_ERROR, "database %s: geometry \"%s\" needs a video driver for its buffers",
                          m_Database.getFileName(), name);
        return false;
    }
    if (!reader) {
        reader.emplace(&file);
    }
    u32 groupCount = 0;
    const u32 groups = geoGroups(data, size, groupCount);

    if (geoHandle(data, geolay::MeshVertexBuffer).load() != 0) {
        TESSEL_COLLADA_MESH_REPORT(57, "logic error in vertex buffer creation: creation on first instance expected");
    }
    // A geometry without groups may come without vertex data: then there is
    // no vertex buffer to make.
    const u32 vertexHandle =
        geoCreateBuffer(file, driver, data, size, geolay::MeshInnerBlock, video::EBT_VERTEX, m_VertexBuffer, *reader);
    geoHandle(data, geolay::MeshVertexBuffer).store(vertexHandle);

    for (u32 g = 0; g < groupCount; ++g) {
        const u32 at = groups + g * geolay::MeshPartSize;
        if (geoHandle(data, at + geolay::MeshPartIndexBuffer).load() != 0) {
            TESSEL_COLLADA_MESH_REPORT(82, "logic error in index buffer creation: creation on first instance expected");
        }
        const u32 indexHandle = geoCreateBuffer(file, driver, data, size, at + geolay::MeshPartBlock, video::EBT_INDEX,
                                                m_IndexBuffer, *reader);
        geoHandle(data, at + geolay::MeshPartIndexBuffer).store(indexHandle);
        boost::intrusive_ptr<scene::CMeshBuffer> buffer(new scene::CMeshBuffer(file, data, size, g, extra));
        if (m_Sharing) {
            geoHandle(data, at + geolay::MeshPartKeptBuffer).store(file.addMeshBuffer(buffer));
        }
        addMeshBuffer(buffer);
    }
    // Last: the meshes that test the byte without the lock find every
    // buffer in place.
    std::atomic_ref<u8>(blockFields[geolay::BlockKept]).store(1, std::memory_order_release);
    return true;
}

void CColladaMesh::takeFromCompleteBlock(CColladaResFile& file, const u8* data, u32 size, u32 extra)
{
    u32 groupCount = 0;
    const u32 groups = geoGroups(data, size, groupCount);
    if (groupCount == 0 || groups == 0) {
        return;
    }
    const auto kept = [&](u32 g) {
        return geoHandle(data, groups + g * geolay::MeshPartSize + geolay::MeshPartKeptBuffer);
    };
    if (!m_Sharing) {
        // Mesh buffers of this mesh alone, over the geometry's hardware
        // buffers.
        for (u32 g = 0; g < groupCount; ++g) {
            addMeshBuffer(new scene::CMeshBuffer(file, data, size, g, extra));
        }
        return;
    }
    if (kept(groupCount - 1).load(std::memory_order_acquire) == 0) {
        // The first mesh did not share: the first sharing one keeps its
        // buffers for the others.
        zkf::Mutex::ScopedLock lock(core::getGeometryCreationMutex());
        if (kept(0).load() == 0) {
            for (u32 g = 0; g < groupCount; ++g) {
                boost::intrusive_ptr<scene::CMeshBuffer> buffer(new scene::CMeshBuffer(file, data, size, g, extra));
                kept(g).store(file.addMeshBuffer(buffer), std::memory_order_release);
                addMeshBuffer(buffer);
            }
            return;
        }
    }
    for (u32 g = 0; g < groupCount; ++g) {
        addMeshBuffer(file.getMeshBuffer(kept(g).load(std::memory_order_acquire)));
    }
}

CColladaMesh::CColladaMesh(const CColladaMesh& source, SCloneTag)
    : IColladaMesh(source.getBoundingBox()),
      m_Database(source.m_Database),
      m_Geometry(source.m_Geometry),
      m_VertexBuffer(source.m_VertexBuffer),
      m_IndexBuffer(source.m_IndexBuffer),
      m_Sharing(source.m_Sharing),
      m_Valid(source.m_Valid)
{
    copyEntriesFrom(source);
}

CColladaMesh::~CColladaMesh()
{
    // The block first, then the buffers and materials, then the database
    // (a member) that keeps the file loaded.
    m_GeometryBlock.release();
    m_entries.clear();
}

boost::intrusive_ptr<scene::IMesh> CColladaMesh::clone() const
{
    return new CColladaMesh(*this, SCloneTag{});
}

const u8* CColladaMesh::getGeometryData() const
{
    return m_GeometryBlock.isSet() ? reinterpret_cast<const u8*>(m_GeometryBlock.get()) : nullptr;
}

void CColladaMesh::addMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer)
{
    appendEntry(buffer, nullptr, nullptr);
}

}  // namespace tessel::collada
