#include "tessel/collada/CColladaMesh.h"

#include <cstring>

#include "tessel/collada/res/ResLayout.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "tessel/core/loadBytes.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::collada {

namespace {

namespace lay = res::layout;

// The buffer of the nested block at `offset` of the mesh data, made once per
// file: its handle goes into `handleField` of the data, where every mesh of
// the geometry finds it.
void ensureBuffer(CColladaResFile& file, video::IVideoDriver* driver, u8* data, u32 size, u32 offset, u32 handleField,
                  u16 type)
{
    if (core::loadBytes<u32>(data + handleField) != 0) {
        return;
    }
    const u8* fields = res::onDemandBlock::nestedFields(reinterpret_cast<const u32*>(data), size, offset);
    const u32* bytes = fields != nullptr ? file.getBlockDataAt(fields) : nullptr;
    if (bytes == nullptr) {
        return;
    }
    const u32 length = res::onDemandBlock::unpackedSize(fields);
    auto* copy = new u8[length];
    std::memcpy(copy, bytes, length);
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::SBufferDesc(type, video::EBU_STATIC, length, copy));
    if (!buffer) {
        return;
    }
    const u32 handle = file.addBuffer(buffer);
    std::memcpy(data + handleField, &handle, 4);
}

}  // namespace

CColladaMesh::CColladaMesh(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* geometry,
                           const SBufferDescriptor& vertexBuffer, const SBufferDescriptor& indexBuffer, bool sharing,
                           u32 /*reserved*/)
    : CMeshBase(core::aabbox3df(0, 0, 0, 0, 0, 0)),
      m_Database(database),
      m_Geometry(geometry),
      m_VertexBuffer(vertexBuffer),
      m_IndexBuffer(indexBuffer),
      m_Sharing(sharing)
{
    // One mesh buffer per primitive group of the geometry's mesh data, when
    // that data was read with the file and there is a driver to hold it.
    CColladaResFile* file = database.getResFile().get();
    const u8* block = geometry != nullptr ? database.getSelfRelative(geometry + 12, lay::BlockSize) : nullptr;
    if (driver == nullptr || file == nullptr || block == nullptr) {
        return;
    }
    const u32 record = database.getOffset(block);
    const u32* words = res::onDemandBlock::get(*file, record);
    if (words == nullptr) {
        return;
    }
    u8* data = reinterpret_cast<u8*>(const_cast<u32*>(words));
    const u32 size = res::onDemandBlock::unpackedSize(file->blockFields(record));
    if (size < lay::MeshParts + 8) {
        return;
    }
    ensureBuffer(*file, driver, data, size, lay::MeshInnerBlock, lay::MeshVertexBuffer, video::EBT_VERTEX);
    const u32 groups = core::loadBytes<u32>(data + lay::MeshParts);
    const u32 first = core::loadBytes<u32>(data + lay::MeshParts + 4);
    for (u32 g = 0; g < groups; ++g) {
        const u64 part = lay::MeshParts + 4 + static_cast<u64>(first) + static_cast<u64>(g) * lay::MeshPartSize;
        if (part + lay::MeshPartSize > size) {
            break;
        }
        ensureBuffer(*file, driver, data, size, static_cast<u32>(part) + lay::MeshPartBlock,
                     static_cast<u32>(part) + lay::MeshPartIndexBuffer, video::EBT_INDEX);
        addMeshBuffer(new scene::CMeshBuffer(*file, data, size, g, 0));
    }
    if (size >= lay::MeshBox + 24) {
        setBoundingBox(core::aabbox3df(
            core::loadBytes<f32>(data + lay::MeshBox), core::loadBytes<f32>(data + lay::MeshBox + 4),
            core::loadBytes<f32>(data + lay::MeshBox + 8), core::loadBytes<f32>(data + lay::MeshBox + 12),
            core::loadBytes<f32>(data + lay::MeshBox + 16), core::loadBytes<f32>(data + lay::MeshBox + 20)));
    }
}

boost::intrusive_ptr<scene::IMesh> CColladaMesh::clone() const
{
    boost::intrusive_ptr<CColladaMesh> copy(
        new CColladaMesh(m_Database, nullptr, m_Geometry, m_VertexBuffer, m_IndexBuffer, m_Sharing, 0));
    copy->copyEntriesFrom(*this);
    return copy;
}

void CColladaMesh::addMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer)
{
    appendEntry(buffer, nullptr, nullptr);
}

}  // namespace tessel::collada
