/*
 * Packs chosen attributes of a stream set into one interleaved layout and points their streams at
 * a single vertex buffer. prepare creates or grows that buffer and attaches it to a set; bindTo
 * then attaches it to further sets, provided they ask for the same attributes and no more vertices
 * than were prepared. detachFrom takes the buffer off a set again, and reset forgets it.
 */
#include "tessel/video/CVertexProcessor.h"

#include <bit>
#include <new>

#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"

namespace tessel::video {

namespace {

constexpr u32 kProcessorBindFlags = 6;

bool inMask(u32 mask, u32 attribute)
{
    // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
    return attribute < 32 && (mask & (1u << attribute)) != 0;
}

}  // namespace

// Offsets follow stream order and use each stream's own component type and count, so those must be
// set beforehand. Three four-byte components followed by two give offsets 0 and 12 and a stride of
// 20.
u16 CVertexProcessor::computeInterleavedLayout(u32 attributeMask, CVertexStreams& streams)
{
    u32 offset = 0;
    u32 remaining = attributeMask;
    for (SVertexStream* entry = streams.getStreams(); entry != streams.getStreamsEnd() && remaining != 0; ++entry) {
        if (!inMask(remaining, entry->Attribute)) {
            continue;
        }
        entry->Offset = offset;
        offset += getComponentTypeSize(entry->ComponentType) * entry->ComponentCount;
        remaining &= ~(1u << entry->Attribute);
    }
    return static_cast<u16>(offset);
}

void CVertexProcessor::attachBuffer(const boost::intrusive_ptr<IBuffer>& buffer, u16 stride, u32 baseOffset,
                                    u32 attributeMask, CVertexStreams& streams)
{
    u32 remaining = attributeMask;
    for (SVertexStream* entry = streams.getStreams(); entry != streams.getStreamsEnd() && remaining != 0; ++entry) {
        if (!inMask(remaining, entry->Attribute)) {
            continue;
        }
        entry->Buffer = buffer;
        // The processor's buffer sits beside the set's other buffers.
        streams.updateSingleBufferFlag(true);
        // This adds to the offset inside the vertex, so the layout must be computed afresh before
        // each attach, or a nonzero base would be counted twice.
        entry->Offset += baseOffset;
        entry->Stride = stride;
        remaining &= ~(1u << entry->Attribute);
    }
}

boost::intrusive_ptr<IBuffer> CVertexProcessor::detachBuffer(u32 attributeMask, CVertexStreams& streams)
{
    boost::intrusive_ptr<IBuffer> first;
    bool found = false;
    u32 remaining = attributeMask;
    for (SVertexStream* entry = streams.getStreams(); entry != streams.getStreamsEnd() && remaining != 0; ++entry) {
        if (!inMask(remaining, entry->Attribute)) {
            continue;
        }
        if (!found) {
            // Taking a reference here keeps the buffer alive for the caller while the streams let
            // go of theirs.
            first = entry->Buffer;
            found = true;
        }
        entry->Buffer.reset();
        entry->Stride = 0;
        remaining &= ~(1u << entry->Attribute);
    }
    streams.updateSingleBufferFlag(false);
    return first;
}

boost::intrusive_ptr<IBuffer> CVertexProcessor::attachLayout(u32 vertexCount, u32 attributeMask,
                                                             CVertexStreams& streams,
                                                             const boost::intrusive_ptr<IBuffer>& buffer, u16& stride)
{
    if (attributeMask == 0 || vertexCount == 0) {
        return nullptr;
    }
    // Offsets and stride are worked out even without a buffer; the streams' buffers are then left
    // as they are and null is returned.
    stride = computeInterleavedLayout(attributeMask, streams);
    if (buffer) {
        attachBuffer(buffer, stride, 0, attributeMask, streams);
    }
    return buffer;
}

boost::intrusive_ptr<IBuffer> CVertexProcessor::unbindBuffer(u32 attributeMask, CVertexStreams& streams)
{
    if (attributeMask == 0) {
        return nullptr;
    }
    boost::intrusive_ptr<IBuffer> buffer = detachBuffer(attributeMask, streams);
    if (buffer) {
        buffer->reset(0, nullptr, true);
    }
    return buffer;
}

u32 CVertexProcessor::prepare(u32 vertexCount, u32 attributeMask, CVertexStreams* streams, u8 usage, u8 hostBufferCount,
                              bool keepClientData)
{
    // Without a driver buffer kind the data can live only in client memory. Since this runs before
    // the check below, a host buffer count of zero is accepted for such a usage.
    if ((usage & EBU_KIND_MASK) == EBU_NONE) {
        keepClientData = true;
        hostBufferCount = 1;
    }
    if (vertexCount == 0 || attributeMask == 0 || hostBufferCount == 0 || streams == nullptr) {
        return EVPR_FAILED;
    }
    if (!m_buffer) {
        if (m_driver == nullptr) {
            return EVPR_FAILED;
        }
        // Created empty and kept for later calls, so hostBufferCount matters only the first time.
        m_buffer = m_driver->createBuffer(SBufferDesc(EBT_VERTEX, usage, 0, nullptr, true, hostBufferCount));
        if (!m_buffer) {
            return EVPR_FAILED;
        }
    }
    const u16 stride = computeInterleavedLayout(attributeMask, *streams);
    // The product is taken in 64 bits because it can pass the 32-bit limit: a stride of 64 with
    // 100,000,000 vertices needs 6,400,000,000 bytes.
    const u64 needed = static_cast<u64>(stride) * vertexCount;
    if (needed > 0xFFFFFFFFu) {
        return EVPR_FAILED;
    }
    // The buffer only grows here: after 100 vertices of 20 bytes, a request for 50 leaves the 2000
    // bytes in place.
    if (needed > m_buffer->getSize()) {
        const u32 size = static_cast<u32>(needed);
        if (keepClientData) {
            u8* memory = new (std::nothrow) u8[size];
            if (memory == nullptr) {
                return EVPR_FAILED;
            }
            m_buffer->reset(size, memory, true);
        } else {
            m_buffer->reset(size, nullptr, true);
        }
        if ((usage & EBU_KIND_MASK) != EBU_NONE && !keepClientData) {
            m_buffer->bind(kProcessorBindFlags, 0);
            if ((m_buffer->getFlags() & EBF_BIND_FAILED) != 0) {
                return EVPR_FAILED;
            }
        }
    }
    attachBuffer(m_buffer, stride, 0, attributeMask, *streams);
    // This records the latest request, not what the buffer could hold: after preparing 100 and
    // then 50 vertices, bindTo turns down 60.
    m_vertexCapacity = vertexCount;
    m_attributeMask = attributeMask;
    return EVPR_DONE;
}

u32 CVertexProcessor::bindTo(u32 vertexCount, u32 attributeMask, CVertexStreams* streams)
{
    if (!m_buffer) {
        return EVPR_NO_BUFFER;
    }
    if (streams == nullptr) {
        return EVPR_FAILED;
    }
    // The mask must match exactly, as the offsets and the stride depend on which attributes are
    // packed.
    if (vertexCount > m_vertexCapacity || attributeMask != m_attributeMask) {
        return EVPR_DOES_NOT_FIT;
    }
    attachLayout(vertexCount, attributeMask, *streams, m_buffer, m_stride);
    return EVPR_DONE;
}

void CVertexProcessor::detachFrom(CVertexStreams* streams, u32 attributeMask)
{
    if (streams != nullptr) {
        unbindBuffer(attributeMask, *streams);
    }
}

void CVertexProcessor::reset()
{
    // Streams still attached hold their own references, so the buffer lives until they release it
    // too.
    m_buffer.reset();
    m_vertexCapacity = 0;
    m_attributeMask = 0;
    m_stride = 0;
}

}  // namespace tessel::video
