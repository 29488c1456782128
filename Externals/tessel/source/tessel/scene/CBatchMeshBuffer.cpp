/*
 * Keeps one vertex and one index buffer of given byte capacity for batched geometry and points the
 * mesh buffer's streams at them. The constructor makes and binds both, falling back to plain
 * memory when binding yields no storage. Vertex streams are then added one at a time and
 * remembered by index, so that setting the stride and clearing touch just those slots. The stride
 * has to be set after the streams are added, because it is written into the streams known at that
 * moment.
 */
#include "tessel/scene/CBatchMeshBuffer.h"

#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "tessel/video/SIndexStream.h"
#include "zkf/core/Assert.h"

namespace tessel::scene {

namespace {

// The index stream a batch starts with: no indices yet, triangles.
video::SIndexStream emptyTriangleStream()
{
    return video::SIndexStream(nullptr, 0, 0, 0, 0, video::EIT_NONE, 6);
}

// Bytes per index: 600 bytes of 16-bit indices hold 300 of them. Whatever is neither 8 nor 16 bit
// counts as 4 bytes.
u32 indexSizeOf(u16 indexType)
{
    switch (indexType) {
    case video::EIT_8BIT:
        return 1;
    case video::EIT_16BIT:
        return 2;
    default:
        return 4;
    }
}

// The bind flags and extra word batch buffers are bound with.
constexpr u32 kBatchBindFlags = 6;

}  // namespace

CBatchMeshBuffer::CBatchMeshBuffer(u32 vertexCapacity, u32 indexCapacity, video::IVideoDriver* driver, u8 usage,
                                   u32 attributeMask, u16 indexType)
    : CMeshBuffer(attributeMask, emptyTriangleStream(), 1),
      m_vertexCapacity(vertexCapacity),
      m_indexCapacity(indexCapacity),
      m_indexSize(indexSizeOf(indexType))
{
    m_vertexBuffer = createBatchBuffer(driver, video::EBT_VERTEX, usage, vertexCapacity);
    m_indexBuffer = createBatchBuffer(driver, video::EBT_INDEX, usage, indexCapacity);
    // The base class got an empty stream because the index buffer did not exist yet; its buffer
    // and type are filled in here.
    video::SIndexStream& indices = getIndexStream();
    indices.Buffer = m_indexBuffer;
    indices.IndexType = indexType;
}

CBatchMeshBuffer::~CBatchMeshBuffer()
{
    resetPending();
}

boost::intrusive_ptr<video::IBuffer> CBatchMeshBuffer::createBatchBuffer(video::IVideoDriver* driver, u16 type,
                                                                         u8 usage, u32 capacity)
{
    if (driver == nullptr) {
        ZKF_ASSERT_MSG(false, "batch mesh buffer made without a driver");
        return nullptr;
    }
    boost::intrusive_ptr<video::IBuffer> buffer =
        driver->createBuffer(video::SBufferDesc(type, usage, capacity, nullptr, true, 1));
    if (!buffer) {
        ZKF_ASSERT_MSG(false, "the driver made no batch buffer of %u bytes", capacity);
        return nullptr;
    }
    buffer->bind(kBatchBindFlags, 0);
    // Binding gave no storage, so the buffer gets heap memory and is bound again. A capacity of 0
    // is left alone, as it needs none. One fallback, for either buffer, sets the flag.
    if (!buffer->isBound() && capacity != 0) {
        buffer->reset(capacity, new u8[capacity], true);
        buffer->bind(kBatchBindFlags, 0);
        m_clientMemory = true;
    }
    return buffer;
}

void CBatchMeshBuffer::addStream(u32 index, u32 offset, u16 componentType, u16 componentCount)
{
    video::CVertexStreams* streams = getVertexStreams();
    if (streams == nullptr) {
        return;
    }
    if (streams->setStream(index, video::SVertexStream(m_vertexBuffer, offset, componentType, componentCount, 0),
                           false)) {
        m_streamsInUse.push_back(static_cast<u8>(index));
    }
}

void CBatchMeshBuffer::clear()
{
    resetPending();
    VertexBytesUsed = 0;
    IndexBytesUsed = 0;
    video::CVertexStreams* streams = getVertexStreams();
    if (streams != nullptr) {
        // Drops each stream's reference to the vertex buffer; m_vertexBuffer itself stays for the
        // next batch. The list is emptied afterwards because this loop reads it.
        for (u8 index : m_streamsInUse) {
            streams->getStreams()[index].Buffer.reset();
            streams->updateSingleBufferFlag(false);
        }
    }
    m_streamsInUse.clear();
}

void CBatchMeshBuffer::setVertexStride(u16 stride)
{
    video::CVertexStreams* streams = getVertexStreams();
    if (streams != nullptr) {
        for (u8 index : m_streamsInUse) {
            streams->getStreams()[index].Stride = stride;
        }
    }
    VertexStride = stride;
}

}  // namespace tessel::scene
