#include "tessel/scene/CMeshBuffer.h"

#include "tessel/scene/IMeshBufferListener.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/IDrawCache.h"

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

CMeshBuffer::~CMeshBuffer()
{
    if (m_ownsDrawCache) {
        delete m_drawCache;
    }
}

void CMeshBuffer::onPreDelete()
{
    if (m_listener != nullptr) {
        m_listener->onMeshBufferDeleted(this);
    }
    if (m_drawCache != nullptr) {
        m_drawCache->releaseResources();
    }
}

boost::intrusive_ptr<CMeshBuffer> CMeshBuffer::clone() const
{
    boost::intrusive_ptr<video::CVertexStreams> streams = m_vertexStreams ? m_vertexStreams->clone() : nullptr;
    return new CMeshBuffer(streams, m_indexStream, m_flag);
}

void CMeshBuffer::setDrawCache(video::IDrawCache* cache)
{
    if (cache == m_drawCache) {
        return;
    }
    if (m_ownsDrawCache) {
        delete m_drawCache;
    }
    m_drawCache = cache;
    m_ownsDrawCache = true;
}

void CMeshBuffer::setMaterial(const boost::intrusive_ptr<video::CMaterial>& material)
{
    m_material = material;
}

}  // namespace tessel::scene
