#include "tessel/collada/CColladaMesh.h"

namespace tessel::collada {

CColladaMesh::CColladaMesh(const CColladaDatabase& database, video::IVideoDriver* /*driver*/, const u8* geometry,
                           const SBufferDescriptor& vertexBuffer, const SBufferDescriptor& indexBuffer, bool sharing,
                           u32 /*reserved*/)
    : m_Database(database),
      m_Geometry(geometry),
      m_VertexBuffer(vertexBuffer),
      m_IndexBuffer(indexBuffer),
      m_Sharing(sharing)
{
}

boost::intrusive_ptr<scene::IMesh> CColladaMesh::clone() const
{
    boost::intrusive_ptr<CColladaMesh> copy(
        new CColladaMesh(m_Database, nullptr, m_Geometry, m_VertexBuffer, m_IndexBuffer, m_Sharing, 0));
    copy->m_Entries = m_Entries;
    copy->m_Box = m_Box;
    return copy;
}

scene::CMeshBuffer* CColladaMesh::getMeshBuffer(u32 index) const
{
    return index < m_Entries.size() ? m_Entries[index].buffer.get() : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CColladaMesh::getMaterial(u32 index) const
{
    return index < m_Entries.size() ? m_Entries[index].material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CColladaMesh::getMaterialVertexAttributeMap(u32 index) const
{
    return index < m_Entries.size() ? m_Entries[index].attributeMap : nullptr;
}

void CColladaMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                               const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
    if (index < m_Entries.size()) {
        m_Entries[index].material = material;
        m_Entries[index].attributeMap = attributeMap;
    }
}

void CColladaMesh::getTransformedBoundingBox(core::aabbox3df& out, const core::matrix4& matrix) const
{
    out = m_Box;
    matrix.transformBoxEx(out);
}

void CColladaMesh::addMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer)
{
    if (buffer) {
        m_Entries.push_back({buffer, nullptr, nullptr});
    }
}

}  // namespace tessel::collada
