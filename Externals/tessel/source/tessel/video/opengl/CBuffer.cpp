#include "tessel/video/opengl/CBuffer.h"

namespace tessel::video {

CBuffer::CBuffer(IVideoDriver* driver, const SBufferDesc& desc) : IBuffer(driver, desc)
{
    m_nextCopy = getHostBufferCount() > 1 ? 1 : 0;
}

u32 CBuffer::rotate()
{
    const u32 name = m_names[m_nextCopy];
    m_glFlags = static_cast<u16>(m_glFlags & ~EGLF_DRAWN);
    m_currentCopy = m_nextCopy;
    m_nextCopy = static_cast<u8>((m_nextCopy + 1) % getHostBufferCount());
    return name;
}

}  // namespace tessel::video
