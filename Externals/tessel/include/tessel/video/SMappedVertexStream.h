#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/SVertexStream.h"

namespace tessel::video {

// Maps the whole buffer of one stream entry for a scope; the data pointer
// is at the entry's offset, or null when the entry has no buffer or the
// buffer cannot be mapped.
class SMappedVertexStream {
public:
    SMappedVertexStream(const SVertexStream& stream, u32 access, u32 mapFlags = 0) : m_stream(stream)
    {
        if (!m_stream.Buffer) {
            return;
        }
        void* mapped = m_stream.Buffer->map(access, 0, m_stream.Buffer->getSize(), mapFlags);
        if (mapped != nullptr) {
            m_data = static_cast<u8*>(mapped) + m_stream.Offset;
        }
    }
    ~SMappedVertexStream()
    {
        if (m_data != nullptr) {
            m_stream.Buffer->unmap();
        }
    }

    SMappedVertexStream(const SMappedVertexStream&) = delete;
    SMappedVertexStream& operator=(const SMappedVertexStream&) = delete;

    const SVertexStream& getStream() const { return m_stream; }
    u8* getData() const { return m_data; }

private:
    // A copy, so the buffer stays alive while mapped.
    SVertexStream m_stream;
    u8* m_data = nullptr;
};

}  // namespace tessel::video
