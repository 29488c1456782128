/*
 * Builds a render buffer, packing the pixel format into bits 0-7 and the requested one into bits
 * 8-27.
 */
#include "tessel/video/IRenderBuffer.h"

namespace tessel::video {

IRenderBuffer::IRenderBuffer(IVideoDriver* driver, u32 pixelFormat, u32 requestedPixelFormat,
                             const core::dimension2di& size, bool internal)
    : m_size(size),
      m_packed((pixelFormat & 0xFFu) | (requestedPixelFormat & 0xFFFFFu) << 8 | (internal ? INTERNAL_BIT : 0u)),
      m_driver(driver)
{
}

}  // namespace tessel::video
