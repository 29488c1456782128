#include "tessel/collada/CColladaMesh.h"

namespace tessel::collada {

CColladaMesh::CColladaMesh(const CColladaDatabase& database, video::IVideoDriver* /*driver*/, const u8* geometry,
                           const SBufferDescriptor& vertexBuffer, const SBufferDescriptor& indexBuffer, bool sharing,
                           u32 /*reserved*/)
    : CMeshBase(core::aabbox3df(0, 0, 0, 0, 0, 0)),
      m_Database(database),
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
    copy->copyEntriesFrom(*this);
    return copy;
}

void CColladaMesh::addMeshBuffer(const boost::intrusive_ptr<scene::CMeshBuffer>& buffer)
{
    appendEntry(buffer, nullptr, nullptr);
}

}  // namespace tessel::collada
