#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/IBuffer.h"

namespace tessel::video {

// Where one vertex attribute lives: a buffer (null: no stream), the byte
// offset of vertex 0, the component type and count, and the stride.
//
// The attribute is the slot's own: it is fixed when a vertex-stream set is
// built, so assigning an entry copies everything else and keeps it.
struct SVertexStream {
    // A cleared entry.
    SVertexStream() = default;
    // A stream for assigning into a slot; takes a reference to `buffer`.
    SVertexStream(const boost::intrusive_ptr<IBuffer>& buffer, u32 offset, u16 componentType, u16 componentCount,
                  u16 stride)
        : Buffer(buffer), Offset(offset), ComponentType(componentType), ComponentCount(componentCount), Stride(stride)
    {
    }

    // A copy keeps the source's attribute too.
    SVertexStream(const SVertexStream&) = default;

    SVertexStream& operator=(const SVertexStream& other)
    {
        Buffer = other.Buffer;
        Offset = other.Offset;
        ComponentType = other.ComponentType;
        ComponentCount = other.ComponentCount;
        Stride = other.Stride;
        return *this;
    }

    // Releases the buffer; the attribute stays.
    void clear() { *this = SVertexStream(); }

    bool hasStream() const { return Buffer != nullptr; }

    boost::intrusive_ptr<IBuffer> Buffer;
    u32 Offset = 0;
    u16 Attribute = EVA_POSITION;
    u16 ComponentType = ECT_NONE;
    u16 ComponentCount = 0;
    u16 Stride = 0;
};

}  // namespace tessel::video
