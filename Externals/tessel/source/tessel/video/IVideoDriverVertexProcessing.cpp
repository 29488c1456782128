/*
 * Supplies vertex streams with buffers for processed vertices, in one of two ways chosen by a
 * mode. Mode 1 hands the work to a vertex processor; mode 0 takes a buffer from m_bufferPool,
 * points it at process heap memory and attaches it to the streams. A mode 0 acquire that attached
 * a buffer needs a release with the same mode and attribute mask, which frees the memory and
 * returns the buffer to the pool.
 */
#include "tessel/core/ProcessBuffer.h"
#include "tessel/video/CVertexProcessor.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::video {

namespace {

constexpr u8 kScratchUsageNone = 4;

}  // namespace

boost::intrusive_ptr<IBuffer> IVideoDriver::createScratchBuffer()
{
    return createBuffer(SBufferDesc(EBT_VERTEX, kScratchUsageNone, 0, nullptr, true, 1));
}

boost::intrusive_ptr<CVertexProcessor> IVideoDriver::createVertexProcessor()
{
    return new CVertexProcessor(this);
}

u32 IVideoDriver::processVertices(u32 vertexCount, u32 attributeMask, CVertexStreams* streams,
                                  boost::intrusive_ptr<CVertexProcessor>& processor, u8 usage, u8 hostBufferCount,
                                  bool keepClientData)
{
    // The new processor is stored through the caller's reference, so later calls with the same
    // pointer reuse it.
    if (!processor) {
        processor = createVertexProcessor();
    }
    return processor->prepare(vertexCount, attributeMask, streams, usage, hostBufferCount, keepClientData);
}

u32 IVideoDriver::acquireProcessedBuffer(u32 mode, u32 first, u32 last, u32 attributeMask, CVertexStreams& streams,
                                         boost::intrusive_ptr<CVertexProcessor>& processor)
{
    // The last index is exclusive: 10 to 14 gives 4 vertices. A reversed range gives 0 instead of
    // wrapping around.
    const u32 count = last > first ? last - first : 0;
    if (mode == 1) {
        if (!processor) {
            processor = createVertexProcessor();
        }
        return processor->bindTo(count, attributeMask, &streams);
    }
    if (mode != 0) {
        return CVertexProcessor::EVPR_DONE;
    }
    if (processor && processor->getBuffer() && processor->getBuffer()->getSize() != 0) {
        return CVertexProcessor::EVPR_NO_BUFFER;
    }
    // A new buffer goes into the pool first and leaves it only after a successful attach, so the
    // failure exits below keep it for the next call.
    if (m_bufferPool.empty()) {
        boost::intrusive_ptr<IBuffer> made = createScratchBuffer();
        if (!made) {
            return CVertexProcessor::EVPR_FAILED;
        }
        m_bufferPool.push_back(made);
    }
    if (attributeMask == 0 || count == 0) {
        return CVertexProcessor::EVPR_FAILED;
    }
    const boost::intrusive_ptr<IBuffer> buffer = m_bufferPool.back();
    const u16 stride = CVertexProcessor::computeInterleavedLayout(attributeMask, streams);
    void* scratch = core::allocProcessBuffer(static_cast<size_t>(count) * stride);
    if (scratch == nullptr) {
        return CVertexProcessor::EVPR_FAILED;
    }
    // The heap keeps the memory: the buffer only points at it until the
    // release gives it back.
    buffer->reset(count * stride, scratch, false);
    CVertexProcessor::attachBuffer(buffer, stride, 0, attributeMask, streams);
    m_bufferPool.pop_back();
    return CVertexProcessor::EVPR_DONE;
}

void IVideoDriver::releaseProcessedBuffer(u32 mode, CVertexStreams& streams, u32 attributeMask,
                                          CVertexProcessor* processor)
{
    if (mode == 1) {
        if (processor != nullptr) {
            processor->detachFrom(&streams, attributeMask);
        }
        return;
    }
    if (mode != 0 || attributeMask == 0) {
        return;
    }
    boost::intrusive_ptr<IBuffer> buffer = CVertexProcessor::detachBuffer(attributeMask, streams);
    if (!buffer) {
        return;
    }
    // The pointer must be fetched before the reset clears it, and the reset comes before the free
    // so that the buffer never points at released memory.
    void* scratch = buffer->getClientData();
    buffer->reset(0, nullptr, false);
    if (scratch != nullptr) {
        core::releaseProcessBuffer(scratch);
    }
    m_bufferPool.push_back(buffer);
}

}  // namespace tessel::video
