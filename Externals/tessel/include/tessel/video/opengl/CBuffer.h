#pragma once

#include "tessel/video/CDirtyRangeSet.h"
#include "tessel/video/IBuffer.h"

namespace tessel::video {

// What the GL buffer keeps besides the engine's buffer: one GL name and one
// set of changed byte ranges per host copy, and which copy is in use. The
// copies rotate after a draw, so the CPU never writes the copy the GPU may
// still read.
class CBuffer : public IBuffer {
public:
    // Bits of the GL flag word.
    enum E_GL_FLAG : u16 {
        // Another thread changed GL's binding: the main thread binds again.
        EGLF_MUST_REBIND = 0x1,
        // Mapped through a scratch copy.
        EGLF_SCRATCH_MAPPING = 0x2,
        // Bound for drawing since the last rotation.
        EGLF_DRAWN = 0x8,
    };

    u32 getCurrentCopy() const { return m_currentCopy; }
    u32 getGLName(u32 copy) const { return copy < 3 ? m_names[copy] : 0; }
    u32 getCurrentGLName() const { return m_names[m_currentCopy]; }
    u16 getGLFlags() const { return m_glFlags; }
    // The draw path calls this when it binds the buffer for drawing.
    void markDrawn() { m_glFlags = static_cast<u16>(m_glFlags | EGLF_DRAWN); }

    // Makes the next copy current and answers its GL name.
    u32 rotate();

protected:
    CBuffer(IVideoDriver* driver, const SBufferDesc& desc);

    CDirtyRangeSet m_ranges[3];
    u32 m_names[3] = {0, 0, 0};
    u8 m_currentCopy = 0;
    u8 m_nextCopy = 0;
    u16 m_glFlags = 0;
};

}  // namespace tessel::video
