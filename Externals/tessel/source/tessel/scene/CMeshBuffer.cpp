#include "tessel/scene/CMeshBuffer.h"

#include "tessel/scene/IMeshBufferListener.h"
#include "tessel/video/CMaterial.h"

namespace tessel::scene {

CMeshBuffer::CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& vertexStreams,
                         const video::SIndexStream& indexStream, u8 flag)
    : m_vertexStreams(vertexStreams), m_indexStream(indexStream), m_flag(flag)
{
}

CMeshBuffer::CMeshBuffer(u32 attributeMask, const video::SIndexStream& indexStream, u8 flag)
    : m_indexStream(indexStream), m_flag(flag)
{
    video::createVertexStreams(m_vertexStreams, attributeMask);
}

CMeshBuffer::~CMeshBuffer() = default;

void CMeshBuffer::onPreDelete()
{
    if (m_listener != nullptr) {
        m_listener->onMeshBufferDeleted(this);
    }
}

void CMeshBuffer::setMaterial(const boost::intrusive_ptr<video::CMaterial>& material)
{
    m_material = material;
}

}  // namespace tessel::scene
