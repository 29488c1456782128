#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/dimension2d.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

class IVideoDriver;

// Storage a frame-buffer target renders into that is never sampled as a
// texture (depth and stencil buffers, multisampled colour). The driver that
// has frame-buffer objects gives it its storage.
class IRenderBuffer : public IReferenceCounted {
public:
    // `pixelFormat` is what the storage holds, `requestedPixelFormat` what the
    // caller asked for; an internal buffer counts as debug memory.
    IRenderBuffer(IVideoDriver* driver, u32 pixelFormat, u32 requestedPixelFormat, const core::dimension2di& size,
                  bool internal);
    ~IRenderBuffer() override = default;
    IRenderBuffer(const IRenderBuffer&) = delete;
    IRenderBuffer& operator=(const IRenderBuffer&) = delete;

    // Gives the graphics interface's storage back; nothing without one.
    virtual void releaseStorage() {}

    IVideoDriver* getDriver() const { return m_driver; }
    const core::dimension2di& getSize() const { return m_size; }
    u32 getPixelFormat() const { return m_packed & 0xFFu; }
    u32 getRequestedPixelFormat() const { return (m_packed >> 8) & 0xFFFFFu; }
    bool isInternal() const { return (m_packed & INTERNAL_BIT) != 0; }

    // 0 until the storage exists.
    u32 getName() const { return m_name; }

protected:
    void setName(u32 name) { m_name = name; }

private:
    static constexpr u32 INTERNAL_BIT = 1u << 28;

    core::dimension2di m_size;
    // Bits 0-7 the stored format, 8-27 the requested one, 28 internal.
    u32 m_packed;
    IVideoDriver* m_driver;
    u32 m_name = 0;
};

}  // namespace tessel::video
