#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/video/IBuffer.h"

namespace tessel::video {

// Holds one mapping of a buffer, and a reference to it, for a scope.
class SScopedBufferMap {
public:
    SScopedBufferMap(const boost::intrusive_ptr<IBuffer>& buffer, u32 access, u32 offset, u32 size, u32 mapFlags = 0)
        : m_buffer(buffer), m_data(buffer ? buffer->map(access, offset, size, mapFlags) : nullptr)
    {
    }
    ~SScopedBufferMap()
    {
        if (m_data != nullptr) {
            m_buffer->unmap();
        }
    }

    SScopedBufferMap(const SScopedBufferMap&) = delete;
    SScopedBufferMap& operator=(const SScopedBufferMap&) = delete;

    // The first mapped byte, or null when the buffer could not be mapped.
    void* getData() const { return m_data; }
    IBuffer* getBuffer() const { return m_buffer.get(); }

private:
    boost::intrusive_ptr<IBuffer> m_buffer;
    void* m_data;
};

}  // namespace tessel::video
