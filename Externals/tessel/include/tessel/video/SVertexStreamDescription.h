#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SVertexStream.h"

namespace tessel::video {

// What a caller gives for one stream: an entry without its attribute, which
// belongs to the slot the description is set into.
struct SVertexStreamDescription {
    SVertexStreamDescription() = default;
    SVertexStreamDescription(const boost::intrusive_ptr<IBuffer>& buffer, u32 offset, u32 componentType,
                             u16 componentCount, u16 stride)
        : Buffer(buffer), Offset(offset), ComponentType(componentType), ComponentCount(componentCount), Stride(stride)
    {
    }
    // The entry's buffer (with a new reference), offset, type, count and
    // stride.
    explicit SVertexStreamDescription(const SVertexStream& stream)
        : Buffer(stream.Buffer),
          Offset(stream.Offset),
          ComponentType(stream.ComponentType),
          ComponentCount(stream.ComponentCount),
          Stride(stream.Stride)
    {
    }

    // The entry this description makes; the slot keeps its own attribute.
    // Only the low 16 bits of the component type are kept.
    SVertexStream toStream() const
    {
        return SVertexStream(Buffer, Offset, static_cast<u16>(ComponentType), ComponentCount, Stride);
    }

    boost::intrusive_ptr<IBuffer> Buffer;
    u32 Offset = 0;
    u32 ComponentType = ECT_NONE;
    u16 ComponentCount = 0;
    u16 Stride = 0;
};

}  // namespace tessel::video
