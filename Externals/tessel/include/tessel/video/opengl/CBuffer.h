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

    // Bits of the flags of updateRangeOnMainThread besides the update mode.
    enum E_MAIN_THREAD_UPDATE_FLAG : u32 {
        // Queue the upload and return at once.
        EMTU_NO_WAIT = 0x20,
        // `data` is a MemoryImpl block the upload takes over and frees.
        EMTU_HAND_OVER = 0x40,
        // Copy `data` before queueing; the copy is freed after the upload.
        EMTU_COPY = 0x80,
    };
    // Runs the update of (offset, size, data) with the update mode of
    // `flags` (bit 0x10, at once) on a thread that may call GL. Without
    // EMTU_NO_WAIT the caller waits up to `timeoutMs` (0: no limit); without
    // EMTU_COPY or EMTU_HAND_OVER a queued upload reads `data` when it runs,
    // so it must stay valid until then. True when the upload has run.
    bool updateRangeOnMainThread(u32 offset, u32 size, const void* data, u32 flags, u32 timeoutMs);

protected:
    CBuffer(IVideoDriver* driver, const SBufferDesc& desc);

    CDirtyRangeSet m_ranges[3];
    u32 m_names[3] = {0, 0, 0};
    u8 m_currentCopy = 0;
    u8 m_nextCopy = 0;
    u16 m_glFlags = 0;
};

}  // namespace tessel::video
