#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/IBuffer.h"

namespace tessel::video {

class CVertexStreams;
class IVideoDriver;

// Owns the vertex buffer the driver's vertex processing writes into and
// attaches it to vertex-stream sets in an interleaved layout. Made by the
// driver and used on the thread that draws.
class CVertexProcessor : public IReferenceCounted {
public:
    // Results of prepare and bindTo.
    enum E_RESULT : u32 {
        EVPR_DONE = 4,
        // Missing arguments, no buffer could be made, allocation or bind failure.
        EVPR_FAILED = 8,
        // More vertices than the capacity, or another attribute mask.
        EVPR_DOES_NOT_FIT = 9,
        EVPR_NO_BUFFER = 16,
    };

    explicit CVertexProcessor(IVideoDriver* driver) : m_driver(driver) {}
    ~CVertexProcessor() override = default;

    // Sizes the buffer for `vertexCount` vertices of the attributes in
    // `attributeMask`, laid out as `streams` lays them, and attaches it to
    // `streams`. Usage None keeps client data and one host buffer. A failure
    // keeps the previous capacity and mask (a buffer made by the call stays).
    u32 prepare(u32 vertexCount, u32 attributeMask, CVertexStreams* streams, u8 usage, u8 hostBufferCount,
                bool keepClientData);
    // Attaches the prepared buffer to another set of the same mask.
    u32 bindTo(u32 vertexCount, u32 attributeMask, CVertexStreams* streams);
    // Takes the buffer out of `streams` and shrinks it to 0 bytes.
    void detachFrom(CVertexStreams* streams, u32 attributeMask);
    // Releases the buffer; capacity, mask and stride become 0.
    void reset();

    boost::intrusive_ptr<IBuffer> getBuffer() const { return m_buffer; }
    u32 getVertexCapacity() const { return m_vertexCapacity; }
    u32 getAttributeMask() const { return m_attributeMask; }
    u16 getStride() const { return m_stride; }
    IVideoDriver* getDriver() const { return m_driver; }

    // Layout helpers over a set; the mask names only attributes it holds.
    // Gives the entries of the mask consecutive offsets by their own types
    // and counts; answers the stride.
    static u16 computeInterleavedLayout(u32 attributeMask, CVertexStreams& streams);
    // The entries of the mask read `buffer` with `stride`, their offsets
    // moved by `baseOffset`.
    static void attachBuffer(const boost::intrusive_ptr<IBuffer>& buffer, u16 stride, u32 baseOffset, u32 attributeMask,
                             CVertexStreams& streams);
    // Takes the buffer out of the entries of the mask (stride 0); answers
    // the first such entry's buffer.
    static boost::intrusive_ptr<IBuffer> detachBuffer(u32 attributeMask, CVertexStreams& streams);
    // With a mask and vertices: lays out the mask, attaches `buffer` when
    // there is one and answers it; otherwise null.
    static boost::intrusive_ptr<IBuffer> attachLayout(u32 vertexCount, u32 attributeMask, CVertexStreams& streams,
                                                      const boost::intrusive_ptr<IBuffer>& buffer, u16& stride);
    // detachBuffer, then the buffer shrinks to 0 bytes; null for mask 0.
    static boost::intrusive_ptr<IBuffer> unbindBuffer(u32 attributeMask, CVertexStreams& streams);

private:
    boost::intrusive_ptr<IBuffer> m_buffer;
    u32 m_vertexCapacity = 0;
    u32 m_attributeMask = 0;
    u16 m_stride = 0;
    IVideoDriver* m_driver;
};

}  // namespace tessel::video
