#pragma once

#include "tessel/CZkfDevice.h"
#include "tessel/core/vector2d.h"

namespace zkf {
class Mouse;
}

namespace tessel {

// The cursor as the engine sees it: the framework mouse's first cursor. The
// window owns the pointer, so the setters change nothing.
class CZkfDevice::CCursorControl : public IReferenceCounted {
public:
    // `width` and `height` are the window size of the creation settings.
    CCursorControl(zkf::Mouse* mouse, CZkfDevice* device, u32 width, u32 height);

    virtual void setVisible(bool /*visible*/) {}
    virtual bool isVisible() const { return m_Visible; }
    virtual void setPosition(s32 /*x*/, s32 /*y*/) {}
    virtual void setPosition(const core::vector2di& position) { setPosition(position.X, position.Y); }
    // Relative to the window: x and y in 0..1, truncated toward zero.
    virtual void setPosition(f32 x, f32 y);
    virtual void setPosition(const core::vector2df& position) { setPosition(position.X, position.Y); }
    // (0, 0) without a mouse.
    virtual core::vector2di getPosition() const;
    // The position over the window size; (0, 0) for an empty size.
    virtual core::vector2df getRelativePosition() const;
    virtual void setReferenceRect(const void* /*rect*/) {}

private:
    zkf::Mouse* m_Mouse;
    CZkfDevice* m_Device;
    u32 m_Width;
    u32 m_Height;
    bool m_Visible = true;
};

}  // namespace tessel
