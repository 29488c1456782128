#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/tessel_types.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/IBuffer.h"

namespace tessel::video {

// Width of the indices of an index stream.
enum E_INDEX_TYPE : u16 {
    EIT_8BIT = 0,
    EIT_16BIT = 1,
    EIT_32BIT = 2,
    EIT_NONE = 255,
};

// The index buffer of a mesh buffer and the part of it one draw reads.
struct SIndexStream {
    SIndexStream() = default;
    // Takes a reference to `buffer`.
    SIndexStream(const boost::intrusive_ptr<IBuffer>& buffer, u32 offset, u32 indexCount, u32 firstVertex,
                 u32 endVertex, u16 indexType, u16 primitiveType)
        : Buffer(buffer),
          Offset(offset),
          IndexCount(indexCount),
          FirstVertex(firstVertex),
          EndVertex(endVertex),
          IndexType(indexType),
          PrimitiveType(primitiveType)
    {
    }

    boost::intrusive_ptr<IBuffer> Buffer;
    // Byte offset of the first index.
    u32 Offset = 0;
    u32 IndexCount = 0;
    // The vertices the indices reach: [FirstVertex, EndVertex).
    u32 FirstVertex = 0;
    u32 EndVertex = 0;
    u16 IndexType = EIT_NONE;
    // An E_PRIMITIVE_TYPE.
    u16 PrimitiveType = EPT_TRIANGLES;
};

}  // namespace tessel::video
