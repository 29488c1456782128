#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/video/IBuffer.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::scene {

// A mesh buffer that owns one vertex buffer and one index buffer of fixed
// capacity; a batch builder lays streams into them at chosen offsets, fills
// them and empties them with clear after each batch. The driver keeps two
// for its dynamic batching.
class CBatchMeshBuffer : public CMeshBuffer {
public:
    // Buffers of `usage` and the given capacities in bytes. A buffer that
    // cannot be bound runs on owned client data of its full capacity
    // (always so for usage None); a capacity of 0 leaves it without any.
    CBatchMeshBuffer(u32 vertexCapacity, u32 indexCapacity, video::IVideoDriver* driver, u8 usage, u32 attributeMask,
                     u16 indexType);
    ~CBatchMeshBuffer() override;

    // Entry `index` of the vertex streams reads the vertex buffer at
    // `offset` with stride 0 (the builder sets the stride); clear releases
    // it again.
    void addStream(u32 index, u32 offset, u16 componentType, u16 componentCount);
    // Empties the batch: no bytes used, and the entries addStream set lose
    // their buffer (keeping offset, type, count and stride).
    void clear();
    // Every entry addStream set, in order, reads with `stride`, which also
    // becomes VertexStride (also when there is none).
    void setVertexStride(u16 stride);
    // No bytes used; the layout stays for the next batch.
    void resetUsage()
    {
        VertexBytesUsed = 0;
        IndexBytesUsed = 0;
    }

    u32 getVertexCapacity() const { return m_vertexCapacity; }
    u32 getIndexCapacity() const { return m_indexCapacity; }
    // Bytes per index of the index type: 1, 2 or 4.
    u32 getIndexSize() const { return m_indexSize; }
    bool usesClientMemory() const { return m_clientMemory; }
    const video::IBuffer* getVertexBuffer() const { return m_vertexBuffer.get(); }
    const video::IBuffer* getIndexBuffer() const { return m_indexBuffer.get(); }
    video::IBuffer* getVertexBuffer() { return m_vertexBuffer.get(); }
    video::IBuffer* getIndexBuffer() { return m_indexBuffer.get(); }
    const std::vector<u8>& getStreamsInUse() const { return m_streamsInUse; }

    // Filled by the batch builder.
    u32 VertexBytesUsed = 0;
    u32 IndexBytesUsed = 0;
    // Bytes per vertex; 1 until the builder sets it.
    u32 VertexStride = 1;

    // Two words the driver's batch drawing keeps; both go back to 0 when the
    // first is set and the batch is cleared or drawn.
    void setPending(u32 first, u32 second)
    {
        m_pending[0] = first;
        m_pending[1] = second;
    }
    u32 getPending(u32 word) const { return word < 2 ? m_pending[word] : 0; }
    void resetPending()
    {
        if (m_pending[0] != 0) {
            m_pending[0] = 0;
            m_pending[1] = 0;
        }
    }

private:
    boost::intrusive_ptr<video::IBuffer> createBatchBuffer(video::IVideoDriver* driver, u16 type, u8 usage,
                                                           u32 capacity);

    u32 m_vertexCapacity;
    u32 m_indexCapacity;
    u32 m_indexSize;
    u32 m_pending[2] = {0, 0};
    boost::intrusive_ptr<video::IBuffer> m_vertexBuffer;
    boost::intrusive_ptr<video::IBuffer> m_indexBuffer;
    bool m_clientMemory = false;
    std::vector<u8> m_streamsInUse;
};

}  // namespace tessel::scene

namespace tessel::video {
// The name the video driver's dynamic batching knows its ring buffers by.
using CDynamicBatchMeshBuffer = scene::CBatchMeshBuffer;
}  // namespace tessel::video
